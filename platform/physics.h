#pragma once
// Physics on Box2D: 30 content pixels to the world's unit, one step of 1/60 s per frame, bodies
// never sleep. Positions and velocities are in content pixels (per second); gravity, density and
// forces are in the world's units (units/s², kg/unit², kg*units/s²), so gravity (0, 9.8) pulls at
// 294 px/s² and a force acts on the mass density * area (in units²).
//
// A body sits at its display object's reference point and moves it; shapes are placed around the
// object's centre. Setting the object's position or the body's velocity moves the body directly.
// Contacts are recorded during the step and delivered after it (runtime.h phase 7), so any handler
// may remove bodies and objects. Contacts are reported for every pair the filters let meet,
// sensor-sensor and static-dynamic pairs included. Removing a body raises no "ended" event.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/display.h"

namespace platform {

namespace detail {
struct BodyState;
}

constexpr double pixelsPerUnit = 30.0;

enum class BodyType { dynamicBody, staticBody, kinematicBody };

/// Two bodies meet only when each one's mask holds the other's category (groupIndex as in Box2D).
struct CollisionFilter {
    std::uint16_t categoryBits = 1;
    std::uint16_t maskBits = 0xFFFF;
    std::int16_t groupIndex = 0;
};

/// One shape of a body. Exactly one form is used, in this order: `radius` (a circle),
/// `polygon` (flat x1, y1, x2, y2 ... in px around the object's centre, convex, 3 to 8 corners),
/// `edge` (x1, y1, x2, y2 in px relative to the object's reference point), else a box of the
/// object's size (a line object: an edge along the line).
struct FixtureDef {
    double density = 1.0;
    double friction = 0.3;
    double bounce = 0.0;
    bool isSensor = false;
    std::optional<CollisionFilter> filter;
    std::optional<double> radius;
    std::vector<double> polygon;
    std::vector<double> edge;
};

struct BodyDef {
    BodyType type = BodyType::dynamicBody;
    /// Empty: one default fixture (a box of the object's size).
    std::vector<FixtureDef> fixtures;
    bool fixedRotation = false;
    double gravityScale = 1.0;
    /// Continuous collision for fast bodies.
    bool isBullet = false;
};

enum class CollisionPhase { began, ended };

struct CollisionEvent {
    CollisionPhase phase = CollisionPhase::began;
    /// Global listener: the two objects in the engine's own order (fixture A, fixture B).
    DisplayObject object1, object2;
    /// Body listener: its own object and the other one.
    DisplayObject target, other;
    /// Index (from 1) of the fixture of object1/target and of object2/other.
    int element1 = 1, element2 = 1;
};

class Body {
public:
    Body() = default;
    explicit Body(std::shared_ptr<detail::BodyState> s) : state_(std::move(s)) {}
    /// True until removed (also with its object) or the runtime ends.
    bool valid() const;
    explicit operator bool() const { return valid(); }
    /// The object this body moves.
    DisplayObject object() const;
    BodyType type() const;

    /// Linear velocity in px/s.
    void setLinearVelocity(double vx, double vy);
    double velocityX() const;
    double velocityY() const;
    /// A force applied once at the centre, in world units (it acts during the next step).
    void applyForce(double fx, double fy);
    void setGravityScale(double s);
    double gravityScale() const;
    void setFixedRotation(bool f);
    /// Sensor flag of every fixture.
    void setSensor(bool s);
    bool isSensor() const;
    /// Enables or disables the body in the world (a disabled body meets nothing).
    void setActive(bool a);
    bool isActive() const;

    /// Contact events of this body. Return value unused; listeners may remove the body.
    Listener addCollision(std::function<void(const CollisionEvent&)> fn);
    /// Removes the body from the world; the object stays.
    void removeSelf();

    bool operator==(const Body& o) const { return state_ == o.state_; }
    const std::shared_ptr<detail::BodyState>& state() const { return state_; }

private:
    std::shared_ptr<detail::BodyState> state_;
};

/// Gives `object` a body. Null (and a log line) when the object is removed or already has one.
Body addBody(const DisplayObject& object, const BodyDef& def = {});
/// Removes the object's body, if any.
void removeBody(const DisplayObject& object);

/// World gravity in units/s² (the game uses (0, 9.8)). Default (0, 9.8).
void setGravity(double gx, double gy);
double gravityX();
double gravityY();
/// Stops or resumes stepping the world (bodies keep their state).
void setPhysicsPaused(bool paused);

/// Global contact listener: both objects in the engine's order.
Listener addCollisionListener(std::function<void(const CollisionEvent&)> fn);

}  // namespace platform
