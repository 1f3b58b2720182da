// No bot is left frozen for good: the cases where following the rules literally would leave a bot
// standing, waiting or stuck in a state that no step leaves, with nothing ever changing it.
#include <algorithm>

#include "fixture.h"
#include "match/controls.h"
#include "platform/device.h"

namespace {

void fighting(fighter& b) {
    b.gettingHit = 0;
    b.botState = BotState::fight5;
    b.stateChange = false;
}

// A lone bot that came nearer than 50 without reaching its target starts over with a new state.
TEST_F(BotArena, ALoneBotTooNearToReachStartsOver) {
    local(320, 445);  // 45 below and 20 ahead: out of the sensor's reach
    auto b = addBot(300, 400);
    b->sprite.setXScale(-1);
    frames(2);
    bell();
    player->gettingHit = 1;
    fighting(*b);
    frames(1);
    ASSERT_EQ(b->botCollision->isCollision, 0);
    EXPECT_EQ(b->botState, BotState::none);
    EXPECT_TRUE(b->stateChange);
}

// An armed bot waiting for a weapon item waits at least 1000 ms and at most 3000 ms, then draws.
TEST_F(BotArena, AnArmedBotWaitsForAWeaponItemAtMostOneIdleWait) {
    local(900, 650);
    auto b = addBot(300, 400);
    frames(2);
    bell();
    b->weapon = "stick";
    b->bullets = 3;
    auto gun = playerMgr.createWeapon(700, 400, std::nullopt, 1);
    ASSERT_TRUE(gun && gun->name == "gun");
    b->botState = BotState::fetch;
    b->stateChange = false;
    const double from = platform::getTimer();
    ASSERT_TRUE(harness->runUntil([&] { return b->botState != BotState::fetch; }, 60 * 4));
    const double waited = platform::getTimer() - from;
    EXPECT_GE(waited, 1000);
    EXPECT_LE(waited, 3000 + 2 * platform::frameMs);
    EXPECT_TRUE(weapons.contains(gun->id));
    EXPECT_EQ(b->weapon, "stick");
}

// A fetch that goes on normally is not cut short by an earlier wait's timer.
TEST_F(BotArena, AnEndedWaitLeavesALaterFetchAlone) {
    local(900, 650);
    auto b = addBot(300, 400);
    frames(2);
    bell();
    b->weapon = "stick";
    auto gun = playerMgr.createWeapon(700, 400, std::nullopt, 1);
    b->botState = BotState::fetch;
    b->stateChange = false;
    frames(5);  // waiting, its bound armed
    playerMgr.deleteWeapon(gun->id);
    auto aid = playerMgr.createWeapon(800, 400, std::nullopt, 4);
    ASSERT_TRUE(aid && aid->name == "aid");
    b->botState = BotState::fetch;  // walks to the aid, a long way
    b->stateChange = false;
    for (int i = 0; i < 60 * 2 && weapons.contains(aid->id); ++i) {
        frames(1);
        ASSERT_EQ(b->botState, BotState::fetch) << "cut short at frame " << i;
    }
}

// A new state ends an attack step cut short (the idle end fires in any state): the bot
// approaches again.
TEST_F(BotArena, ANewStateEndsACutShortAttack) {
    local(900, 400);
    auto b = addBot(300, 400);
    frames(2);
    bell();
    player->gettingHit = 1;
    b->attack = true;
    b->gettingHit = 0;
    b->stateChange = true;
    frames(1);
    EXPECT_FALSE(b->attack);
    fighting(*b);
    frames(1);
    EXPECT_EQ(b->sequence(), "walk");
}

// Knocked down during its fire lock or its pick-up, a bot is not freed in the air by the lock's
// end or the pick-up's listener: it lands, lies and gets up, then draws a new state.
class KnockedWhileBusy : public BotArena, public ::testing::WithParamInterface<bool> {
protected:
    /// A bot in its fire lock (true) or picking up a first-aid kit (false), the player lying down.
    void makeBusy() {
        local(800, 400);
        b = addBot(300, 400);
        frames(2);
        bell();
        player->gettingHit = 1;
        fighting(*b);
        if (GetParam()) {
            b->weapon = "pistol";
            b->bullets = 3;
            frames(1);
            ASSERT_TRUE(b->fire);
        } else {
            auto aid = playerMgr.createWeapon(305, 400, std::nullopt, 4);
            b->botState = BotState::fetch;
            frames(1);
            ASSERT_FALSE(weapons.contains(aid->id));
            ASSERT_EQ(b->sequence(), "aidpick");
        }
    }
    std::shared_ptr<fighter> b;
};

TEST_P(KnockedWhileBusy, TheKnockDownGetsItUp) {
    ASSERT_NO_FATAL_FAILURE(makeBusy());
    playerMgr.gotHit(*b, 1, 1, "hit4", 1);
    bool freedDown = false;
    for (int i = 0; i < 60 * 4 && b->gettingHit != 0; ++i) {
        frames(1);
        freedDown = freedDown || (b->gettingHit == 0 && b->botState == BotState::hit);
    }
    EXPECT_FALSE(freedDown);
    EXPECT_EQ(b->gettingHit, 0);
    EXPECT_NE(b->botState, BotState::hit);
    EXPECT_EQ(b->y(), 400);
}

INSTANTIATE_TEST_SUITE_P(FireLockOrPickUp, KnockedWhileBusy, ::testing::Bool());

// A dead bot's body goes without an "ended" contact: the local sensor lets it go.
TEST_F(BotArena, ADeadBotLeavesTheLocalSensor) {
    local(900, 650);
    auto b = addBot(300, 400);
    frames(2);
    bell();
    dummyCollision = std::make_shared<punchSensor>();
    dummyCollision->enemy = b;
    dummyCollision->isCollision = 1;
    b->health = 0;
    frames(1);
    EXPECT_FALSE(b->alive);
    EXPECT_EQ(dummyCollision->isCollision, 0);
    EXPECT_FALSE(dummyCollision->enemy);
    dummyCollision = nullptr;
}

}  // namespace

