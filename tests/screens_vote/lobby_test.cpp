// The lobby against a real hub started here (and against none): the announcement, the 5000 ms
// fall-back to bots and Cancel.
#include "fixture.h"

#include <chrono>
#include <regex>
#include <cstdlib>
#include <thread>

#include "platform/scene.h"
#include "platform/ui_spinner.h"
#include "screens/s_MultiPlayGUI.h"
#include "test_hub.h"

namespace {

/// One hub for the whole run; the game finds it through the build settings' variables, which are
/// read once, before the first test.
class HubEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        int port = testhub::start();
        ASSERT_GT(port, 0);
        // The final 1 overwrites a value already in the environment, so a setting in the
        // developer's shell cannot send the tests to another hub.
        setenv("KOLVANE_SERVER_ADDRESS", "127.0.0.1", 1);
        setenv("KOLVANE_HUB_PORT", std::to_string(port).c_str(), 1);
    }
    void TearDown() override { testhub::stop(); }
};
// Initialising this namespace-scope pointer registers the hub before the tests run. GoogleTest
// takes ownership of the environment and deletes it, so nothing here may.
[[maybe_unused]] auto* const hubEnvironment = ::testing::AddGlobalTestEnvironment(new HubEnvironment);

// Watches the lobby from outside through a second hub connection. The watcher counts as a
// subscriber too, so 1 means that the lobby is not connected, 2 that it is, and 3 that a reader of
// the match channel has joined as well.
class LobbyTest : public ScreensTest {
protected:
    void SetUp() override {
        ScreensTest::SetUp();
        watcher = std::make_unique<testhub::Watcher>("main-channel");
        ASSERT_TRUE(watcher->connected());
        ASSERT_TRUE(testhub::waitSubscribers(1));
        go("s_MainMenu");
    }
    // The game's hub pointer and the watcher go first, then the wait for 0 subscribers. Without
    // that wait a connection still closing could be taken for the next test's watcher.
    void TearDown() override {
        hub = nullptr;
        watcher.reset();
        testhub::waitSubscribers(0);
        ScreensTest::TearDown();
    }
    /// Enters the lobby as the main menu does; returns the game time its wait counts from.
    double enterLobby() {
        // Callers read status() and Con right after this, with no frame in between, so they rely
        // on the scene being built inside gotoScene and not at the end of the 200 ms fade.
        platform::gotoScene("s_MultiPlayGUI", 200);
        return platform::getTimer();
    }
    std::string status() const { return platform::Text::from(harness->find("lobbyStatus")).text(); }
    /// The status text's box: 600 x 400 with its top on the centre line.
    void expectStatusBox(double left) const {
        auto b = harness->find("lobbyStatus").contentBounds();
        EXPECT_NEAR(b.xMin, left, 0.5);
        EXPECT_NEAR(b.yMin, 384, 0.5);
        EXPECT_NEAR(b.xMax - b.xMin, 600, 0.5);
        EXPECT_NEAR(b.yMax - b.yMin, 400, 0.5);
    }
    // Press and release share touch id 7, so they form one touch, with a frame between them. No
    // frame follows the release: callers check the scene at once, so Cancel has to have acted by
    // then.
    void pressCancel() {
        auto b = harness->find("cancelButton").contentBounds();
        harness->touchBegan(7, (b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
        frames(1);
        harness->touchEnded(7, (b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
    }

    std::unique_ptr<testhub::Watcher> watcher;
};

TEST_F(LobbyTest, WithNobodyElseTheLobbyFallsBackToBotsAfter5000ms) {
    // Set before the lobby opens for the last check: three bots and the player make four rows, and
    // 150 + 4 * 80 = 470.
    numBots = 3;
    const double start = enterLobby();
    EXPECT_EQ(status(), "MATCHING PLAYERS");
    expectStatusBox(300);  // its centre 600 from the left edge
    EXPECT_TRUE(Con);
    ASSERT_TRUE(testhub::waitSubscribers(2));
    auto spinner = platform::Sprite::from(harness->find("spinner"));
    ASSERT_TRUE(spinner.valid());
    EXPECT_NEAR(spinner.x(), 512, 0.5);
    EXPECT_NEAR(spinner.y(), 336, 0.5);

    wait(300);
    screenshot("lobby_matching");
    auto seen = watcher->readUntil("__JSON__END__");
    EXPECT_NE(seen.find("\"Available\""), std::string::npos) << "no announcement reached the hub";
    EXPECT_NE(seen.find(myId), std::string::npos);

    // Stops 20 ms short of the deadline to show that the lobby does not give up early; the next
    // few frames must then bring the vote screen.
    ASSERT_TRUE(harness->runUntil([&] { return platform::getTimer() >= start + 4980; }, 400));
    EXPECT_EQ(scene(), "s_MultiPlayGUI");
    EXPECT_FALSE(botMode);
    ASSERT_TRUE(harness->runUntil([&] { return scene() == "s_MapSelect"; }, 5));
    EXPECT_NEAR(platform::getTimer() - start, 5000, 17);
    EXPECT_TRUE(botMode);
    EXPECT_FALSE(onKeyEvent.active());
    EXPECT_TRUE(testhub::waitSubscribers(1)) << "the lobby's connection stayed open";
    wait(300);
    EXPECT_EQ(TextPosY, 150 + 4 * 80) << "the bot match keeps the bot count chosen last";
}

TEST_F(LobbyTest, AMatchUpWithin5000msGoesToTheOnlineVoteAndNoBotMatchFollows) {
    // The watcher plays a second client; a match-up of two.
    settings = serverSettings{};
    settings->numPlayers = 1;
    const double start = enterLobby();
    ASSERT_TRUE(testhub::waitSubscribers(2));
    // Runs the game a frame at a time with a 2 ms read of the hub after each, since messages
    // travel in real time while the lobby's clock moves with the frames. Gives up after 3 real
    // seconds.
    auto pumpUntil = [&](const std::string& text) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (std::chrono::steady_clock::now() < deadline) {
            frames(1);
            if (watcher->readUntil(text, std::chrono::milliseconds(2)).find(text) != std::string::npos) return true;
        }
        return false;
    };
    const std::string me = "\"" + myId + "\"";
    ASSERT_TRUE(pumpUntil("\"Available\""));
    // Cleared before each publish, so that a text from an earlier step cannot satisfy the next
    // wait.
    watcher->clear();
    watcher->publish(R"({"action":"Available","id":"peer","timestamp":1})");
    ASSERT_TRUE(pumpUntil("\"ConfirmAvailable\""));
    watcher->clear();
    // The same peer announces itself again with a later timestamp: the first Available drew
    // ConfirmAvailable, this one draws the Offer.
    watcher->publish(R"({"action":"Available","id":"peer","timestamp":2})");
    ASSERT_TRUE(pumpUntil("\"Offer\""));
    watcher->clear();
    watcher->publish(R"({"action":"Deal","from":"peer","to":)" + me + R"(,"timestamp":3})");
    ASSERT_TRUE(pumpUntil("\"NewChannel\""));
    EXPECT_LT(platform::getTimer() - start, 5000);
    std::smatch channel;
    // pumpUntil returns as soon as the action's name has arrived. The channel name may come after
    // it, so this read goes on to the end marker.
    const std::string told = watcher->readUntil("__JSON__END__");
    ASSERT_TRUE(std::regex_search(told, channel, std::regex(R"re("channel":"([0-9a-f]{32})")re")));
    testhub::Watcher matchChannel(channel[1].str());
    EXPECT_EQ(scene(), "s_MapSelect");
    EXPECT_FALSE(botMode);
    EXPECT_FALSE(botTimer.active());
    EXPECT_FALSE(onKeyEvent.active());
    ASSERT_TRUE(testhub::waitSubscribers(3));
    watcher.reset();  // the peer's side ends here
    wait(500);
    EXPECT_NE(matchChannel.readUntil("\"Join\"").find(me), std::string::npos)
        << "the vote screen did not join the match channel";

    // Covers the vote's own 5000 ms and also the moment, 5000 ms after the lobby opened, when a
    // fall-back timer left running would have fired.
    wait(5000 + 300);
    EXPECT_EQ(scene(), "game");
    ASSERT_TRUE(matchStart.has_value());
    EXPECT_FALSE(matchStart->botMode) << "the lobby's fall-back ran after the match-up";
}

TEST_F(LobbyTest, CancelLeavesTheHubAndStartsNoMatch) {
    for (bool byKey : {false, true}) {
        SCOPED_TRACE(byKey ? "back key" : "Cancel button");
        watcher->clear();
        enterLobby();
        ASSERT_TRUE(testhub::waitSubscribers(2));
        wait(300);  // after the fade; the announcement has gone out by now
        platform::clearAudioLog();
        if (byKey) {
            harness->key("back", platform::KeyPhase::down);
            harness->key("back", platform::KeyPhase::up);
            frames(1);
        } else {
            pressCancel();
        }
        EXPECT_EQ(scene(), "s_MainMenu");
        EXPECT_EQ(plays(soundBack), 1);
        EXPECT_FALSE(onKeyEvent.active());
        EXPECT_TRUE(testhub::waitSubscribers(1)) << "the lobby's connection stayed open";
        // Longer than the lobby's 5000 ms, so a timer that survived Cancel would show itself.
        wait(6000);
        EXPECT_EQ(scene(), "s_MainMenu") << "a match started after Cancel";
        EXPECT_FALSE(botMode);
        EXPECT_FALSE(matchStart.has_value());
    }
}

TEST_F(LobbyTest, CancelBeforeTheAnnouncementSendsNothing) {
    enterLobby();
    ASSERT_TRUE(testhub::waitSubscribers(2));
    frames(1);
    // The release alone is enough for Back, and it comes one frame after the connection, ahead of
    // the announcement.
    harness->key("back", platform::KeyPhase::up);
    frames(1);
    ASSERT_EQ(scene(), "s_MainMenu");
    wait(500);
    EXPECT_TRUE(testhub::waitSubscribers(1));
    // Gives the hub real time to pass on a message already sent; the read below must then return
    // nothing at all.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(watcher->readUntil("Available", std::chrono::milliseconds(200)), "")
        << "the announcement went out after Cancel";
    EXPECT_EQ(testhub::subscribers(), 1u) << "a late announcement connected again";
}

TEST_F(LobbyTest, WithoutAHubTheLobbySaysSoAndStillFallsBack) {
    serverIP = "127.0.0.2";  // loopback, but nothing listens there
    for (bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "Cancel" : "the wait");
        botMode = false;
        const double start = enterLobby();
        EXPECT_EQ(status(), "Connection failed!");
        expectStatusBox(312);  // 200 left of the centre
        EXPECT_FALSE(Con);
        EXPECT_FALSE(harness->find("spinner").valid());
        wait(300);
        if (cancel) {
            screenshot("lobby_connection_failed");
            pressCancel();
            EXPECT_EQ(scene(), "s_MainMenu");
            wait(6000);
            EXPECT_EQ(scene(), "s_MainMenu");
            continue;
        }
        ASSERT_TRUE(harness->runUntil([&] { return scene() == "s_MapSelect"; }, 400));
        EXPECT_NEAR(platform::getTimer() - start, 5000, 17);
        EXPECT_TRUE(botMode);
    }
}

}  // namespace
