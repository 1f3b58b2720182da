// The player-count screen: what each tile starts, Back, the back key and the banner rule.
#include "fixture.h"

#include "platform/ads.h"
#include "screens/s_NumPlayers.h"

namespace {

// Adds nothing to ScreensTest; it gives these tests a suite name of their own.
class NumPlayersTest : public ScreensTest {};

TEST_F(NumPlayersTest, EachTileStartsItsBotMatch) {
    struct Case {
        const char* tile;
        int numBots;
        bool peMode;
    };
    // In an NxN match the player fills one of the 2N places, which leaves 2N - 1 bots: 3x3 gives
    // 5. In a 1xN match all N bots stand against the player and peMode is set.
    const Case cases[] = {
        {"images/count/1x1.jpg", 1, false}, {"images/count/2x2.jpg", 3, false}, {"images/count/3x3.jpg", 5, false},
        {"images/count/4x4.jpg", 7, false}, {"images/count/1x2.jpg", 2, true},  {"images/count/1x3.jpg", 3, true},
        {"images/count/1x4.jpg", 4, true},
    };
    bool shot = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tile);
        go("s_MainMenu");
        // Set to the opposite of what the tile must produce, so that the check below cannot pass
        // on a value left by the previous tile.
        botMode = false;
        peMode = true;  // the screen clears it when built
        go("s_NumPlayers");
        EXPECT_FALSE(peMode);
        if (!shot) screenshot("numplayers");
        shot = true;
        platform::clearAudioLog();
        tapObject(c.tile);
        EXPECT_EQ(scene(), "s_MapSelect");
        EXPECT_TRUE(botMode);
        EXPECT_EQ(numBots, c.numBots);
        EXPECT_EQ(peMode, c.peMode);
        EXPECT_EQ(plays(soundClick), 1);
        EXPECT_FALSE(numPlayersKeys.installed());
        wait(300);  // the fade ends
    }
}

TEST_F(NumPlayersTest, TilesAndHeadingsSitWhereTheLayoutSays) {
    go("s_NumPlayers");
    // Walks the screen's own table, whose dx and dy are offsets from the centre (512, 384), so a
    // tile added there is checked as well.
    for (const auto& tile : botCountTiles) {
        auto o = harness->find(tile.picture);
        ASSERT_TRUE(o.valid()) << tile.picture;
        EXPECT_DOUBLE_EQ(o.x(), 512 + tile.dx) << tile.picture;
        EXPECT_DOUBLE_EQ(o.y(), 384 + tile.dy) << tile.picture;
    }
    // Centres: 100 below the top edge, and 125 below the screen's centre.
    for (auto [file, y] : {std::pair{"images/count/1vs1.png", 100.0}, std::pair{"images/count/1vsX.png", 509.0}}) {
        // The second heading's 509 is 384 + 125.
        auto o = harness->find(file);
        ASSERT_TRUE(o.valid()) << file;
        EXPECT_DOUBLE_EQ(o.x(), 512) << file;
        EXPECT_DOUBLE_EQ(o.y(), y) << file;
    }
}

TEST_F(NumPlayersTest, BackAndTheBackKeyLeaveTheMatchChoiceAsItWas) {
    // Values that differ from what a tile would set, so that a change made on the way out would
    // show.
    botMode = false;
    numBots = 5;
    for (bool byKey : {false, true}) {
        SCOPED_TRACE(byKey ? "back key" : "Back button");
        go("s_NumPlayers");
        platform::clearAudioLog();
        if (byKey) {
            harness->key("back", platform::KeyPhase::down);
            harness->key("back", platform::KeyPhase::up);
            frames(1);
        } else {
            auto back = harness->find("backButton");
            ASSERT_TRUE(back.valid());
            auto b = back.contentBounds();
            harness->touchBegan(1, (b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
            frames(1);  // acts on the press, before the touch ends
        }
        EXPECT_EQ(scene(), "s_MainMenu");
        EXPECT_EQ(plays(soundBack), 1);
        EXPECT_FALSE(botMode);
        EXPECT_EQ(numBots, 5);
        EXPECT_FALSE(peMode);
        EXPECT_FALSE(numPlayersKeys.installed());
        // The press already changed the scene, so the touch is still down on the menu. It is ended
        // here to keep it from reaching into the next pass.
        if (!byKey) harness->touchEnded(1, 950, 720);
        wait(300);
    }
    // The listener is gone: a back key on the menu changes nothing.
    harness->key("back", platform::KeyPhase::up);
    frames(1);
    // Still the one sound of the loop's second pass: the log has not been cleared since, so
    // another Back would make it 2.
    EXPECT_EQ(plays(soundBack), 1);
}

// adsDisplay remembers that the banner was shown, and while it is true the screen does not show it
// again.
TEST_F(NumPlayersTest, BannerShowsOnceUntilAMatchResetsIt) {
    platform::adsInit("test-network", "banner-unit", nullptr);
    go("s_NumPlayers");
    EXPECT_TRUE(adsDisplay);
    EXPECT_TRUE(platform::adShowing());
    screenshot("numplayers_banner");
    // Hidden by hand, so that a banner seen on the next visit would have to be a new one.
    platform::adsHide();

    go("s_MainMenu");
    go("s_NumPlayers");
    EXPECT_FALSE(platform::adShowing()) << "shown a second time before a match";

    adsDisplay = false;  // what a match does
    go("s_MainMenu");
    go("s_NumPlayers");
    EXPECT_TRUE(platform::adShowing());
}

}  // namespace
