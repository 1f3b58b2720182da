// The bots' fighting: shots and the fire lock, the kick window and flight, the combo, stick blows,
// the punch sensor's contacts, targets and the power-ups.
#include <algorithm>
#include <cmath>

#include "fixture.h"
#include "platform/device.h"

namespace {

std::shared_ptr<pickup> noItem;

// A bot free in the fight state.
void fighting(fighter& b) {
    b.gettingHit = 0;
    b.botState = BotState::fight5;
    b.stateChange = false;
}

// A pistol bot lined up on the local fighter fires, locks for 300 to 500 ms, fires again, and its
// last shot drops the empty pistol; then it fights on unarmed in state 5.
TEST_F(BotArena, AGunBotFiresOncePerLockAndDropsItsEmptyGun) {
    local(800, 400);
    auto b = addBot(300, 400);
    frames(2);
    bell();
    b->weapon = "pistol";
    b->bullets = 3;
    b->playSequence("pistolstand");
    fighting(*b);
    std::vector<double> shots;
    int last = b->bullets;
    for (int i = 0; i < 150 && shots.size() < 3; ++i) {
        frames(1);
        if (b->bullets != last) {
            EXPECT_EQ(b->bullets, last - 1) << "two shots in one frame";
            last = b->bullets;
            shots.push_back(platform::getTimer());
            EXPECT_TRUE(b->fire);
            EXPECT_EQ(b->gettingHit, 1);
        }
    }
    ASSERT_EQ(shots.size(), 3u);
    EXPECT_EQ(plays(soundPistolFire), 3);
    for (std::size_t i = 1; i < shots.size(); ++i) {
        EXPECT_GE(shots[i] - shots[i - 1], 300.0);
        EXPECT_LE(shots[i] - shots[i - 1], 500.0 + 2 * platform::frameMs);
    }
    EXPECT_FALSE(b->weapon);
    EXPECT_EQ(b->sequence(), "stand");
    EXPECT_TRUE(harness->find("droppedWeapon"));
    EXPECT_EQ(b->botState, BotState::none);  // the state reset of the last shot
    frames(1);
    EXPECT_EQ(b->botState, BotState::fight5);  // locked: held in the fight state
    EXPECT_TRUE(harness->runUntil([&] { return !b->fire; }, 40));
    frames(1);
    EXPECT_EQ(b->sequence(), "walk");  // unarmed, toward the local fighter
    EXPECT_EQ(plays(soundPistolFire), 3);
}

// Not lined up, a gun bot walks straight up or down to its target's y, facing the target, and
// shoots nothing on the way.
TEST_F(BotArena, AGunBotLinesUpOnItsTargetsHeight) {
    local(800, 300);
    auto b = addBot(300, 500);
    frames(2);
    bell();
    b->weapon = "gun";
    b->bullets = 2;
    fighting(*b);
    frames(1);
    EXPECT_EQ(b->sequence(), "gunwalk");
    EXPECT_LT(b->body().velocityY(), 0);
    EXPECT_NEAR(b->body().velocityX(), 0, 1e-6);
    EXPECT_LT(b->xScale(), 0);  // faces right, toward the target
    EXPECT_TRUE(harness->runUntil([&] { return b->bullets < 2; }, 120));
    EXPECT_LE(std::fabs(b->y() - 300), 10.0);
    EXPECT_NEAR(b->x(), 300, 1e-6);
}

// With several bots (no peMode) a bot forgets its target after each shot and the next fight step
// ends with "enemy is death!!! " and the target reset.
TEST_F(BotArena, AfterEachShotSeveralBotsLetTheirTargetGo) {
    local(800, 400);
    auto b = addBot(300, 400);
    auto other = addBot(300, 700);
    frames(2);
    bell();
    other->gettingHit = 1;  // out of the choice
    b->weapon = "gun";
    b->bullets = 5;
    fighting(*b);
    b->enemy = player;
    b->rndEnemy = 1;
    frames(1);
    EXPECT_EQ(b->bullets, 4);
    EXPECT_FALSE(b->enemy);
    EXPECT_EQ(b->rndEnemy, 1);
    ::testing::internal::CaptureStderr();
    // The lock ends and, in that frame, the fight step finds no target.
    EXPECT_TRUE(harness->runUntil([&] { return !b->fire; }, 40));
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("enemy is death!!! bot1\n"), std::string::npos) << log;
    EXPECT_EQ(b->rndEnemy, 0);
    EXPECT_TRUE(b->stateChange);
}

