// Angles, velocities, the vector type and the direction pad.
#include <cmath>
#include <numbers>

#include "fixture.h"
#include "shared/dpad_mgr.h"
#include "shared/geometry.h"
#include "shared/vector2d.h"

namespace {

// The screen's y axis points down, so a target above the start (dy of -10) is at 90 and one below
// it at 270. Due right is 360, not 0, and two equal points also give 360.
TEST(Geometry, PointAngleFollowsTheScreenConvention) {
    struct Case {
        double dx, dy, angle;
    } cases[] = {
        {10, 0, 360}, {0, 0, 360}, {0, -10, 90}, {-10, 0, 180}, {0, 10, 270},
        {10, -10, 45}, {-10, -10, 135}, {-10, 10, 225}, {10, 10, 315},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(pointAngle(100, 100, 100 + c.dx, 100 + c.dy), c.angle, 1e-9) << c.dx << "," << c.dy;
}

// Walks round the circle in tenths of a degree. Since 0 never comes out, callers can give it a
// meaning of its own, as move does when it stops on 0.
TEST(Geometry, PointAngleIsNeverZeroOrNegative) {
    for (int i = 0; i < 3600; ++i) {
        double a = i * std::numbers::pi / 1800;
        double angle = pointAngle(0, 0, std::cos(a), std::sin(a));
        EXPECT_GT(angle, 0);
        EXPECT_LE(angle, 360);
    }
    // A negative zero counts as due right too, although atan2 tells the two zeros apart by sign.
    EXPECT_EQ(pointAngle(0, 0, 5, -0.0), 360);
}

// The y part is negated on the way back: 90 at speed 200 becomes (0, -200), which is up on screen.
TEST(Geometry, ForcesByAngleUndoesPointAngle) {
    struct Case {
        double angle, x, y;
    } cases[] = {{90, 0, -200}, {180, -200, 0}, {360, 200, 0}, {270, 0, 200}};
    for (const auto& c : cases) {
        Vector2D v = forcesByAngle(200, c.angle);
        EXPECT_NEAR(v.x, c.x, 1e-9) << c.angle;
        EXPECT_NEAR(v.y, c.y, 1e-9) << c.angle;
    }
    // From A toward B at length 50.
    Vector2D v = forcesByAngle(50, pointAngle(10, 20, 40, 60));
    // The offset from (10, 20) to (40, 60) is (30, 40), whose length is exactly 50, so the
    // velocity must equal the offset.
    EXPECT_NEAR(v.x, 30, 1e-9);
    EXPECT_NEAR(v.y, 40, 1e-9);
}

TEST(Geometry, DistanceAndCircle) {
    EXPECT_DOUBLE_EQ(pointDistance(0, 0, 3, 4), 5);
    EXPECT_TRUE(pointInCircle(3, 4, 0, 0, 5));  // on the circle is inside
    EXPECT_FALSE(pointInCircle(3, 4.001, 0, 0, 5));
}

TEST(Vector, ClassLevelOperationsMakeNewVectors) {
    Vector2D a(3, 4), b(1, 2);
    EXPECT_TRUE(Vector2D::Sub(a, b).equals({2, 2}));
    EXPECT_TRUE(Vector2D::Add(a, b).equals({4, 6}));
    EXPECT_TRUE(Vector2D::Mult(a, 2).equals({6, 8}));
    EXPECT_TRUE(Vector2D::Div(a, 2).equals({1.5, 2}));
    EXPECT_TRUE(Vector2D::Perpendicular({1, 0}).equals({0, -1}));
    Vector2D n = Vector2D::Normalize(a);
    EXPECT_NEAR(n.x, 0.6, 1e-12);
    EXPECT_NEAR(n.y, 0.8, 1e-12);
    // A zero vector has no direction; it stays zero where a plain division by its length would
    // give NaN.
    EXPECT_TRUE(Vector2D::Normalize({0, 0}).equals({0, 0}));
    EXPECT_TRUE(a.equals({3, 4}));  // arguments untouched
    EXPECT_DOUBLE_EQ(a.magnitude(), 5);
}

TEST(Vector, InPlaceOperations) {
    Vector2D v(1, 0);
    v.rotate(0);
    EXPECT_TRUE(v.equals({1, 0}));
    v.rotate(std::numbers::pi / 2);  // clockwise on a y-down screen: right becomes down
    EXPECT_NEAR(v.x, 0, 1e-12);
    EXPECT_NEAR(v.y, 1, 1e-12);

    // Step by step: (2, 3), (3, 4), (6, 8), (4, 6) and back to (2, 3). The dot product is then 2 *
    // 1 + 3 * 2 = 8.
    Vector2D w(2, 3);
    w.add({1, 1});
    w.mult(2);
    w.sub({2, 2});
    w.div(2);
    EXPECT_TRUE(w.equals({2, 3}));
    EXPECT_DOUBLE_EQ(w.dot({1, 2}), 8);
    Vector2D z;
    z.normalize();
    EXPECT_TRUE(z.equals({0, 0}));
    Vector2D c = w.copy();
    c.x = 9;
    EXPECT_EQ(w.x, 2);
    EXPECT_EQ(c.y, 3);
    // Maps (x, y) to (y, -x), the same turn as the class-level version.
    EXPECT_TRUE(w.perpendicular().equals({3, -2}));
}

TEST(Dpad, DeadZoneAndMissingPad) {
    EXPECT_FALSE(dpadMgr.getAngle(std::optional<Vector2D>(), {500, 500}));
    EXPECT_FALSE(dpadMgr.getAngle(static_cast<const directionPad*>(nullptr), {500, 500}));
    EXPECT_FALSE(dpadMgr.getAngle(Vector2D(100, 100), {110, 100}));  // exactly 10: inside
    // The dead zone has a radius of 10 with its rim included, so 10.01 is the first distance here
    // that yields an angle.
    auto a = dpadMgr.getAngle(Vector2D(100, 100), {110.01, 100});
    ASSERT_TRUE(a);
    EXPECT_DOUBLE_EQ(*a, 360);
    // The angle depends on the direction only, not on the distance.
    EXPECT_DOUBLE_EQ(*dpadMgr.getAngle(Vector2D(100, 100), {100, 0}), 90);
    EXPECT_DOUBLE_EQ(*dpadMgr.getAngle(Vector2D(100, 100), {100, 88}), 90);
}

using DpadOnScreen = MatchTest;

// The pad is 160 wide, so its centre is kept at least 80 from every edge: 10 becomes 80, 2000
// becomes 944 and 700 becomes 688. A place that already fits, such as (150, 618), is unchanged.
TEST_F(DpadOnScreen, PadIsPlacedWhollyOnScreenAndHidden) {
    struct Case {
        double x, y, px, py;
    } cases[] = {{10, 700, 80, 688}, {150, 618, 150, 618}, {2000, -5, 944, 80}};
    for (const auto& c : cases) {
        auto pad = dpadMgr.create(c.x, c.y);
        EXPECT_EQ(pad->x(), c.px);
        EXPECT_EQ(pad->y(), c.py);
        ASSERT_TRUE(pad->image) << "images/dpad.png";
        EXPECT_EQ(pad->image.x(), c.px);
        EXPECT_FALSE(pad->image.isVisible());
        EXPECT_DOUBLE_EQ(pad->image.alpha(), 0.4);
        EXPECT_EQ(pad->image.width(), 160);
        dpadMgr.destroy(pad);
        EXPECT_FALSE(pad->image);
    }
    dpadMgr.destroy(nullptr);
}

}  // namespace
