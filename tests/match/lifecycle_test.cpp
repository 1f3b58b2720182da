// Building the match scene, the map choice, the exit confirmation and leaving.
#include <fstream>

#include "fixture.h"
#include "platform/audio.h"
#include "platform/files.h"
#include "platform/scene.h"
#include "platform/timer.h"

namespace {

int childIndex(const platform::Group& parent, const platform::DisplayObject& child) {
    for (std::size_t i = 0; i < parent.numChildren(); ++i)
        if (parent.child(i) == child) return static_cast<int>(i);
    return -1;
}

}  // namespace

TEST_F(GameTest, BuildsFiveLayersHudFightersAndSensor) {
    startBotMatch(3);
    frames(1);
    ASSERT_TRUE(screenGroup.valid());
    EXPECT_EQ(screenGroup.numChildren(), 5u);
    EXPECT_EQ(childIndex(screenGroup, bgGroup), 0);
    EXPECT_EQ(childIndex(screenGroup, weaponsGroup), 1);
    EXPECT_EQ(childIndex(screenGroup, playersGroup), 2);
    EXPECT_EQ(childIndex(screenGroup, overlayGroup), 3);
    EXPECT_EQ(childIndex(screenGroup, objectsGroup), 4);
    EXPECT_EQ(overlayGroup.numChildren(), 1u);
    EXPECT_EQ(players.size(), 4u);
    ASSERT_TRUE(player);
    EXPECT_EQ(player->gettingHit, 0) << "standing frees the local fighter on the first frame";
    ASSERT_TRUE(dummyCollision);
    EXPECT_EQ(dummyCollision->myName, "dummyCollision");
    EXPECT_TRUE(harness->find("buttonA").valid());
    EXPECT_NEAR(harness->find("buttonA").x(), 874, 1e-9);
    EXPECT_NEAR(buttonB.image.x(), 624, 1e-9);
    EXPECT_NEAR(harness->find("buttonC").x(), 750, 1e-9);
    EXPECT_NEAR(buttonClose.x(), 964, 1e-9);
    EXPECT_EQ(chatGroup.numChildren(), 4u);
    EXPECT_TRUE(dpad && dpad->image.isVisible());
    EXPECT_EQ(currentMap, "images/bg_hotel.jpg") << "no votes choose the second map";
    EXPECT_FALSE(background2.valid());
}

TEST_F(GameTest, BellAtThreeSecondsAndNoEndCheckBeforeFour) {
    startBotMatch(1);
    runTo(2980);
    EXPECT_EQ(gameStarted, 0);
    EXPECT_EQ(plays(soundBell), 0);
    for (auto& [id, f] : players)
        if (f->isBot) EXPECT_EQ(f->gettingHit, 1) << "bots stay frozen until the bell";
    runTo(3000);
    EXPECT_EQ(gameStarted, 1);
    EXPECT_EQ(plays(soundBell), 1);
    for (auto& [id, f] : players) EXPECT_EQ(f->gettingHit, 0);
    EXPECT_TRUE(playerWonTimer.active());
}

TEST_F(GameTest, LeavingEarlyStopsEverythingOfTheMatch) {
    startBotMatch(2);
    frames(30);
    ASSERT_TRUE(leaveMatch());
    EXPECT_EQ(platform::currentSceneName(), std::optional<std::string>("s_MainMenu"));
    EXPECT_FALSE(botMode);
    EXPECT_TRUE(players.empty());
    EXPECT_FALSE(player);
    EXPECT_FALSE(dummyCollision);
    EXPECT_FALSE(dpad);
    for (auto* t : {&gameStartTimer, &endCheckStarter, &playerWonTimer, &resultsTimer, &weaponTimer, &aliveTimer,
                    &checkAliveTimer})
        EXPECT_FALSE(t->active());
    platform::clearAudioLog();
    frames(600);
    EXPECT_EQ(plays(soundBell), 0);
    EXPECT_EQ(gameStarted, 0);
    EXPECT_FALSE(matchOver);
    EXPECT_FALSE(screenGroup.valid());
}