struct KickCase {
    double d;
    int roll;
    bool kicks;
};

class KickWindow : public BotArena, public ::testing::WithParamInterface<KickCase> {};

// The kick window is open: exactly 100 or 200 gives no kick; a roll other than 1 never kicks.
TEST_P(KickWindow, OnlyARollOfOneStrictlyInsideTheWindowKicks) {
    const KickCase c = GetParam();
    // The target on the left, the bot facing right: its sensor touches nothing yet.
    local(500 - c.d, 400);
    auto b = addBot(500, 400);
    b->sprite.setXScale(-1);
    frames(2);
    bell();
    fighting(*b);
    b->rnd = c.roll;
    ::testing::internal::CaptureStderr();
    frames(1);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(b->botState == BotState::kick, c.kicks);
    EXPECT_EQ(log.find("kicking the player\n") != std::string::npos, c.kicks) << log;
    if (c.kicks) {
        EXPECT_EQ(b->sequence(), "fjumpkick");
        EXPECT_EQ(b->gettingHit, 1);
        EXPECT_EQ(b->rnd, 0);
        EXPECT_EQ(b->ground, 400);
        EXPECT_NEAR(b->body().velocityX(), -100, 1e-6);  // faces left, toward the target
        EXPECT_NEAR(b->body().velocityY(), -200, 1e-6);
        EXPECT_EQ(b->body().gravityScale(), 1);
    } else {
        EXPECT_EQ(b->rnd, c.roll);  // the roll stays for the rest of the approach
        EXPECT_EQ(b->sequence(), "walk");
    }
}

INSTANTIATE_TEST_SUITE_P(Distances, KickWindow,
                         ::testing::Values(KickCase{100, 1, false}, KickCase{100.5, 1, true}, KickCase{150, 1, true},
                                           KickCase{199.5, 1, true}, KickCase{200, 1, false},
                                           KickCase{150, 2, false}, KickCase{150, 3, false},
                                           KickCase{250, 1, false}));

// A roll of 1 drawn far off kicks as soon as the distance falls below 200; the flight knocks down
// the fighter it meets (with a stick too), and the bot lands on its ground line, free.
TEST_F(BotArena, ARollDrawnFarOffKicksOnEnteringTheWindowAndLands) {
    local(200, 400);
    auto b = addBot(500, 400);
    frames(2);
    bell();
    player->gettingHit = 1;  // the local fighter stays where it is
    fighting(*b);
    b->weapon = "stick";
    b->bullets = 3;
    b->rnd = 1;
    double dAtKick = 0;
    for (int i = 0; i < 120 && b->botState != BotState::kick; ++i) {
        frames(1);
        dAtKick = b->x() - player->x();
    }
    ASSERT_EQ(b->botState, BotState::kick);
    EXPECT_LT(dAtKick, 200);
    EXPECT_GT(dAtKick, 200 - 4);
    EXPECT_EQ(b->sequence(), "stickfjumpkick");
    frames(1);
    // The sensor goes 80 ahead and 50 lower while the kick shows.
    EXPECT_NEAR(b->botCollision->circle.x(), b->x() - 80, 1e-6);
    EXPECT_NEAR(b->botCollision->circle.y(), b->y() + 50, 1e-6);
    EXPECT_TRUE(harness->runUntil([&] { return player->sequence() == "hit3"; }, 90));
    EXPECT_EQ(player->health, 100 - mediumHurt);
    EXPECT_TRUE(harness->runUntil([&] { return b->botState != BotState::kick; }, 120));
    EXPECT_EQ(b->y(), 400);
    EXPECT_EQ(b->gettingHit, 0);
    EXPECT_EQ(b->body().gravityScale(), 0);
    EXPECT_EQ(b->body().velocityY(), 0);
}

