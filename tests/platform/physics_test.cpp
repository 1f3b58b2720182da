// Physics: integration, contacts, filters and removal inside handlers.
#include <cmath>
#include <set>

#include "platform/physics.h"
#include "support.h"

using namespace platform;

namespace {
// Makes a definition with a single round fixture. Leaving the filter out passes nullopt on, so the
// fixture carries no filter at all instead of one with zero bits, which would match nothing.
BodyDef circleBody(double radius, BodyType type = BodyType::dynamicBody, bool sensor = false,
                   std::optional<CollisionFilter> filter = std::nullopt) {
    BodyDef d;
    d.type = type;
    FixtureDef f;
    f.radius = radius;
    f.isSensor = sensor;
    f.filter = filter;
    d.fixtures = {f};
    return d;
}

struct Counts {
    int began = 0, ended = 0;
};
// Counts through a reference, so c must stay alive for as long as frames are run. Any phase other
// than began counts as ended. Callers drop the returned handle and still get their counts, so the
// handle need not be kept to stay subscribed.
Listener countContacts(Counts& c) {
    return addCollisionListener([&c](const CollisionEvent& e) { ++(e.phase == CollisionPhase::began ? c.began : c.ended); });
}
}  // namespace

TEST_F(PlatformTest, LaunchedBodyFollowsSemiImplicitEuler) {
    setGravity(0, 9.8);
    const double lx = 100, ly = 600, vx = 300, vy = -600, t = 1.0 / 60;
    auto ball = newCircle({}, lx, ly, 20);
    auto body = addBody(ball, circleBody(20));
    body.setLinearVelocity(vx, vy);
    double worst = 0;
    for (int n = 1; n <= 140; ++n) {
        h->frames(1);
        // Velocity is updated before position, so gravity's share grows with n * n + n, not n * n.
        // At t = 1/60 the factor 0.25 * t equals half of 30 * t * t, which makes 9.8 act as 294
        // pixels per second squared: the first frame adds 0.08 pixels. Leaving out the lone n
        // would be 5.7 pixels off by frame 140, well over the bound of 1.
        const double ex = lx + n * t * vx, ey = ly + n * t * vy + 0.25 * (n * n + n) * t * 9.8;
        worst = std::max(worst, std::hypot(ball.x() - ex, ball.y() - ey));
    }
    EXPECT_LT(worst, 1.0);
}

TEST_F(PlatformTest, ContactsAreReportedForSensorAndStaticPairs) {
    struct Case {
        const char* what;
        BodyType typeA;
        bool sensorA;
        BodyType typeB;
        bool sensorB;
        bool reported;
    } cases[] = {
        {"sensor-sensor", BodyType::dynamicBody, true, BodyType::dynamicBody, true, true},
        {"static sensor-dynamic sensor", BodyType::staticBody, true, BodyType::dynamicBody, true, true},
        {"static-dynamic", BodyType::staticBody, false, BodyType::dynamicBody, false, true},
        {"static sensor-dynamic", BodyType::staticBody, true, BodyType::dynamicBody, false, true},
        {"static-static", BodyType::staticBody, false, BodyType::staticBody, false, false},
    };
    for (const auto& c : cases) {
        // The fixture is rebuilt for each case because the listener below captures this
        // iteration's pair by reference and must not outlive it.
        PlatformTest::TearDown();
        PlatformTest::SetUp();
        setGravity(0, 0);
        // The centres are 40 apart and the radii add up to 60, so the circles overlap from the
        // first step and nothing has to move for a contact.
        auto a = newCircle({}, 500, 400, 30), b = newCircle({}, 540, 400, 30);
        addBody(a, circleBody(30, c.typeA, c.sensorA));
        addBody(b, circleBody(30, c.typeB, c.sensorB));
        std::set<std::size_t> pair;
        // A set makes the check independent of which body is reported as object1. It stays empty
        // when no event arrives, which is what the static-static case expects.
        addCollisionListener([&](const CollisionEvent& e) { pair = {e.object1.id(), e.object2.id()}; });
        h->frames(3);
        EXPECT_EQ(!pair.empty(), c.reported) << c.what;
        if (c.reported) {
            EXPECT_EQ(pair, (std::set<std::size_t>{a.id(), b.id()})) << c.what;
        }
    }
}

TEST_F(PlatformTest, FiltersDecideWhichBodiesMeet) {
    // Each row fits one rule: two bodies meet only if each one's category is in the other's mask.
    // In the first, 572 contains 8 and 679 contains 1, so they meet; in the second, 572 lacks 1,
    // and the full mask on the other side cannot make up for it.
    struct Case {
        CollisionFilter a, b;
        bool meet;
    } cases[] = {
        {{1, 572}, {8, 679}, true},    // local fighter and a remote one
        {{1, 572}, {1, 0xFFFF}, false},  // local fighter and a body without filter
        {{256, 0}, {1, 0xFFFF}, false},  // the aim marker meets nothing
        {{64, 4}, {4, 73}, true},       // landing line and bomb
        {{2, 552}, {2, 552}, false},    // two own bullets
    };
    for (const auto& c : cases) {
        PlatformTest::TearDown();
        PlatformTest::SetUp();
        setGravity(0, 0);
        auto a = newCircle({}, 500, 400, 30), b = newCircle({}, 520, 400, 30);
        // Both are sensors, so overlapping circles are reported without being pushed apart.
        addBody(a, circleBody(30, BodyType::dynamicBody, true, c.a));
        addBody(b, circleBody(30, BodyType::dynamicBody, true, c.b));
        Counts n;
        countContacts(n);
        h->frames(3);
        EXPECT_EQ(n.began > 0, c.meet) << c.a.categoryBits << "/" << c.a.maskBits << " with " << c.b.categoryBits << "/"
                                       << c.b.maskBits;
    }
}

