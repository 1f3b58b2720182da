// The bots' chances and draws, counted over many seeded trials: the attack roll, forgetting the
// target after the own fourth step, the power-up roll, the draw of states 2 to 6 with the wander
// destination; and what acts on what a bot is at that moment: the idle end, a dead fighter in the
// sensor's reach.
//
// Each count's window lies at least 4 standard deviations from its expectation, and far from what
// a constant of 1 in 5 or 1 in 100 would give; a state range one wider or narrower shows as a draw
// of another kind. (A roll one off, 1 in 9 or 1 in 11, stays inside the windows.)
#include <algorithm>
#include <cmath>
#include <map>

#include "fixture.h"
#include "match/controls.h"
#include "platform/device.h"

namespace {

void fighting(fighter& b) {
    b.gettingHit = 0;
    b.botState = BotState::fight5;
    b.stateChange = false;
}

void touches(fighter& by, const std::shared_ptr<fighter>& f) {
    by.botCollision->enemy = f;
    by.botCollision->isCollision = f ? 1 : 0;
}

// Back to a free bot in the fight state that has not begun a step.
void calm(fighter& b) {
    fighting(b);
    b.attack = false;
    b.nextAttack.reset();
    b.removeSpriteListener("botAttackAnim");
    b.sprite.setSequence("stand");
}

struct AttackRollCase {
    int bots;
    bool pe;
    int low, high;  // attack steps begun in 2000 contact frames
};

class AttackRoll : public BotArena, public ::testing::WithParamInterface<AttackRollCase> {};

// In contact with a fighter that is not down, one bot strikes on every frame; several bots strike
// on a roll of 1 in 10, with or without peMode.
TEST_P(AttackRoll, StrikesAsOftenAsTheModeSays) {
    const AttackRollCase c = GetParam();
    peMode = c.pe;
    local(345, 400);  // in reach: 45 ahead, no approach
    auto b = addBot(300, 400);
    for (int i = 1; i < c.bots; ++i) addBot(100.0 + 100 * i, 700);
    b->sprite.setXScale(-1);
    frames(2);
    bell();
    b->enemy = player;
    b->rndEnemy = 1;
    platform::seed(21);
    int strikes = 0;
    for (int i = 0; i < 2000; ++i) {
        calm(*b);
        touches(*b, player);
        player->sprite.setSequence("stand");
        player->health = 100;
        botAi::fightStep(*b);
        if (b->attack) ++strikes;
        ASSERT_EQ(b->attack, b->sequence() == "attack1");
    }
    EXPECT_GE(strikes, c.low);
    EXPECT_LE(strikes, c.high);
}

// 1 in 10 of 2000: 200, standard deviation 13.4.
INSTANTIATE_TEST_SUITE_P(Modes, AttackRoll,
                         ::testing::Values(AttackRollCase{1, false, 2000, 2000}, AttackRollCase{3, false, 146, 254},
                                           AttackRollCase{3, true, 146, 254}));

// Its own fourth step landing on frame 3, a bot forgets its target 1 in 2 (enemy, rndEnemy and
// rnd cleared together) and is reset every time.
TEST_F(BotArena, AFourthStepThatLandsForgetsTheTargetOneInTwo) {
    local(390, 400);
    auto b = addBot(300, 400);
    addBot(700, 700);
    b->sprite.setXScale(-1);
    frames(2);
    bell();
    platform::seed(22);
    int forgot = 0, partly = 0;
    constexpr int trials = 1000;
    for (int i = 0; i < trials; ++i) {
        calm(*b);
        b->enemy = player;
        b->rndEnemy = 2;
        b->rnd = 4;
        b->attack = true;
        b->sprite.setSequence("attack4");
        touches(*b, player);
        player->sprite.setSequence("stand");
        botAi::botAttackAnim(*b, {platform::SpritePhase::next, "attack4", 3});
        ASSERT_EQ(b->botState, BotState::none);
        ASSERT_TRUE(b->stateChange);
        if (!b->enemy) ++forgot;
        // All three go together, or none.
        const bool whole = b->enemy ? b->rndEnemy == 2 && b->rnd == 4 : b->rndEnemy == 0 && b->rnd == 0;
        if (!whole) ++partly;
    }
    EXPECT_EQ(partly, 0);
    // 500, standard deviation 15.8.
    EXPECT_GE(forgot, 430);
    EXPECT_LE(forgot, 570);
}

// A free bot with a power-up uses it on a roll of 1 in 50 a frame, and never while down.
TEST_F(BotArena, APowerUpIsUsedOneInFiftyFreeFramesAndNeverWhileDown) {
    local(900, 650);
    auto b = addBot(300, 400);
    frames(2);
    bell();
    platform::seed(23);
    auto uses = [&](const char* sequence) {
        int n = 0;
        for (int i = 0; i < 5000; ++i) {
            b->gettingHit = 0;
            b->botState = BotState::none;  // nothing else to do this frame
            b->stateChange = false;
            b->sprite.setSequence(sequence);
            b->powerup = "light";
            botAi::botEnterFrame(*b);
            if (!b->powerup) ++n;
        }
        return n;
    };
    // 100 of 5000, standard deviation 9.9.
    const int standing = uses("stand");
    EXPECT_GE(standing, 60);
    EXPECT_LE(standing, 140);
    EXPECT_EQ(uses("hit3"), 0);
    EXPECT_EQ(uses("hit4"), 0);
    installBots();  // the strikes armed above are not this test's
}

// A new state is drawn evenly from 2 to 6; a wander destination evenly over x 100 to W - 100 and
// y 100 to H - 100, in whole pixels. Each draw is told by what its first step does: idle arms its
// wait, wander walks to its destination, fetch with no item starts over, 5 and 6 approach.
TEST_F(BotArena, TheDrawCoversStatesTwoToSixAndTheWanderRange) {
    local(900, 650);
    auto b = addBot(300, 300);  // 670 from the target: an approach, no kick
    frames(2);
    bell();
    platform::seed(24);
    std::map<std::string, int> drawn;
    double minX = W, maxX = 0, minY = H, maxY = 0;
    bool whole = true;
    constexpr int trials = 2500;
    for (int i = 0; i < trials; ++i) {
        b->gettingHit = 0;
        b->botState = BotState::none;
        b->stateChange = true;
        b->rnd = 2;  // no kick roll
        const int pending = pendingBotWork();
        botAi::botEnterFrame(*b);
        std::string what;
        if (b->botState == BotState::wander) {
            what = "wander";
            const double x = b->rndLoc.x(), y = b->rndLoc.y();
            minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
            whole = whole && x == std::floor(x) && y == std::floor(y);
        } else if (b->botState == BotState::fight5 || b->botState == BotState::fight6) {
            what = b->botState == BotState::fight5 ? "5" : "6";
            EXPECT_EQ(b->sequence(), "walk");
        } else if (b->botState == BotState::none && b->stateChange) {
            what = "fetch";
        } else if (b->botState == BotState::none && pendingBotWork() == pending + 1) {
            what = "idle";
        } else {
            what = "other";
        }
        ++drawn[what];
    }
    // 500 each, standard deviation 20.
    for (const char* s : {"idle", "wander", "fetch", "5", "6"}) {
        EXPECT_GE(drawn[s], 420) << s;
        EXPECT_LE(drawn[s], 580) << s;
    }
    EXPECT_EQ(drawn["other"], 0);
    // Of about 500 destinations, the outermost lie within 10 px of each end.
    EXPECT_GE(minX, 100);
    EXPECT_LE(maxX, W - 100);
    EXPECT_GE(minY, 100);
    EXPECT_LE(maxY, H - 100);
    EXPECT_LT(minX, 110);
    EXPECT_GT(maxX, W - 110);
    EXPECT_LT(minY, 110);
    EXPECT_GT(maxY, H - 110);
    EXPECT_TRUE(whole);
    installBots();
}

struct IdleEndCase {
    const char* name;
    std::optional<BotState> state;
    int busy;
    bool sendsToZero;
};

class IdleEnd : public BotArena, public ::testing::WithParamInterface<IdleEndCase> {};

// The idle end acts on what the bot is when it fires: in any state but "hit" and "kick", busy or
// not, it sends the bot to 0 with a new draw. (The bot's own frames are stopped once the wait is
// armed, so that only the timer acts.)
TEST_P(IdleEnd, SendsToZeroUnlessKnockedDownOrKicking) {
    const IdleEndCase c = GetParam();
    local(900, 650);
    auto b = addBot(300, 400);
    frames(2);
    bell();
    b->gettingHit = 0;
    b->botState = BotState::idle;
    b->stateChange = false;
    frames(1);
    ASSERT_EQ(b->botState, BotState::none);
    ASSERT_EQ(pendingBotWork(), 1);
    b->removeEnterFrame();
    b->botState = c.state;
    b->gettingHit = c.busy;
    ASSERT_TRUE(harness->runUntil([&] { return pendingBotWork() == 0; }, 60 * 3 + 2));
    EXPECT_EQ(b->stateChange, c.sendsToZero);
    EXPECT_EQ(b->botState, c.sendsToZero ? BotState::none : c.state);
    EXPECT_EQ(b->gettingHit, c.busy) << "the idle end frees nobody";
}

INSTANTIATE_TEST_SUITE_P(States, IdleEnd,
                         ::testing::Values(IdleEndCase{"knockedDown", BotState::hit, 1, false},
                                           IdleEndCase{"kicking", BotState::kick, 1, false},
                                           IdleEndCase{"heldInTheFight", BotState::fight5, 1, true},
                                           IdleEndCase{"wandering", BotState::wander, 0, true},
                                           IdleEndCase{"fetching", BotState::fetch, 0, true}),
                         [](const auto& i) { return std::string(i.param.name); });

// Several bots: a dead fighter left in the sensor's reach (its body went without an "ended"
// contact) is dropped, and the bot goes for its target; a living one keeps the bot standing to
// strike.
class DeadInReach : public BotArena, public ::testing::WithParamInterface<bool> {};

TEST_P(DeadInReach, ADeadFighterInReachIsDropped) {
    const bool dead = GetParam();
    local(900, 400);
    auto b = addBot(300, 400);
    auto other = addBot(200, 400);
    frames(2);
    bell();
    fighting(*b);
    b->enemy = player;
    b->rndEnemy = 1;
    b->rnd = 2;
    other->alive = !dead;
    other->sprite.setSequence("hit4");  // down: no blow either way
    touches(*b, other);
    botAi::fightStep(*b);
    EXPECT_EQ(b->botCollision->enemy == nullptr, dead);
    EXPECT_EQ(b->botCollision->isCollision, dead ? 0 : 1);
    EXPECT_EQ(b->sequence(), dead ? "walk" : "stand");
    EXPECT_EQ(b->body().velocityX() > 0, dead) << "toward the target on the right";
    other->alive = true;
}

INSTANTIATE_TEST_SUITE_P(DeadOrAlive, DeadInReach, ::testing::Bool(),
                         [](const auto& i) { return i.param ? "dead" : "alive"; });

}  // namespace