// In contact with the local fighter a single bot runs the combo: 2 off at the start of steps 1 to
// 3, the light reactions with their sounds, and the fourth step's knock-down.
TEST_F(BotArena, OneBotInContactRunsTheWholeCombo) {
    local(390, 400);
    auto b = addBot(300, 400);
    b->sprite.setXScale(-1);  // facing the local fighter
    frames(2);
    bell();
    player->gettingHit = 1;
    fighting(*b);
    std::vector<std::string> steps;
    std::vector<int> healthAtStart;
    std::string shown = b->sequence();
    for (int i = 0; i < 400 && player->sequence() != "hit3"; ++i) {
        frames(1);
        if (b->sequence() != shown) {
            shown = b->sequence();
            if (shown.rfind("attack", 0) == 0) {
                steps.push_back(shown);
                healthAtStart.push_back(player->health);
            }
        }
        player->sprite.setPosition(390, 400);
    }
    EXPECT_EQ(steps, (std::vector<std::string>{"attack1", "attack2", "attack3", "attack4"}));
    EXPECT_EQ(healthAtStart, (std::vector<int>{98, 96, 94, 94}));
    EXPECT_EQ(player->sequence(), "hit3");
    EXPECT_EQ(player->health, 94 - mediumHurt);
    EXPECT_EQ(plays(soundAttack1), 1);
    EXPECT_EQ(plays(soundAttack4), 1);
    EXPECT_EQ(plays(soundHit1), 1);
    EXPECT_EQ(plays(soundHit2), 1);
    EXPECT_EQ(plays(soundHit3), 1);
    EXPECT_GE(plays(soundHit4), 1);
    EXPECT_TRUE(harness->find("images/crash.png"));
}

struct StickCase {
    int uses;
    bool lands;
    bool keepsStick;
    int usesAfter;
};

class StickBlow : public BotArena, public ::testing::WithParamInterface<StickCase> {};

