// The bots' driver: the bell, the busy gate, death with the places, the knock-down landing and
// fetching items.
#include <algorithm>
#include <cmath>

#include "fixture.h"
#include "platform/device.h"

namespace {

double vx(const fighter& f) { return f.body() ? f.body().velocityX() : 0; }
double vy(const fighter& f) { return f.body() ? f.body().velocityY() : 0; }

struct BellCase {
    int bots;
    bool pe;
};

class BellTest : public BotArena, public ::testing::WithParamInterface<BellCase> {};

// Before the bell every bot is held in the fight state; on the first frame after it each one goes
// for its target (one bot or peMode: the local fighter; else the one nearestEnemy gives).
TEST_P(BellTest, EveryBotFightsAtTheBell) {
    peMode = GetParam().pe;
    local(512, 400);
    const double spots[][2] = {{150, 120}, {870, 120}, {150, 680}, {870, 680}, {512, 120}};
    std::vector<std::shared_ptr<fighter>> all;
    for (int i = 0; i < GetParam().bots; ++i) all.push_back(addBot(spots[i][0], spots[i][1]));
    gameStarted = 0;
    frames(30);
    for (auto& b : all) {
        EXPECT_EQ(b->botState, BotState::fight5) << b->id;
        EXPECT_FALSE(b->stateChange);
        EXPECT_EQ(b->gettingHit, 1);
        EXPECT_EQ(vx(*b), 0);
    }
    bell();
    frames(1);
    for (auto& b : all) {
        std::shared_ptr<fighter> target = GetParam().bots == 1 || GetParam().pe ? player : b->enemy;
        ASSERT_TRUE(target) << b->id << " chose no target";
        if (GetParam().bots > 1) {
            EXPECT_EQ(b->enemy, target);
        }
        EXPECT_NE(target, b);
        // Walking toward it.
        const double dot = vx(*b) * (target->x() - b->x()) + vy(*b) * (target->y() - b->y());
        EXPECT_GT(dot, 0) << b->id;
        EXPECT_EQ(b->sequence(), "walk");
        EXPECT_EQ(b->botState, BotState::fight5);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, BellTest,
                         ::testing::Values(BellCase{1, false}, BellCase{3, false}, BellCase{5, false},
                                           BellCase{3, true}));

// A bot made busy by a light blow is put in the fight state, and is freed once it stands again,
// with a release check armed once.
class Released : public BotArena {
protected:
    void release() {
        local(900, 400);
        b = addBot(200, 400);
        frames(2);
        bell();
        frames(1);
        ASSERT_EQ(pendingBotWork(), 0);
        b->botState = BotState::wander;
        b->gettingHit = 1;
        b->playSequence("hit2");
        frames(1);
        ASSERT_EQ(b->botState, BotState::fight5);
        ASSERT_EQ(b->gettingHit, 1);
        b->playSequence("stand");
        frames(1);
        ASSERT_EQ(b->gettingHit, 0) << "released as it stands";
        ASSERT_EQ(b->rnd, 10);  // the release check is armed
        ASSERT_EQ(pendingBotWork(), 1);
    }
    std::shared_ptr<fighter> b;
};

// Held again standing, it is freed at once with no second check; held again by a reaction nothing
// ends, the check frees it; free, it goes for its target.
TEST_F(Released, ABusyBotStandingIsReleasedIntoTheFight) {
    ASSERT_NO_FATAL_FAILURE(release());
    b->gettingHit = 1;
    b->sprite.setSequence("stand");
    frames(1);
    EXPECT_EQ(b->gettingHit, 0);
    EXPECT_EQ(pendingBotWork(), 1);
    b->gettingHit = 1;
    b->sprite.setSequence("hit1");
    EXPECT_TRUE(harness->runUntil([&] { return b->gettingHit == 0; }, 61)) << "the release check freed it";
    EXPECT_NE(b->rnd, 10);
    EXPECT_EQ(b->botState, BotState::fight5);
    b->playSequence("stand");
    frames(1);
    EXPECT_EQ(b->sequence(), "walk");
    EXPECT_GT(b->body().velocityX(), 0) << "toward the local fighter";
}

struct ReleaseCheckCase {
    const char* name;
    const char* sequence;  // shown when the check fires
    std::optional<BotState> state;
    bool frees;
};

class ReleaseCheck : public Released, public ::testing::WithParamInterface<ReleaseCheckCase> {};

// A busy bot shown standing is freed at once and a release check armed (rnd 10); held again
// before it fires, the check frees it 100 to 1000 ms later unless it is down, knocked down or
// kicking, and clears rnd in every case. (The bot's own frames are stopped once it is released.)
TEST_P(ReleaseCheck, FreesABotHeldAgainUnlessDownOrInFlight) {
    const ReleaseCheckCase c = GetParam();
    ASSERT_NO_FATAL_FAILURE(release());
    const double armed = platform::getTimer();
    b->removeEnterFrame();
    b->gettingHit = 1;
    b->sprite.setSequence(c.sequence);
    b->botState = c.state;
    ASSERT_TRUE(harness->runUntil([&] { return pendingBotWork() == 0; }, 70));
    const double fired = platform::getTimer() - armed;
    EXPECT_GE(fired, 100 - platform::frameMs);
    EXPECT_LE(fired, 1000 + platform::frameMs);
    EXPECT_EQ(b->gettingHit, c.frees ? 0 : 1);
    EXPECT_EQ(b->rnd, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReleaseCheck,
                         ::testing::Values(ReleaseCheckCase{"heldByAReaction", "hit1", BotState::fight5, true},
                                           ReleaseCheckCase{"heldStanding", "stand", BotState::fight5, true},
                                           ReleaseCheckCase{"shownInTheAir", "hit3", BotState::fight5, false},
                                           ReleaseCheckCase{"lying", "hit4", BotState::none, false},
                                           ReleaseCheckCase{"knockedDown", "hit2", BotState::hit, false},
                                           ReleaseCheckCase{"kicking", "fjumpkick", BotState::kick, false}),
                         [](const auto& i) { return std::string(i.param.name); });

struct DeathCase {
    int fighters;  // in players before the death
    const char* place;
};

class DeathTest : public BotArena, public ::testing::WithParamInterface<DeathCase> {};

TEST_P(DeathTest, ADeadBotLeavesWithItsPlace) {
    local(900, 600);
    std::shared_ptr<fighter> dying;
    for (int i = 1; i < GetParam().fighters; ++i) dying = addBot(100.0 + 150 * i, 200);
    bell();
    frames(1);
    dying->health = 0;
    frames(1);
    EXPECT_FALSE(dying->alive);
    EXPECT_FALSE(players.contains(dying->id));
    EXPECT_FALSE(dying->hasEnterFrame());
    EXPECT_FALSE(dying->body());
    EXPECT_FALSE(dying->healthBar.valid());
    EXPECT_EQ(dying->sprite.parent(), weaponsGroup);
    EXPECT_EQ(dying->shadow.parent(), weaponsGroup);
    EXPECT_EQ(dying->title.parent(), weaponsGroup);
    EXPECT_EQ(dying->sequence(), "hit4");
    EXPECT_FALSE(dying->sprite.isPlaying());
    const std::string place = GetParam().place;
    EXPECT_EQ(thirdPosition == dying, place == "third");
    EXPECT_EQ(secondPosition == dying, place == "second");
    // Dies once: nothing more happens to it.
    const int left = playerMgr.playersAlive();
    frames(5);
    EXPECT_EQ(playerMgr.playersAlive(), left);
    EXPECT_EQ(dying->sequence(), "hit4");
}

INSTANTIATE_TEST_SUITE_P(Counts, DeathTest,
                         ::testing::Values(DeathCase{2, "second"}, DeathCase{3, "third"}, DeathCase{4, "none"},
                                           DeathCase{8, "none"}));

// Knocked down, a bot flies and lands on its ground line, lies until "hit4" ends, then draws.
TEST_F(BotArena, AKnockedDownBotLandsLiesAndGetsUp) {
    local(900, 600);
    auto b = addBot(300, 400);
    bell();
    frames(1);
    playerMgr.gotHit(*b, 1, 1, "hit4", 1);
    EXPECT_EQ(b->botState, BotState::hit);
    int flight = 0;
    while (b->sequence() == "hit3" && flight < 300) {
        frames(1);
        ++flight;
    }
    EXPECT_EQ(b->sequence(), "hit4");
    EXPECT_GT(flight, 30);  // it rose and fell back
    EXPECT_EQ(b->y(), 400);
    EXPECT_EQ(b->botState, BotState::none);
    EXPECT_TRUE(b->stateChange);
    EXPECT_EQ(b->gettingHit, 1);
    EXPECT_EQ(b->body().gravityScale(), 0);
    EXPECT_TRUE(harness->runUntil([&] { return b->gettingHit == 0; }, 120));
    frames(1);
    EXPECT_FALSE(b->stateChange);  // drawn
}

// Thrown straight up against the top edge, the y stops changing: the second unchanged frame lands it.
TEST_F(BotArena, AKnockDownStuckInTheAirLandsOnTheSecondStillFrame) {
    local(900, 600);
    auto b = addBot(300, 400);
    bell();
    frames(1);
    playerMgr.gotHit(*b, 1, 1, "hit4", 1);
    b->ground = 500;  // below where it is held
    b->body().setGravityScale(0);
    b->body().setLinearVelocity(0, 0);
    frames(2);
    EXPECT_EQ(b->sequence(), "hit3");  // first unchanged frame: seen, not landed
    frames(1);
    EXPECT_EQ(b->sequence(), "hit4");
    EXPECT_EQ(b->y(), 500);
}

std::shared_ptr<pickup> item(const std::string& kind, double x, double y, std::optional<int> uses = std::nullopt) {
    const std::vector<std::string>& kinds = objects2;
    const int index = static_cast<int>(std::find(kinds.begin(), kinds.end(), kind) - kinds.begin()) + 1;
    return playerMgr.createWeapon(x, y, std::nullopt, index, uses);
}

// Holding a weapon, a bot whose chosen item is a weapon waits in state 4 with its velocity and
// sequence; when the last item is an aid it fetches it: +20 health uncapped, then it fights.
TEST_F(BotArena, AnArmedBotWaitsForAWeaponButFetchesAid) {
    local(900, 650);
    auto b = addBot(300, 400);
    bell();
    frames(1);
    b->weapon = "gun";
    b->bullets = 3;
    b->playSequence("gunwalk");
    auto stick = item("stick", 700, 400);
    ASSERT_TRUE(stick);
    b->botState = BotState::fetch;
    b->stateChange = false;
    b->body().setLinearVelocity(30, 0);
    frames(40);
    EXPECT_EQ(b->botState, BotState::fetch);
    EXPECT_EQ(b->sequence(), "gunwalk");
    EXPECT_NEAR(vx(*b), 30, 1e-6);
    EXPECT_EQ(b->weapon, "gun");
    EXPECT_TRUE(weapons.contains(stick->id));

    // An aid beside it, met last: fetched.
    auto aid = item("aid", b->x() + 60, 400);
    ASSERT_TRUE(aid);
    EXPECT_TRUE(harness->runUntil([&] { return !weapons.contains(aid->id); }, 120));
    EXPECT_EQ(b->health, 120);
    EXPECT_EQ(b->sequence(), "gunpick");
    EXPECT_EQ(b->gettingHit, 1);
    EXPECT_TRUE(weapons.contains(stick->id));
    frames(1);
    EXPECT_EQ(b->botState, BotState::fight5);  // busy while picking: held in the fight state
    EXPECT_TRUE(harness->runUntil([&] { return b->gettingHit == 0; }, 120));
    EXPECT_EQ(b->botState, BotState::fight5);
}

// Unarmed, a bot fetches a weapon item with its uses; a power-up item is held and gives health.
TEST_F(BotArena, FetchingTakesTheLastItemThatIsNoBomb) {
    local(900, 650);
    auto b = addBot(300, 400);
    bell();
    frames(1);
    auto pistol = item("pistol", 320, 400, 4);
    auto light = item("light", 340, 400);
    b->botState = BotState::fetch;
    b->stateChange = false;
    EXPECT_TRUE(harness->runUntil([&] { return !weapons.contains(light->id); }, 120));
    EXPECT_EQ(b->powerup, "light");
    EXPECT_EQ(b->health, 120);
    EXPECT_EQ(b->sequence(), "aidpick");
    EXPECT_FALSE(b->weapon);
    EXPECT_TRUE(weapons.contains(pistol->id));
    EXPECT_TRUE(harness->runUntil([&] { return b->gettingHit == 0; }, 120));
    b->botState = BotState::fetch;
    b->stateChange = false;
    b->powerup.reset();
    EXPECT_TRUE(harness->runUntil([&] { return !weapons.contains(pistol->id); }, 120));
    EXPECT_EQ(b->weapon, "pistol");
    EXPECT_EQ(b->bullets, 4);
    EXPECT_EQ(b->sequence(), "pistolpick");
    // Nothing left to fetch: the state reset.
    EXPECT_TRUE(harness->runUntil([&] { return b->gettingHit == 0; }, 120));
    b->botState = BotState::fetch;
    b->stateChange = false;
    frames(1);
    EXPECT_TRUE(weapons.empty());
    EXPECT_EQ(b->botState, BotState::none);
    EXPECT_TRUE(b->stateChange);
}

// Idle: the stand sequence at once (sliding on), then after 1 to 3 s a new draw.
TEST_F(BotArena, IdleEndsWithANewDrawWithinThreeSeconds) {
    local(900, 650);
    auto b = addBot(300, 400);
    bell();
    frames(1);
    b->botState = BotState::idle;
    b->stateChange = false;
    b->body().setLinearVelocity(40, 0);
    frames(1);
    EXPECT_EQ(b->sequence(), "stand");
    EXPECT_EQ(b->botState, BotState::none);
    EXPECT_NEAR(vx(*b), 40, 1e-6);
    frames(55);  // under 1000 ms: still waiting
    EXPECT_EQ(b->botState, BotState::none);
    EXPECT_FALSE(b->stateChange);
    EXPECT_TRUE(harness->runUntil([&] { return b->botState != BotState::none; }, 130));
}

// Wander: to a destination inside the arena's margins, then a new draw.
TEST_F(BotArena, WanderWalksToItsDestinationAndDrawsAgain) {
    local(900, 650);
    auto b = addBot(300, 400);
    bell();
    frames(1);
    b->botState = BotState::wander;
    b->stateChange = false;
    b->rndLoc.setPosition(340, 430);
    frames(1);
    EXPECT_EQ(b->sequence(), "walk");
    EXPECT_TRUE(harness->runUntil([&] { return b->botState != BotState::wander; }, 60));
    EXPECT_LE(std::hypot(b->x() - 340, b->y() - 430), 10.0);
    EXPECT_EQ(b->botState, BotState::none);
    EXPECT_TRUE(b->stateChange);
    EXPECT_EQ(vx(*b), 0);
}

}  // namespace
