// A peer's light and tornadoes, tornado steering and life, and the frames of a lightning bolt.
#include <cmath>

#include "fixture.h"
#include "platform/device.h"
#include "shared/geometry.h"

namespace {

using Powerups = MatchTest;

// Frames per simulated second: one frame is 1000/60, about 16.7 ms, so 59 frames end near 983 ms
// and the 60th reaches 1000 ms.
constexpr int secondFrames = 60;

struct BoltCount {
    int thick = 0, thin = 0, other = 0;
};

// Sorts the lines of the frame now on screen by stroke: light grey, 3 wide and opaque is thick;
// the same grey, 1 wide at alpha 127 is thin. A grey line with a mismatched width or alpha lands
// in `other`, so a styling change shows up there instead of being miscounted.
BoltCount countLines(const lightningBolt& bolt) {
    BoltCount c;
    for (std::size_t i = 0; i < bolt.group.numChildren(); ++i) {
        platform::Shape s = platform::Shape::from(bolt.group.child(i));
        const platform::Color col = s.strokeColor();
        const bool grey = col.r == 230 && col.g == 230 && col.b == 230;
        if (grey && s.strokeWidth() == 3 && col.a == 255) ++c.thick;
        else if (grey && s.strokeWidth() == 1 && col.a == 127) ++c.thin;
        else ++c.other;
    }
    return c;
}

// Searches by object name because the light powerup hands back no bolt to hold on to.
std::vector<platform::DisplayObject> boltGroups() {
    return platform::findObjects([](const platform::DisplayObject& o) { return o.name() == "lightningBolt"; });
}

TEST_F(Powerups, APeersLightStrikesEveryoneButTheCasterASecondLater) {
    auto me = local(500, 400);
    auto caster = remote("caster", 300, 400);
    auto other = remote("other", 700, 300);
    auto flying = remote("flying", 800, 500);
    for (auto& f : {me, caster, other, flying}) f->gettingHit = 0;
    flying->playSequence("hit3");
    // With the flag back at 0, the 1 expected at the end must have been set during the frames that
    // follow, although this fighter loses no health.
    flying->gettingHit = 0;
    other->sprite.setXScale(-1);  // faces right, so it is thrown left

    playerMgr.powerup(*caster, "light");
    EXPECT_EQ(plays(soundLight), 1);
    frames(secondFrames - 1);
    EXPECT_EQ(me->health, 100) << "nothing before 1000 ms";
    EXPECT_TRUE(boltGroups().empty());
    // Forgets the sounds so far, so the hit count below covers the striking frame alone.
    clearAudio();
    frames(1);

    // The three are me, other and flying. The bolt over flying is drawn although only the other
    // two are knocked down and lose 4 health.
    EXPECT_EQ(boltGroups().size(), 3u) << "a bolt over each struck fighter";
    EXPECT_EQ(currentState, gameStates::lightning);
    for (auto& f : {me, other}) {
        EXPECT_EQ(f->sequence(), "hit3") << f->id;
        EXPECT_EQ(f->health, 96) << f->id;
        EXPECT_EQ(f->gettingHit, 1) << f->id;
    }
    EXPECT_LT(other->body().velocityX(), 0) << "thrown backwards, away from its facing";
    EXPECT_EQ(caster->health, 100);
    EXPECT_EQ(caster->sequence(), "stand");
    EXPECT_EQ(flying->health, 100) << "a fighter already flying is left alone";
    EXPECT_EQ(flying->gettingHit, 1);
    EXPECT_EQ(plays(soundHit4), 3 + 2) << "one per bolt, and the two knock-downs' own";
    EXPECT_TRUE(recorder->ofAction("hitUpdate").empty()) << "lightning sends nothing";
}

TEST_F(Powerups, APeersTornadoesSteerToTheirMarkersAndLiveFiveSeconds) {
    auto me = local(500, 400);
    auto caster = remote("caster", 600, 500);
    playerMgr.powerup(*caster, "tornado");
    EXPECT_EQ(plays(soundTornado), 2);
    ASSERT_EQ(tornados.size(), 2u);
    auto t1 = tornados.get(1), t2 = tornados.get(2);
    ASSERT_TRUE(t1 && t2);
    EXPECT_EQ(t1->creator, caster);
    EXPECT_EQ(t1->image.type(), "tornado");
    EXPECT_EQ(t1->x(), 600);
    EXPECT_EQ(t1->rndLoc.x(), 100);

    // First toward (100, 100), at 500 px/s, facing its way (left).
    frames(2);
    // The speed is shared between the axes, so only the length of the vector is fixed: from (600,
    // 500) to (100, 100) is 500 left and 400 up, giving roughly (-390, -312).
    const double speed = std::hypot(t1->body().velocityX(), t1->body().velocityY());
    EXPECT_NEAR(speed, 500, 1e-3);
    EXPECT_LT(t1->body().velocityX(), 0);
    EXPECT_EQ(t1->xScale(), 1);

    // A new destination to the right: it turns and heads there, then stands still on arrival.
    playerMgr.updateTornado(t1.get(), 900, 400);
    playerMgr.updateTornado(t2.get(), std::nullopt, 400);
    EXPECT_EQ(t2->rndLoc.x(), 100) << "a destination without x is ignored";
    // At 500 px/s a frame covers about 8.3 px, so the tornado cannot jump over the 10 px arrival
    // circle between two checks.
    ASSERT_TRUE(harness->runUntil([&] { return pointDistance(t1->x(), t1->y(), 900, 400) <= 10; }, 120));
    // Gives the steering time to notice the arrival and zero the velocity.
    frames(2);
    EXPECT_EQ(t1->xScale(), -1);
    EXPECT_EQ(t1->body().velocityX(), 0);
    EXPECT_EQ(t1->body().velocityY(), 0);
    const double restX = t1->x();
    frames(10);
    EXPECT_EQ(t1->x(), restX) << "stands still until the next destination";

    // Removed exactly 5000 ms after it was made.
    ASSERT_TRUE(harness->runUntil([&] { return !t1->image.valid(); }, 5 * secondFrames + 2));
    // The timer can stand for the tornado's age because no frame ran before the powerup.
    EXPECT_NEAR(platform::getTimer(), 5000, 1);
    EXPECT_FALSE(t2->image.valid());
    // The test still holds the tornado and its caster, so these fields can be read after removal,
    // and an empty `creator` means the tornado let go of it itself.
    EXPECT_FALSE(t1->rndLoc.valid());
    EXPECT_FALSE(t1->steering.active());
    EXPECT_FALSE(t1->creator);
    EXPECT_TRUE(tornados.empty());
}

TEST_F(Powerups, ASecondPairTakesTheEntriesAndLosesThemWithTheFirst) {
    auto me = local(500, 400);
    auto a = remote("a", 300, 300);
    auto b = remote("b", 700, 300);
    playerMgr.powerup(*a, "tornado");
    auto first = tornados.get(1);
    frames(secondFrames);
    playerMgr.powerup(*b, "tornado");
    auto second = tornados.get(1);
    EXPECT_NE(first, second);
    EXPECT_EQ(second->creator, b);
    // Frame 301 overall: the first pair is past its 300 frames, while the second is only 241
    // frames old.
    frames(4 * secondFrames + 1);
    EXPECT_FALSE(first->image.valid());
    EXPECT_TRUE(second->image.valid());
    EXPECT_TRUE(tornados.empty()) << "the first pair's removal clears the entries";
    frames(secondFrames);
    EXPECT_FALSE(second->image.valid());
}

TEST_F(Powerups, OwnTornadoesDrawDestinationsAndDrawAgainOnArrival) {
    auto me = local(500, 400);
    std::vector<std::pair<double, double>> destinations;
    // The callback receives each destination drawn, and the returned handle is kept because
    // `tornados` will not hold this one.
    auto t = playerMgr.createTornado(me, 1, false, [&](tornado&, double x, double y) { destinations.emplace_back(x, y); });
    ASSERT_TRUE(t);
    EXPECT_TRUE(tornados.empty()) << "an own tornado is not filed";
    // Stops one frame short of the 5000 ms end, so the destinations are gathered while the tornado
    // lives.
    frames(5 * secondFrames - 1);
    ASSERT_GE(destinations.size(), 2u) << "a new destination after each arrival";
    for (const auto& [x, y] : destinations) {
        EXPECT_TRUE(x >= 100 && x <= W - 100 && x == std::floor(x)) << x;
        EXPECT_TRUE(y >= 100 && y <= H - 100 && y == std::floor(y)) << y;
    }
    frames(2);
    EXPECT_FALSE(t->image.valid());
}

TEST_F(Powerups, AnOwnTornadosEndLeavesThePeersEntriesAlone) {
    auto me = local(500, 400);
    auto caster = remote("caster", 600, 500);
    // Numbered 1 like the peer's first tornado, so an end that cleared entries by number alone
    // would be caught here.
    auto own = playerMgr.createTornado(me, 1, false);
    frames(secondFrames);
    playerMgr.powerup(*caster, "tornado");
    auto peers = tornados.get(1);
    frames(4 * secondFrames + 1);
    EXPECT_FALSE(own->image.valid());
    EXPECT_EQ(tornados.get(1), peers) << "the own tornado 1 ends; the peer's tornado 1 keeps its entry";
    EXPECT_EQ(tornados.size(), 2u);
}

TEST_F(Powerups, PowerupsOfALeftMatchTouchNothingOfTheNext) {
    auto me = local(500, 400);
    auto caster = remote("caster", 600, 500);
    playerMgr.powerup(*caster, "tornado");
    playerMgr.powerup(*caster, "light");
    auto old = tornados.get(1);
    // Leaves both effects pending: the light is due at frame 60 and the tornadoes' removal at
    // frame 300.
    frames(10);
    // The match is left: its layers go. A next match's peer pair is filed before the old timers end.
    playersGroup.removeSelf();
    players.clear();
    playersGroup = platform::newGroup();
    auto next = remote("next", 400, 400);
    playerMgr.powerup(*next, "tornado");
    auto fresh = tornados.get(1);
    ASSERT_NE(old, fresh);
    // Brings the total to 300 frames, when the old pair's removal is due. The fresh pair is 290
    // frames old and must still be alive.
    frames(5 * secondFrames - 10);
    EXPECT_FALSE(old->steering.active());
    EXPECT_EQ(tornados.get(1), fresh) << "the old pair's removal leaves the new entries";
    EXPECT_TRUE(fresh->image.valid());
    EXPECT_EQ(next->health, 100) << "the old match's light strikes no one here";
    EXPECT_TRUE(boltGroups().empty());
}

TEST_F(Powerups, ABoltFrameHasEightThickLinesOrEighteenAndNineBranches) {
    // Set by hand since the bolt is made directly, without the powerup; the bolt's end is expected
    // to move it on to `inGame`.
    currentState = gameStates::lightning;
    auto bolt = playerMgr.createLightning(500, 0, 500, 400);
    int plain = 0, branched = 0, drawn = 0;
    // The cap of 30 keeps a bolt that never ends from hanging the test; the exact life is checked
    // by `drawn`.
    for (int i = 0; i < 30 && bolt->group.valid(); ++i) {
        frames(1);
        // The frame just run may have ended the bolt, leaving no lines to count.
        if (!bolt->group.valid()) break;
        ++drawn;
        const BoltCount c = countLines(*bolt);
        EXPECT_EQ(c.other, 0);
        if (c.thin == 0) {
            EXPECT_EQ(c.thick, 8);
            ++plain;
        } else {
            EXPECT_EQ(c.thick, 18);
            EXPECT_EQ(c.thin, 9);
            ++branched;
        }
        // `lines` has to describe exactly what is drawn, one entry per child of the group.
        ASSERT_EQ(bolt->lines.size(), bolt->group.numChildren());
        EXPECT_EQ(bolt->lines.front().a.x, 500) << "every frame starts at the top";
    }
    EXPECT_EQ(drawn, 22);
    // The kind varies from frame to frame, so both must turn up at least once within the bolt's
    // life.
    EXPECT_GT(plain, 0);
    EXPECT_GT(branched, 0);
    EXPECT_EQ(currentState, gameStates::inGame);
    EXPECT_FALSE(bolt->frame.active());
}

TEST_F(Powerups, BoltsOfOneFrameShareTheirShapeAndAStraightDropHasNoOffset) {
    currentState = gameStates::lightning;
    auto a = playerMgr.createLightning(200, 0, 200, 300);
    auto b = playerMgr.createLightning(200, 0, 200, 300);
    // Starts and ends at the same point, so any sideways offset would show as an x other than 600.
    auto flat = playerMgr.createLightning(600, 0, 600, 0);
    frames(1);
    ASSERT_EQ(a->lines.size(), b->lines.size());
    for (std::size_t i = 0; i < a->lines.size(); ++i) {
        EXPECT_EQ(a->lines[i].a.x, b->lines[i].a.x);
        EXPECT_EQ(a->lines[i].b.y, b->lines[i].b.y);
    }
    for (const auto& l : flat->lines) {
        EXPECT_EQ(l.a.x, 600);
        EXPECT_EQ(l.b.x, 600);
    }

    // The first bolt to end ends every other one with it.
    frames(10);
    auto late = playerMgr.createLightning(800, 0, 800, 300);
    // Frame 22 for the first bolts, the last one they draw; the next frame ends them, when `late`
    // has had just 12.
    frames(11);
    EXPECT_TRUE(late->group.valid());
    frames(1);
    EXPECT_FALSE(a->group.valid());
    EXPECT_FALSE(late->group.valid());
    EXPECT_LT(late->counter, 20) << "ended before its own limit";
}

}  // namespace
