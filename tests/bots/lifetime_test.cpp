// The bots' timers and tornadoes belong to their match: once it is left, the lightning, the
// tornadoes, the fire lock, the idle end and the release check touch nothing of it or the next.
#include <gtest/gtest.h>

#include "fighters/player.h"
#include "fixture.h"
#include "match/bots.h"
#include "match_run.h"
#include "shared/globals.h"

namespace {

TEST(LeftMatch, PendingBotWorkTouchesNothingOfItOrTheNext) {
    RunningMatch m(3, true, 9);
    m.frames(60 * 3 + 2);  // past the bell
    ASSERT_EQ(gameStarted, 1);
    auto b1 = players.get("bot1"), b2 = players.get("bot2"), b3 = players.get("bot3");
    ASSERT_TRUE(b1 && b2 && b3);
    b1->powerup = "light";
    botAi::usePowerup(*b1);  // strikes in 1000 ms
    b2->powerup = "tornado";
    botAi::usePowerup(*b2);  // two tornadoes for 5000 ms
    // A pistol lined up on the local fighter: a shot and its fire lock.
    b3->weapon = "pistol";
    b3->bullets = 3;
    b3->sprite.setPosition(b3->x(), player->y());
    b3->gettingHit = 0;
    b3->botState = BotState::fight5;
    b3->stateChange = false;
    m.frames(2);
    ASSERT_TRUE(b3->fire);
    ASSERT_GE(pendingBotWork(), 4);

    m.leaveAndStartAgain();
    EXPECT_EQ(pendingBotWork(), 0);
    EXPECT_FALSE(m.harness().find("tornado"));
    std::vector<std::shared_ptr<fighter>> fresh;
    for (const auto& [id, f] : players) fresh.push_back(f);
    ASSERT_EQ(fresh.size(), 4u);
    // Up to just before the new bell nobody may be touched.
    for (int i = 0; i < 170; ++i) {
        m.frames(1);
        for (const auto& f : fresh) ASSERT_NE(f->sequence(), "hit3") << f->id << " struck at frame " << i;
        ASSERT_NE(currentState, gameStates::lightning);
        ASSERT_FALSE(m.harness().find("lightningBolt"));
        ASSERT_FALSE(m.harness().find("tornado"));
    }
    for (const auto& f : fresh) EXPECT_EQ(f->health, 100);
    // The old records kept what they had: the lock never ended on them.
    EXPECT_TRUE(b3->fire);
    EXPECT_EQ(b3->gettingHit, 1);
}

// A match left without leaveBots() (its layers gone) still stops every pending timer from acting.
TEST_F(BotArena, TimersOfAMatchWhoseLayersWentDoNothing) {
    local(500, 400);
    auto b = addBot(300, 400);
    frames(2);
    bell();
    b->powerup = "light";
    botAi::usePowerup(*b);
    b->botState = BotState::idle;
    b->stateChange = false;
    b->gettingHit = 0;
    frames(1);  // the idle end is armed
    const int armed = pendingBotWork();
    ASSERT_GE(armed, 2);
    for (auto& [id, f] : players.snapshot()) playerMgr.removeFighter(*f);
    players.clear();
    weaponsGroup.removeSelf();
    playersGroup.removeSelf();
    objectsGroup.removeSelf();
    newLayers();
    auto next = playerMgr.create(500, 400);
    frames(60 * 4);
    EXPECT_NE(next->sequence(), "hit3");
    EXPECT_NE(currentState, gameStates::lightning);
    EXPECT_FALSE(harness->find("lightningBolt"));
    EXPECT_FALSE(b->stateChange) << "the idle end acted after its match";
    playerMgr.removeFighter(*next);
}

}  // namespace