// A swing spends a use at once. A landing blow with no uses left drops the stick; a swing that
// spent the last use and missed drops it at its end (it is never swung below 0).
TEST_P(StickBlow, TheStickGoesWithItsLastUse) {
    const StickCase c = GetParam();
    local(390, 400);
    auto b = addBot(300, 400);
    b->sprite.setXScale(-1);
    frames(2);
    bell();
    player->gettingHit = 1;
    fighting(*b);
    b->weapon = "stick";
    b->bullets = c.uses;
    b->playSequence("stickstand");
    frames(1);
    ASSERT_EQ(b->sequence(), "stickhit");
    EXPECT_EQ(b->bullets, c.uses - 1);
    if (!c.lands) player->sprite.setPosition(900, 400);  // out of reach before frame 5
    // The swing lasts 700 ms; a landed blow frees the bot at once, so it may walk off mid-swing.
    bool knocked = false;
    for (int i = 0; i < 50; ++i) {
        frames(1);
        knocked = knocked || player->sequence() == "hit3";
    }
    EXPECT_EQ(knocked, c.lands);
    EXPECT_EQ(b->weapon.has_value(), c.keepsStick);
    if (c.keepsStick) {
        EXPECT_EQ(b->bullets, c.usesAfter);
    }
    EXPECT_EQ(plays(soundStickHit), c.lands ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Uses, StickBlow,
                         ::testing::Values(StickCase{1, true, false, 0}, StickCase{2, true, true, 1},
                                           StickCase{1, false, false, 0}, StickCase{2, false, true, 1}));

// The blow that spends the stick's last use takes the swing's picture with the stick: nothing of
// the swing is left to act on the end of a later sequence (here a jump kick, which would stop in
// mid-air when its picture ends).
TEST_F(BotArena, TheLastStickBlowLeavesNothingOfTheSwing) {
    local(390, 400);
    auto b = addBot(300, 400);
    b->sprite.setXScale(-1);
    frames(2);
    bell();
    player->gettingHit = 1;
    fighting(*b);
    b->weapon = "stick";
    b->bullets = 1;
    b->playSequence("stickstand");
    ASSERT_TRUE(harness->runUntil([&] { return player->sequence() == "hit3"; }, 60));
    ASSERT_FALSE(b->weapon);
    // A fresh target 150 to the left, and a kick roll of 1.
    if (auto body = player->body()) {
        body.setGravityScale(0);
        body.setLinearVelocity(0, 0);
    }
    place(*player, b->x() - 150, 400);
    player->playSequence("stand");
    fighting(*b);
    b->sprite.setXScale(1);
    b->rnd = 1;
    frames(1);
    ASSERT_EQ(b->botState, BotState::kick);
    EXPECT_TRUE(harness->runUntil([&] { return b->botState != BotState::kick; }, 120));
    EXPECT_EQ(b->y(), 400);
}

struct DeadVictimCase {
    const char* name;
    bool bot;          // a dead bot, or the dead local fighter
    const char* step;  // the striking bot's sequence
};

class DeadInTheSensor : public BotArena, public ::testing::WithParamInterface<DeadVictimCase> {};

// A fighter that died in a bot's reach is still reported there (its body went without an "ended"
// contact). No blow of a step already under way lands on it: struck, a dead fighter would be
// stood up again by its reaction's end, or thrown into a flight it never lands from.
TEST_P(DeadInTheSensor, NoBlowLandsOnTheDead) {
    const DeadVictimCase c = GetParam();
    local(900, 650);
    auto b = addBot(300, 400);
    b->sprite.setXScale(-1);
    std::shared_ptr<fighter> v = c.bot ? addBot(390, 400) : player;
    frames(2);
    bell();
    if (c.bot) {
        v->health = 0;
        frames(1);  // its own frame takes it out
        ASSERT_FALSE(v->alive);
    } else {
        // The local death as the match scene makes it: lying, not started, without a body.
        place(*player, 390, 400);
        player->health = 0;
        player->alive = false;
        platform::removeBody(player->sprite);
        player->sprite.setSequence("hit4");
    }
    const int health = v->health, busy = v->gettingHit;
    // The striker held so that only its step's listener acts.
    b->gettingHit = 1;
    b->fire = true;
    if (std::string(c.step) == "stickhit") {
        b->weapon = "stick";
        b->bullets = 3;
    }
    b->botCollision->enemy = v;
    b->botCollision->isCollision = 1;
    b->playSequence(c.step);
    b->setSpriteListener("botAttackAnim", botAi::botAttackAnim);
    ASSERT_TRUE(harness->runUntil([&] { return !b->hasSpriteListener("botAttackAnim"); }, 90));
    frames(60);
    EXPECT_EQ(v->sequence(), "hit4");
    EXPECT_FALSE(v->sprite.isPlaying());
    EXPECT_EQ(v->health, health);
    EXPECT_EQ(v->gettingHit, busy);
    for (const platform::Sound* s : {&soundHit1, &soundHit4, &soundStickHit}) EXPECT_EQ(plays(*s), 0);
}

INSTANTIATE_TEST_SUITE_P(Victims, DeadInTheSensor,
                         ::testing::Values(DeadVictimCase{"localStepOne", false, "attack1"},
                                           DeadVictimCase{"localStepFour", false, "attack4"},
                                           DeadVictimCase{"localStick", false, "stickhit"},
                                           DeadVictimCase{"botStepOne", true, "attack1"},
                                           DeadVictimCase{"botStepFour", true, "attack4"},
                                           DeadVictimCase{"botStick", true, "stickhit"}),
                         [](const auto& i) { return std::string(i.param.name); });

// A fighter leaving a bot's sensor clears the contact even while another is still inside, and
// restarts the combo; with peMode only the local fighter is registered, and another bot leaving
// clears it too.
class SensorContacts : public BotArena, public ::testing::WithParamInterface<bool> {};

TEST_P(SensorContacts, LeavingClearsTheContact) {
    peMode = GetParam();
    local(900, 650);
    auto b = addBot(300, 400);  // facing left: sensor at (210, 400)
    auto other = addBot(800, 150);
    gameStarted = 0;  // everyone busy and still
    frames(2);
    ASSERT_NEAR(b->botCollision->circle.x(), 210, 1e-6);
    b->nextAttack = "attack3";
    place(*player, 215, 400);
    frames(2);
    EXPECT_EQ(b->botCollision->isCollision, 1);
    EXPECT_EQ(b->botCollision->enemy, player);
    place(*other, 205, 400);
    frames(2);
    EXPECT_EQ(b->botCollision->enemy, peMode ? player : other);
    // The one that leaves: in peMode the other bot, else the local fighter (entered first).
    if (peMode) place(*other, 800, 150);
    else place(*player, 900, 650);
    frames(2);
    EXPECT_EQ(b->botCollision->isCollision, 0);
    EXPECT_FALSE(b->botCollision->enemy);
    EXPECT_FALSE(b->nextAttack);
}

INSTANTIATE_TEST_SUITE_P(Modes, SensorContacts, ::testing::Bool());

// Several bots without peMode: the nearest free fighter, or the last one met in players.
TEST_F(BotArena, SeveralBotsChooseTheNearestOrTheLastMet) {
    local(900, 650);
    auto b = addBot(300, 400);
    auto near = addBot(450, 400);
    auto last = addBot(150, 150);
    frames(2);
    bell();
    fighting(*b);
    b->rndEnemy = 0;
    int sawNearest = 0, sawLast = 0;
    for (int round = 0; round < 20; ++round) {
        b->enemy = nullptr;
        b->rndEnemy = 0;
        fighting(*b);
        botAi::fightStep(*b);
        if (b->rndEnemy == 1) {
            EXPECT_EQ(b->enemy, near);
            ++sawNearest;
        } else {
            EXPECT_EQ(b->rndEnemy, 2);
            EXPECT_EQ(b->enemy, last);
            ++sawLast;
        }
    }
    EXPECT_GT(sawNearest, 0);
    EXPECT_GT(sawLast, 0);
    // A last-met target that is attacking is given up on the approach.
    b->enemy = last;
    b->rndEnemy = 2;
    last->attack = true;
    botAi::fightStep(*b);
    EXPECT_FALSE(b->enemy);
    EXPECT_EQ(b->rndEnemy, 0);
    // Nearer than 50 without contact: given up too.
    b->enemy = near;
    b->rndEnemy = 1;
    fighting(*b);
    place(*near, b->x(), b->y() - 40);  // clear of the sensor, 90 to its left
    frames(1);
    EXPECT_FALSE(b->enemy);
}

class Lightning : public BotArena, public ::testing::WithParamInterface<bool> {};

// A bot's light strikes 1000 ms after its use: in peMode the local fighter only, else every other
// fighter (the local one and the other bots), even when the caster has died meanwhile.
TEST_P(Lightning, TheBoltStrikesWhomTheModeSays) {
    peMode = GetParam();
    local(500, 400);
    auto caster = addBot(200, 200);
    auto b2 = addBot(800, 200);
    auto b3 = addBot(800, 600);
    frames(2);
    bell();
    caster->powerup = "light";
    botAi::usePowerup(*caster);
    EXPECT_FALSE(caster->powerup);
    EXPECT_EQ(plays(soundLight), 1);
    caster->health = 0;  // dies before the strike
    frames(59);
    EXPECT_NE(player->sequence(), "hit3");
    frames(1);
    EXPECT_EQ(currentState, gameStates::lightning);
    EXPECT_EQ(player->sequence(), "hit3");
    EXPECT_EQ(b2->sequence() == "hit3", !peMode);
    EXPECT_EQ(b3->sequence() == "hit3", !peMode);
    EXPECT_EQ(harness->findAll("lightningBolt").size(), peMode ? 1u : 3u);
    EXPECT_EQ(caster->sequence(), "hit4");
}

INSTANTIATE_TEST_SUITE_P(Modes, Lightning, ::testing::Bool());

// A bot's tornado power-up: two tornadoes of its own, no id, no table, 5000 ms.
TEST_F(BotArena, ATornadoPowerUpMakesTwoOwnTornadoes) {
    local(500, 400);
    auto b = addBot(200, 200);
    frames(2);
    bell();
    b->powerup = "tornado";
    botAi::usePowerup(*b);
    EXPECT_FALSE(b->powerup);
    EXPECT_EQ(plays(soundTornado), 2);
    EXPECT_EQ(harness->findAll("tornado").size(), 2u);
    EXPECT_TRUE(tornados.empty());
    EXPECT_EQ(pendingBotWork(), 2);
    frames(60 * 5 + 2);
    EXPECT_EQ(harness->findAll("tornado").size(), 0u);
    EXPECT_EQ(pendingBotWork(), 0);
}

}  // namespace

namespace {

// Stood up in mid-air by another step, a kicking bot stops where it is, is released as it stands,
// and draws a new state.
TEST_F(BotArena, AKickFreedInFlightDrawsANewState) {
    local(200, 400);
    auto b = addBot(500, 400);
    b->sprite.setXScale(-1);
    frames(2);
    bell();
    player->gettingHit = 1;
    b->gettingHit = 0;
    b->botState = BotState::fight5;
    b->stateChange = false;
    b->sprite.setPosition(350, 400);
    b->rnd = 1;
    frames(1);
    ASSERT_EQ(b->botState, BotState::kick);
    frames(5);
    b->playSequence("stand");
    frames(1);
    EXPECT_EQ(b->body().velocityY(), 0);
    EXPECT_EQ(b->body().gravityScale(), 0);
    EXPECT_EQ(b->gettingHit, 0);
    frames(1);
    EXPECT_NE(b->botState, BotState::kick);
    EXPECT_FALSE(b->stateChange);
}

}  // namespace