TEST_F(PlatformTest, ContactHandlersRunAfterTheStepAndMayRemoveBodies) {
    // A ball falls onto a static line; its own handler removes the ball; the global one sees nothing
    // more of it, and making a new body inside the handler works (the world is not locked).
    setGravity(0, 9.8);
    auto floor = newLine({}, 0, 500, 1024, 500);
    BodyDef ground;
    ground.type = BodyType::staticBody;
    addBody(floor, ground);
    auto ball = newCircle({}, 512, 400, 10);
    auto body = addBody(ball, circleBody(10));
    Counts global;
    countContacts(global);
    Body made;
    int own = 0;
    // The body's own handler names its partners by role, target being the object it was added for,
    // while the global listener gets object1 and object2. It has to run before the global one for
    // global.began to stay 0.
    body.addCollision([&](const CollisionEvent& e) {
        ++own;
        EXPECT_EQ(e.target, ball);
        EXPECT_EQ(e.other, floor);
        made = addBody(newCircle({}, 100, 100, 5), circleBody(5, BodyType::staticBody));
        ball.removeSelf();
    });
    // The ball has 90 pixels to fall before it touches the line, about 47 frames from rest, so 120
    // frames leave ample room.
    ASSERT_TRUE(h->runUntil([&] { return own > 0; }, 120));
    EXPECT_TRUE(made.valid());
    // Removing the display object takes its body along, and handles kept elsewhere turn invalid.
    EXPECT_FALSE(body.valid());
    h->frames(30);
    EXPECT_EQ(own, 1);
    EXPECT_EQ(global.began, 0);
    EXPECT_EQ(global.ended, 0);  // removal raises no "ended"
}

TEST_F(PlatformTest, GlobalHandlerRemovingOneBodyStopsLaterEventsAboutIt) {
    setGravity(0, 0);
    auto hub = newCircle({}, 500, 400, 30);
    addBody(hub, circleBody(30, BodyType::dynamicBody, true));
    // Both circles lie 30 from the hub, within the summed radii of 40, but 60 from each other. The
    // first step therefore finds exactly two pairs, both naming the hub.
    auto a = newCircle({}, 530, 400, 10), b = newCircle({}, 470, 400, 10);
    addBody(a, circleBody(10, BodyType::dynamicBody, true));
    addBody(b, circleBody(10, BodyType::dynamicBody, true));
    int calls = 0;
    addCollisionListener([&](const CollisionEvent& e) {
        ++calls;
        // The hub may be on either side of the pair, so both are compared.
        if (e.object1 == hub || e.object2 == hub) hub.removeSelf();
    });
    h->frames(3);
    EXPECT_EQ(calls, 1);  // the second pair named a removed body
}

TEST_F(PlatformTest, SettingPositionOrVelocityMovesTheBody) {
    setGravity(0, 0);
    auto o = newRect({}, 0, 0, 40, 40);
    auto body = addBody(o);
    o.setPosition(300.1, 200.3);
    h->frames(5);
    // The engine keeps floats; what it did not change reads back exactly.
    EXPECT_DOUBLE_EQ(o.x(), 300.1);
    EXPECT_DOUBLE_EQ(o.y(), 200.3);
    body.setLinearVelocity(120.7, 0);
    h->frames(60);
    // One second at 120.7 pixels takes x from 300.1 to 420.8. The engine computed this value in
    // floats, hence the tolerance, while y was never moved and must still match exactly.
    EXPECT_NEAR(o.x(), 420.8, 0.01);
    EXPECT_DOUBLE_EQ(o.y(), 200.3);
    EXPECT_DOUBLE_EQ(body.velocityX(), 120.7);
    // Ended when they part.
    auto s = newCircle({}, 600, 200, 10);
    addBody(s, circleBody(10, BodyType::staticBody, true));
    Counts n;
    countContacts(n);
    // Two more seconds carry the box about 241 pixels, to x = 662, clear of the sensor spanning
    // 590 to 610, so one began and one ended are due.
    h->frames(120);
    EXPECT_EQ(n.began, 1);
    EXPECT_EQ(n.ended, 1);
}

TEST_F(PlatformTest, EngineOrderPutsBoxesAndLinesBeforeCircles) {
    // The match's contact handler relies on this order (a bullet or landing line first).
    setGravity(0, 0);
    // Both creation orders are tried, as an engine that sorted pairs by age would pass with only
    // one of them.
    for (bool circleFirst : {true, false}) {
        PlatformTest::TearDown();
        PlatformTest::SetUp();
        DisplayObject circle, box;
        auto makeCircle = [&] {
            circle = newCircle({}, 500, 400, 70);
            // The circle is a sensor, so the box lying inside it is not pushed out.
            addBody(circle, circleBody(70, BodyType::dynamicBody, true));
        };
        auto makeBox = [&] {
            box = newRect({}, 480, 380, 40, 20);
            addBody(box);
        };
        if (circleFirst) {
            makeCircle();
            makeBox();
        } else {
            makeBox();
            makeCircle();
        }
        DisplayObject first;
        addCollisionListener([&](const CollisionEvent& e) { first = e.object1; });
        h->frames(2);
        EXPECT_EQ(first, box) << (circleFirst ? "circle made first" : "box made first");
    }
}
