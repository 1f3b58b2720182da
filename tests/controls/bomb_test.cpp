// The bomb aim: the dots, the release, the throw on frame 3 of "bombthrow", the flight along the
// dots onto the landing line, and the ways an aim ends without a launch.
#include <algorithm>
#include <cmath>
#include <functional>

#include "fixture.h"
#include "shared/geometry.h"

namespace {

double dist(const Vector2D& a, const Vector2D& b) { return pointDistance(a.x, a.y, b.x, b.y); }

Vector2D dot(int n) {
    const platform::DisplayObject c = trajectoryDots.child(static_cast<std::size_t>(n - 1));
    return {c.x(), c.y()};
}

class BombTest : public ControlsTest {
protected:
    // Online (bombs are an online item), the local fighter alone with a bomb in hand.
    void armWithBomb(double x = 300, double y = 500) {
        startMatch(false, 0, x, y);
        player->weapon = "bomb";
        player->bullets = 1;
        player->playSequence("bombstand");
        frames(1);
    }
    std::shared_ptr<bomb> onlyBomb() const { return bombs.size() == 1 ? bombs.begin()->second : nullptr; }
    void expectAimGone() {
        EXPECT_FALSE(bombPressed.has_value());
        EXPECT_FALSE(dummyCircle.valid());
        EXPECT_FALSE(trajectoryDots.valid());
    }
};

struct AimCase {
    const char* name;
    double padDx, padDy;  // pad held this way while aiming (0, 0: not touched)
};

class BombFlight : public BombTest, public ::testing::WithParamInterface<AimCase> {};

// The launch point, velocity and landing point travel in CreateBomb; the bomb's body must then pass
// through every predicted point, frame by frame, and meet its line at the 140th dot drawn.
TEST_P(BombFlight, followsTheDotsOntoItsLandingLine) {
    const AimCase c = GetParam();
    armWithBomb();
    pressB();
    ASSERT_EQ(bombPressed, std::optional<bool>(true));
    EXPECT_DOUBLE_EQ(dummyCircle.x(), W / 2);
    EXPECT_DOUBLE_EQ(dummyCircle.y(), 0);
    if (c.padDx != 0 || c.padDy != 0) {
        for (int i = 0; i < 20; ++i) holdPad(c.padDx, c.padDy);
        EXPECT_NE(dummyCircle.x(), W / 2) << "the pad steers the marker while aiming";
        releasePad();
    }
    frames(2);
    EXPECT_DOUBLE_EQ(player->x(), 300) << "the fighter itself stays";
    ASSERT_TRUE(trajectoryDots.valid());
    ASSERT_EQ(trajectoryDots.numChildren(), 140u);
    const Vector2D launch(player->x() + 70, player->y() - 70);
    const Vector2D velocity(dummyCircle.x() - launch.x, dummyCircle.y() - launch.y);
    for (int n : {1, 70, 140}) EXPECT_LT(dist(dot(n), trajectoryPoint(launch, velocity, n)), 1e-9);
    const Vector2D lastDot = dot(140);
    ASSERT_TRUE(trajectoryPosition);
    EXPECT_LT(dist(*trajectoryPosition, lastDot), 1e-9);

    releaseB();
    EXPECT_EQ(player->gettingHit, 1) << "busy from the release to the launch";
    EXPECT_FALSE(player->weapon);
    ASSERT_TRUE(untilSequence(*player, "bombthrow", 2));
    EXPECT_FALSE(trajectoryDots.valid()) << "the dots go when the throw starts";
    EXPECT_TRUE(bombs.empty());
    // "bombthrow" shows each of its 4 frames for 200 ms: frame 3 comes 400 ms after the start.
    const auto thrown = platform::frameCount();
    ASSERT_TRUE(harness->runUntil([&] { return !bombs.empty(); }, 60));
    EXPECT_NEAR(static_cast<double>(platform::frameCount() - thrown), 24, 1) << "the bomb leaves on frame 3";
    EXPECT_EQ(player->sequence(), "stand");
    EXPECT_EQ(player->gettingHit, 0);
    EXPECT_FALSE(dummyCircle.valid());

    const auto sent = recorder->ofAction("CreateBomb");
    ASSERT_EQ(sent.size(), 1u);
    const Vector2D l(sent[0]["posX"], sent[0]["posY"]), v(sent[0]["posX2"], sent[0]["posY2"]);
    const Vector2D land(sent[0]["posX3"], sent[0]["posY3"]);
    EXPECT_LT(dist(l, launch), 1e-9);
    EXPECT_LT(dist(land, lastDot), 1e-9) << "the line lies at the 140th dot the aim showed";
    EXPECT_EQ(sent[0]["id"], onlyBomb()->id);
    EXPECT_EQ(onlyBomb()->by, "me");

    const std::shared_ptr<bomb> b = onlyBomb();
    double worst = 0;
    int n = 0;
    while (!b->exploded && n < 200) {
        frames(1);
        ++n;
        if (!b->exploded) worst = std::max(worst, dist(Vector2D(b->image.x(), b->image.y()), trajectoryPoint(l, v, n)));
    }
    ASSERT_TRUE(b->exploded) << "the bomb reaches its line";
    EXPECT_FALSE(b->surface.valid()) << "the line goes with it";
    EXPECT_LT(worst, 0.05) << "the body flies along the prediction";
    EXPECT_GT(n, 120);
    EXPECT_LE(n, 140);
    // Where the contact began the bomb's circle (radius 20) reaches the 20 px line around the dot;
    // the engine finds a contact before its step's move, so the body may be one frame further on.
    const Vector2D hit(*explosionX, *explosionY);
    const double nearestX = std::clamp(hit.x, land.x - 10, land.x + 10);
    EXPECT_LT(dist(hit, Vector2D(nearestX, land.y)), 20 + 5) << "it meets the line at the dot";
}

INSTANTIATE_TEST_SUITE_P(Aims, BombFlight,
                         ::testing::Values(AimCase{"unsteered", 0, 0}, AimCase{"steeredRight", 60, 0},
                                           AimCase{"steeredUpLeft", -40, -40}),
                         [](const auto& info) { return std::string(info.param.name); });

// However long the pad steers it, the marker stays on the screen and where its bomb would land:
// the last dot (the landing line) stays on the screen, and so does the explosion.
TEST_F(BombTest, theAimIsBoundedToALandingOnTheScreen) {
    struct Case {
        const char* name;
        double x, y, padDx, padDy;
    };
    const Case cases[] = {{"up", 300, 500, 0, -60},     {"down", 300, 500, 0, 60},
                          {"right", 300, 500, 60, 0},   {"left", 800, 200, -60, 0},
                          {"down left", 800, 600, -40, 40}};
    const auto onScreen = [](double x, double y) { return x >= 0 && x <= W && y >= 0 && y <= H; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        armWithBomb(c.x, c.y);
        pressB();
        holdPad(c.padDx, c.padDy);
        frames(600);  // ten seconds of steering
        ASSERT_TRUE(dummyCircle.valid());
        EXPECT_TRUE(onScreen(dummyCircle.x(), dummyCircle.y())) << dummyCircle.x() << ", " << dummyCircle.y();
        ASSERT_TRUE(trajectoryPosition);
        EXPECT_TRUE(onScreen(trajectoryPosition->x, trajectoryPosition->y))
            << trajectoryPosition->x << ", " << trajectoryPosition->y;
        releaseB();
        releasePad();
        ASSERT_TRUE(harness->runUntil([&] { return !bombs.empty(); }, 60));
        // The marker moved on while B was let go: the launch holds it again.
        const auto sent = recorder->ofAction("CreateBomb");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_TRUE(onScreen(sent[0]["posX3"], sent[0]["posY3"])) << sent[0].dump();
        const std::shared_ptr<bomb> b = onlyBomb();
        ASSERT_TRUE(harness->runUntil([&] { return b->exploded; }, 200));
        // The bomb's body (radius 20) meets the 20 px line a little before its centre reaches it.
        EXPECT_LT(std::abs(*explosionX - std::clamp(*explosionX, 0.0, W)) + std::abs(*explosionY - std::clamp(*explosionY, 0.0, H)), 30)
            << *explosionX << ", " << *explosionY;
        leave();
    }
}

// Every way an aim or a throw ends without a launch leaves no marker, no dots and no aim behind,
// and nothing of it carries into the next match.
TEST_F(BombTest, anAimThatEndsWithoutALaunchLeavesNothingBehind) {
    struct Case {
        const char* name;
        std::function<void(BombTest&)> act;
    };
    const Case cases[] = {
        {"knock-down while aiming",
         [](BombTest& t) {
             playerMgr.gotHit(*player, 1, 1, "hit4", 1);
             t.frames(1);
         }},
        {"knock-down before frame 3 of the throw",
         [](BombTest& t) {
             t.releaseB();
             ASSERT_EQ(player->sequence(), "bombthrow");
             ASSERT_LT(player->frame(), 3);
             playerMgr.gotHit(*player, 1, 1, "hit4", 1);
             t.frames(1);
         }},
        {"leaving while aiming", [](BombTest& t) { t.leave(); }},
        {"leaving with the throw pending",
         [](BombTest& t) {
             t.releaseB();
             t.leave();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        armWithBomb();
        pressB();
        frames(2);
        ASSERT_TRUE(dummyCircle.valid());
        ASSERT_TRUE(trajectoryDots.valid());
        c.act(*this);
        expectAimGone();
        releaseB();
        frames(90);
        EXPECT_TRUE(bombs.empty()) << "no bomb leaves";
        leave();
        armWithBomb();
        EXPECT_FALSE(bombPressed.has_value()) << "the next match starts without an aim";
        leave();
    }
}

TEST_F(BombTest, aKnockedDownAimerGetsThePadBackForItself) {
    armWithBomb();
    pressB();
    holdPad(60, 0);
    releasePad();
    playerMgr.gotHit(*player, 1, 1, "hit4", 1);
    frames(1);
    expectAimGone();
    ASSERT_TRUE(harness->runUntil([&] { return player->gettingHit == 0; }, 300));
    const double x0 = player->x();
    holdPad(60, 0);
    frames(5);
    EXPECT_GT(player->x(), x0 + 10) << "the pad walks the fighter again";
}

// Aiming while walking: the fighter stops where it is and the pad steers only the marker; a new
// touch of the pad starts the aiming fighter's sequence over without making it walk.
TEST_F(BombTest, anAimStartedWhileWalkingStopsTheFighter) {
    armWithBomb(300, 500);
    holdPad(60, 0);
    frames(3);
    ASSERT_EQ(player->sequence(), "bombwalk");
    pressB();
    ASSERT_EQ(bombPressed, std::optional<bool>(true));
    const double x0 = player->x();
    for (int i = 0; i < 20; ++i) holdPad(60, 0);
    EXPECT_NEAR(player->x(), x0, 1e-6) << "the fighter stands while the marker moves";
    EXPECT_GT(dummyCircle.x(), W / 2);
    releasePad();
    frames(20);
    EXPECT_NEAR(player->x(), x0, 1e-6);
    EXPECT_EQ(player->sequence(), "bombstand");
    ASSERT_TRUE(harness->runUntil([&] { return player->frame() > 1; }, 60));
    holdPad(60, 0);
    EXPECT_EQ(player->sequence(), "bombstand") << "no walk while aiming";
    EXPECT_EQ(player->frame(), 1) << "started over";
    EXPECT_NEAR(player->x(), x0, 1e-6);
}

TEST_F(BombTest, aLaunchNearTheScreensEdgeMakesNoBombAndFreesTheThrower) {
    // Facing left at x 100 the launch point is at x 30, within 44 px of the left edge.
    armWithBomb(100, 500);
    player->sprite.setXScale(1);
    pressB();
    frames(2);
    releaseB();
    ASSERT_TRUE(harness->runUntil([&] { return player->sequence() != "bombthrow" && player->frame() > 0; }, 80));
    EXPECT_TRUE(bombs.empty());
    EXPECT_TRUE(recorder->ofAction("CreateBomb").empty());
    expectAimGone();
    EXPECT_EQ(player->sequence(), "stand");
    EXPECT_EQ(player->gettingHit, 0);
    EXPECT_FALSE(player->weapon) << "the throw is lost with its bomb";
}

// Two bombs in the air at once: each meets its own line and goes off once, at its own point, with
// an explosion sprite of its own.
TEST_F(BombTest, bombsInFlightTogetherEachExplodeOnceAtTheirOwnPoint) {
    armWithBomb();
    tapB();  // aim and release at once: no dots were drawn for this aim
    ASSERT_TRUE(harness->runUntil([&] { return bombs.size() == 1; }, 60));
    player->weapon = "bomb";
    player->playSequence("bombstand");
    frames(1);
    pressB();
    for (int i = 0; i < 30; ++i) holdPad(60, 0);
    releasePad();
    releaseB();
    ASSERT_TRUE(harness->runUntil([&] { return bombs.size() == 2; }, 60));
    const auto sent = recorder->ofAction("CreateBomb");
    ASSERT_EQ(sent.size(), 2u);
    std::vector<std::shared_ptr<bomb>> inAir;
    for (const auto& m : sent) inAir.push_back(*bombs.find(m["id"]));
    ASSERT_FALSE(inAir[0]->exploded) << "the first is still in flight";

    std::vector<std::optional<Vector2D>> wentOff(2);
    for (int f = 0; f < 300 && !(wentOff[0] && wentOff[1]); ++f) {
        frames(1);
        for (std::size_t i = 0; i < 2; ++i) {
            if (wentOff[i] || !inAir[i]->exploded) continue;
            wentOff[i] = Vector2D(*explosionX, *explosionY);
            frames(1);  // shown by the next per-frame update
            EXPECT_NEAR(inAir[i]->explosion.x(), wentOff[i]->x, 1e-6) << "bomb " << i;
            EXPECT_NEAR(inAir[i]->explosion.y(), wentOff[i]->y - 30, 1e-6) << "bomb " << i;
            EXPECT_EQ(inAir[i]->explosion.alpha(), 1) << "bomb " << i;
        }
    }
    for (std::size_t i = 0; i < 2; ++i) {
        ASSERT_TRUE(wentOff[i]) << "bomb " << i;
        const Vector2D land(sent[i]["posX3"], sent[i]["posY3"]);
        EXPECT_LT(dist(*wentOff[i], land), 35) << "bomb " << i << " goes off at its own line";
        EXPECT_FALSE(inAir[i]->surface.valid());
    }
    EXPECT_GT(dist(*wentOff[0], *wentOff[1]), 40) << "two points";
    EXPECT_EQ(plays(soundExplosion), 2) << "once each";
    frames(90);
    EXPECT_FALSE(inAir[0]->explosion.valid());
    EXPECT_FALSE(inAir[1]->explosion.valid());
}

// A and B held together while aiming drop the bomb: the aim's objects go and the bomb lies again.
TEST_F(BombTest, holdingAAndBWhileAimingDropsTheBombAndEndsTheAim) {
    armWithBomb();
    pressB();
    frames(2);
    ASSERT_TRUE(trajectoryDots.valid());
    pressA();
    frames(1);
    expectAimGone();
    EXPECT_FALSE(player->weapon);
    frames(80);
    ASSERT_EQ(weapons.size(), 1u);
    EXPECT_EQ(weapons.begin()->second->name, "bomb");
    EXPECT_EQ(weapons.begin()->second->bullets, 1);
    EXPECT_TRUE(bombs.empty());
}

}  // namespace