namespace {

// A bot that walks into reach of another's fourth step after its frame 3 is held busy by every
// later event of that step and gets no reaction, no knock-down and no release: still walking, it
// stands and is free again as soon as the step is over.
TEST_F(BotArena, ABotHeldBusyWhileWalkingStandsAndIsFreed) {
    local(900, 650);
    auto a = addBot(200, 150);
    auto b = addBot(500, 400);
    frames(2);
    bell();
    player->gettingHit = 1;  // never a target of the others
    fighting(*b);
    b->enemy = player;
    b->rndEnemy = 1;
    b->rnd = 2;  // no kick on this approach
    frames(3);
    ASSERT_EQ(b->sequence(), "walk");
    // a's fourth step, a held busy so that its own steps leave the step alone.
    a->gettingHit = 1;
    a->playSequence("attack4");
    a->setSpriteListener("botAttackAnim", botAi::botAttackAnim);
    ASSERT_TRUE(harness->runUntil([&] { return a->frame() >= 4; }, 60));
    a->botCollision->enemy = b;
    a->botCollision->isCollision = 1;
    ASSERT_TRUE(harness->runUntil([&] { return !a->hasSpriteListener("botAttackAnim"); }, 60));
    EXPECT_NE(b->sequence(), "hit3");
    a->botCollision->enemy = nullptr;
    a->botCollision->isCollision = 0;
    EXPECT_TRUE(harness->runUntil([&] { return b->gettingHit == 0; }, 10)) << b->sequence();
}

// Shown down without a knock-down (an explosion's "hit3") during its fire lock or its pick-up, a
// bot is freed by the lock's end or the pick-up's listener like any other: nothing else would.
TEST_P(KnockedWhileBusy, ShownDownWithoutAKnockDownItIsFreed) {
    ASSERT_NO_FATAL_FAILURE(makeBusy());
    b->playSequence("hit3");
    EXPECT_TRUE(harness->runUntil([&] { return b->gettingHit == 0; }, 60 * 2));
}

// Punched by the local fighter while flying from a knock-down, a bot shows its stand picture when
// the reaction ends; it is not released by it in mid-flight (free in "hit" it would stay there for
// good, as no free step leaves that state): it lands, lies, gets up and draws a new state.
TEST_F(BotArena, PunchedInFlightItStillLandsAndGetsUp) {
    local(900, 650);
    auto b = addBot(300, 400);
    frames(2);
    bell();
    player->gettingHit = 1;
    fighting(*b);
    playerMgr.gotHit(*b, 1, 1, "hit4", 1);
    frames(2);
    ASSERT_EQ(b->botState, BotState::hit);
    // The local fighter's step 1 as it lands on a bot.
    b->gettingHit = 1;
    b->playSequence("hit2");
    b->setSpriteListener("victimStandAnim", victimStandAnim);
    bool freeInHit = false;
    for (int i = 0; i < 60 * 4 && !(b->gettingHit == 0 && b->botState != BotState::hit); ++i) {
        frames(1);
        freeInHit = freeInHit || (b->gettingHit == 0 && b->botState == BotState::hit);
    }
    EXPECT_FALSE(freeInHit);
    EXPECT_EQ(b->gettingHit, 0);
    EXPECT_NE(b->botState, BotState::hit);
}

// Thrown back by an explosion (shown "hit3", nothing else against bots) while held busy by a
// blow's reaction, a bot gets up once the picture is over and is free again.
TEST_F(BotArena, AHeldBotThrownBackByAnExplosionGetsUp) {
    local(900, 650);
    auto b = addBot(300, 400);
    frames(2);
    bell();
    player->gettingHit = 1;
    fighting(*b);
    b->gettingHit = 1;
    b->playSequence("hit2");
    b->setSpriteListener("victimStandAnim", victimStandAnim);
    frames(3);
    b->playSequence("hit3");
    EXPECT_TRUE(harness->runUntil([&] { return b->gettingHit == 0; }, 60 * 2)) << b->sequence();
    EXPECT_EQ(b->botState, BotState::fight5);
}

}  // namespace
