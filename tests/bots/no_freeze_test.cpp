// No bot is left frozen for good: the cases where following the rules literally would leave a bot
// standing, waiting or stuck in a state that no step leaves, with nothing ever changing it.
#include <algorithm>
#include <cmath>

#include "fixture.h"
#include "match/controls.h"
#include "match_run.h"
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

// ---- On the real match scene (its per-frame update holds every fighter 80 px from the edges) ----

namespace {

void place(fighter& f, double x, double y) { f.sprite.setPosition(x, y); }

// A match of `bots` bots (every one fighting everyone) past its bell.
std::unique_ptr<RunningMatch> startedMatch(int bots, std::uint64_t seed = 3) {
    auto m = std::make_unique<RunningMatch>(bots, false, seed);
    m->frames(60 * 3 + 2);
    return m;
}

// Keeps a bot out of the way: busy under a fire lock that nothing ends, so only its sprite
// listeners act.
void holdStill(fighter& b) {
    b.gettingHit = 1;
    b.fire = true;
}

// A 3-bot match past its bell with bot1 and bot3 held still: bot2 is the one watched.
struct HeldAround {
    std::unique_ptr<RunningMatch> m = startedMatch(3);
    std::shared_ptr<fighter> a = players.get("bot1"), b = players.get("bot2"), c = players.get("bot3");
    HeldAround() {
        holdStill(*a);
        holdStill(*c);
    }
};

// What another bot's sensor reports while f is in its reach.
void touches(fighter& by, const std::shared_ptr<fighter>& f) {
    by.botCollision->enemy = f;
    by.botCollision->isCollision = f ? 1 : 0;
}

// One attack step of a held bot, played as its attack step plays it.
void playStep(fighter& by, const char* step) {
    by.playSequence(step);
    by.setSpriteListener("botAttackAnim", botAi::botAttackAnim);
}

// Thrown by a knock-down, a bot is struck by another bot's light blow in the air, and that blow's
// end releases it (a step's end frees its victim when not down, and the reaction has replaced the
// flight's picture). It still lands, lies and gets up on its ground line, out of gravity's pull.
TEST(OnTheScene, ABotReleasedInFlightByAnotherBotsBlowStillLands) {
    HeldAround held;
    auto& [m, a, v, c] = held;
    place(*v, 500, 400);
    m->frames(1);
    knockDown(*a, *v);
    m->frames(3);
    ASSERT_EQ(v->sequence(), "hit3");
    touches(*a, v);
    playStep(*a, "attack1");
    ASSERT_TRUE(m->harness().runUntil([&] { return !a->hasSpriteListener("botAttackAnim"); }, 60));
    ASSERT_NE(v->sequence(), "hit3") << "the blow landed in the air";
    touches(*a, nullptr);
    int freeInHit = 0, longestFreeInHit = 0;
    const bool up = m->harness().runUntil(
        [&] {
            freeInHit = v->gettingHit == 0 && v->botState == BotState::hit ? freeInHit + 1 : 0;
            longestFreeInHit = std::max(longestFreeInHit, freeInHit);
            return v->gettingHit == 0 && v->botState != BotState::hit;
        },
        60 * 5);
    EXPECT_TRUE(up) << describe(*v);
    EXPECT_LE(longestFreeInHit, 1) << "free in its knock-down for " << longestFreeInHit << " frames";
    EXPECT_EQ(v->body().gravityScale(), 0);
    EXPECT_EQ(v->y(), v->ground);
}

// A kicking bot freed in flight by another bot's step end (the contact came after the step's
// start: no reaction, no picture change), then held again by a third bot's fourth step that gives
// it no knock-down. Whatever state it drew when freed, it is free again once that step is over,
// and it does not sink: the kick ended where it was freed.
class KickFreedInFlight : public ::testing::TestWithParam<BotState> {};

std::string drawName(const ::testing::TestParamInfo<BotState>& i) {
    static const char* const names[] = {"idle", "wander", "fetch", "fight5", "fight6"};
    return std::string("draws_") + names[static_cast<int>(i.param) - 2];
}

TEST_P(KickFreedInFlight, ThenHeldByAContactItIsFreedAgain) {
    HeldAround held;
    auto& [m, a, k, c] = held;
    place(*player, 300, 400);
    place(*k, 450, 400);
    k->sprite.setXScale(1);
    k->enemy = player;
    k->rndEnemy = 1;
    k->rnd = 1;
    m->frames(1);
    ASSERT_EQ(k->botState, BotState::kick);
    // The local fighter knocked down: a bot that draws a fight stands still beside it.
    knockDown(*a, *player);
    playStep(*a, "attack2");
    m->frames(3);  // past the step's start
    touches(*a, k);
    // The step's end releases it and, that frame, it draws the state of this case: the game's
    // generator is seeded before every frame so that this draw is the frame's first.
    const BotState wanted = GetParam();
    std::uint64_t s = 1;
    for (; s < 1000; ++s) {
        platform::seed(s);
        if (platform::random(2, 6) == static_cast<int>(wanted)) break;
    }
    ASSERT_TRUE(m->harness().runUntil(
        [&] {
            platform::seed(s);
            return !a->hasSpriteListener("botAttackAnim");
        },
        60));
    touches(*a, nullptr);
    const bool idles = wanted == BotState::idle || wanted == BotState::fetch;  // no item: the state reset
    ASSERT_EQ(k->botState, idles ? BotState::none : wanted) << describe(*k);
    ASSERT_EQ(k->gettingHit, 0);
    // c's fourth step after its frame 3: held by every event, knocked down by none. (A bot that
    // shows its stand sequence is released by its own next frame.)
    const double y = k->y();
    playStep(*c, "attack4");
    ASSERT_TRUE(m->harness().runUntil([&] { return c->frame() >= 4; }, 60));
    touches(*c, k);
    m->frames(10);
    touches(*c, nullptr);
    ASSERT_TRUE(m->harness().runUntil([&] { return !c->hasSpriteListener("botAttackAnim"); }, 60));
    EXPECT_TRUE(m->harness().runUntil([&] { return k->gettingHit == 0; }, 60 * 2)) << describe(*k);
    EXPECT_EQ(k->body().gravityScale(), 0);
    if (wanted != BotState::wander) {
        EXPECT_NEAR(k->y(), y, 2.0) << "sinking";
    }
}

INSTANTIATE_TEST_SUITE_P(Draws, KickFreedInFlight,
                         ::testing::Values(BotState::idle, BotState::wander, BotState::fetch, BotState::fight5,
                                           BotState::fight6),
                         drawName);

// Killed by the start of a bot's light step, the local fighter dies before the step's blow lands
// (its body goes without an "ended" contact, so the sensor still reports it): the blow must not
// stand the dead fighter up again, or it would fight on from the grave and, striking the last one
// left, leave nobody to win the match.
TEST(OnTheScene, AFighterKilledByAStepsStartIsNotStoodUpByItsBlow) {
    auto m = startedMatch(1);
    std::shared_ptr<fighter> b = players.get("bot1");
    place(*b, 500, 400);
    place(*player, 590, 400);  // in reach: the lone bot strikes at once
    b->sprite.setXScale(-1);
    player->health = lowHurt;
    ASSERT_TRUE(m->harness().runUntil([&] { return !player->alive; }, 60)) << describe(*b);
    ASSERT_EQ(b->sequence(), "attack1");
    m->frames(90);
    EXPECT_EQ(player->sequence(), "hit4");
    EXPECT_FALSE(player->sprite.isPlaying());
}

// An item made beyond the bounds that hold the fighters (no match path makes one now, but an item
// is shown wherever it is made): a bot fetches an item it can come within 10 px of, at an edge
// too; one farther out it never sets out for, instead of walking into the edge for good.
struct ItemSpot {
    double x, y;
    bool reachable;
};

class ItemAtTheEdge : public ::testing::TestWithParam<ItemSpot> {};

std::string spotName(const ::testing::TestParamInfo<ItemSpot>& i) {
    const auto n = [](double v) { return (v < 0 ? "m" : "") + std::to_string(static_cast<int>(std::fabs(v))); };
    return "at_" + n(i.param.x) + "_" + n(i.param.y);
}

TEST_P(ItemAtTheEdge, ABotFetchesOnlyWhatItCanReach) {
    const ItemSpot spot = GetParam();
    auto m = startedMatch(1);
    std::shared_ptr<fighter> b = players.get("bot1");
    place(*player, 300, 200);
    place(*b, 800, 450);
    auto item = playerMgr.createWeapon(spot.x, spot.y, std::nullopt, 4);  // first aid
    ASSERT_TRUE(item && item->name == "aid");
    b->gettingHit = 0;
    b->botState = BotState::fetch;
    b->stateChange = false;
    if (spot.reachable) {
        EXPECT_TRUE(m->harness().runUntil([&] { return !weapons.contains(item->id); }, 60 * 4)) << describe(*b);
        return;
    }
    int fetching = 0, longest = 0;
    for (int i = 0; i < 60 * 6; ++i) {
        m->frames(1);
        fetching = b->botState == BotState::fetch ? fetching + 1 : 0;
        longest = std::max(longest, fetching);
    }
    EXPECT_LE(longest, 1) << describe(*b);
    EXPECT_TRUE(weapons.contains(item->id));
}

INSTANTIATE_TEST_SUITE_P(Spots, ItemAtTheEdge,
                         ::testing::Values(ItemSpot{950, 450, true}, ItemSpot{954, 450, true},
                                           ItemSpot{958, 450, false}, ItemSpot{1074, 450, false},
                                           ItemSpot{-9, 309, false}, ItemSpot{600, 698, true},
                                           ItemSpot{600, 788, false}, ItemSpot{950, 694, true},
                                           ItemSpot{954, 698, false}),
                         spotName);

}  // namespace
