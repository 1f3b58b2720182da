/*
 * Ties Box2D bodies to display objects through a shared state for each body. The node holds that
 * state as a shared owner, while Box2D's user data holds only raw pointers to it. Creating a body
 * copies the node's position and angle into the world, and each step copies the results back.
 * Recorded contacts are queued and handed to listeners in a separate pass, because Box2D locks its
 * world during callbacks and handlers may remove bodies. Handles to a removed body answer with
 * defaults.
 */
#include <algorithm>
#include <cmath>

#include "platform/runtime_impl.h"

namespace platform {

using detail::BodyState;
using detail::Node;

namespace {

constexpr float toWorld(double px) { return static_cast<float>(px / pixelsPerUnit); }

BodyState* stateOf(b2Fixture* f) { return reinterpret_cast<BodyState*>(f->GetUserData().pointer); }

// Element numbers start at 1 and count the fixtures actually created. If the second of three
// definitions is skipped, the third becomes element 2.
int indexOf(BodyState* s, b2Fixture* f) {
    auto it = std::find(s->fixtures.begin(), s->fixtures.end(), f);
    return static_cast<int>(it - s->fixtures.begin()) + 1;
}

// The common guard of the Body methods: null for an empty handle as well as for a body already
// removed, since a handle can outlive its body.
b2Body* liveBody(const std::shared_ptr<BodyState>& s) { return s && !s->gone ? s->body : nullptr; }

/// The shared owner of a body's state, found through its node.
std::shared_ptr<BodyState> sharedState(BodyState* s) { return s && s->node ? s->node->body : nullptr; }

}  // namespace

void detail::ContactRecorder::record(b2Contact* c, CollisionPhase phase) {
    b2Fixture* fa = c->GetFixtureA();
    b2Fixture* fb = c->GetFixtureB();
    BodyState* a = stateOf(fa);
    BodyState* b = stateOf(fb);
    if (!a || !b) return;
    // The queue holds weak references, so a waiting contact does not keep a removed body's state
    // alive. The element numbers are worked out now, while the fixtures still exist.
    pending.push_back(PendingContact{phase, sharedState(a), sharedState(b), indexOf(a, fa), indexOf(b, fb)});
}

void Runtime::Impl::removeBody(BodyState& b) {
    if (b.gone) return;
    // Set before anything is torn down, so a nested call returns at once and the handles already
    // see the body as dead.
    b.gone = true;
    if (b.body && world) {
        contacts.muted = true;  // destroying raises EndContact at once: not an event of the game
        world->DestroyBody(b.body);
        contacts.muted = false;
    }
    b.body = nullptr;
    // DestroyBody has freed the fixtures along with the body, so these pointers must not be kept.
    b.fixtures.clear();
    b.listeners.clear();
    // The node is cleared only if it still refers to this very state.
    if (b.node && b.node->body.get() == &b) {
        Node* n = b.node;
        b.node = nullptr;
        n->body.reset();  // may free `b`: touch nothing after this
    }
}

Body addBody(const DisplayObject& object, const BodyDef& def) {
    auto* c = detail::core();
    if (!c || !object.valid()) return {};
    Node& n = *object.node();
    if (n.body) {
        logLine("platform: object already has a body");
        return {};
    }
    b2BodyDef bd;
    bd.type = def.type == BodyType::staticBody      ? b2_staticBody
              : def.type == BodyType::kinematicBody ? b2_kinematicBody
                                                    : b2_dynamicBody;
    bd.position.Set(toWorld(n.x), toWorld(n.y));
    // Box2D wants radians: a rotation of 90 becomes about 1.571. The step converts back to
    // degrees.
    bd.angle = static_cast<float>(n.rotation * M_PI / 180.0);
    bd.fixedRotation = def.fixedRotation;
    bd.gravityScale = static_cast<float>(def.gravityScale);
    bd.bullet = def.isBullet;
    // A body at rest goes on being simulated and never has to be woken.
    bd.allowSleep = false;
    auto state = std::make_shared<BodyState>();
    state->node = &n;
    // Box2D gets a raw pointer and owns nothing, so the state has to live as long as the body; the
    // node's shared pointer sees to that.
    bd.userData.pointer = reinterpret_cast<uintptr_t>(state.get());
    b2Body* body = c->world->CreateBody(&bd);
    state->body = body;
    // Read back from the body, so that the first step compares against the rounded float Box2D
    // really holds.
    state->syncedPosition = body->GetPosition();

    // Shapes are placed around the object's centre; the body sits at the reference point.
    double ox, oy;
    n.refOffset(ox, oy);
    const double sx = std::abs(n.xScale), sy = std::abs(n.yScale);
    // Offset from the reference point to the centre, in the body's own unrotated frame. With width
    // 40, ox 0 and xScale 2, cx is 40; with ox 20 it is 0. Scales are taken as absolute, so a
    // mirrored object gets the same offset.
    const double cx = (n.width / 2 - ox) * sx, cy = (n.height / 2 - oy) * sy;
    // A definition without fixtures still gets one, built from the default settings.
    std::vector<FixtureDef> fixtures = def.fixtures.empty() ? std::vector<FixtureDef>{FixtureDef{}} : def.fixtures;
    for (const FixtureDef& fd : fixtures) {
        // All three shapes are declared outside the branches because `shape` points at one of them
        // until CreateFixture, which makes its own copy. The first match wins: radius, polygon,
        // edge, then the object's own line or box.
        b2CircleShape circle;
        b2PolygonShape poly;
        b2EdgeShape edge;
        b2Shape* shape = nullptr;
        if (fd.radius) {
            circle.m_radius = toWorld(std::max(0.01, *fd.radius));
            circle.m_p.Set(toWorld(cx), toWorld(cy));
            shape = &circle;
        } else if (fd.polygon.size() >= 6) {
            std::vector<b2Vec2> pts;
            // Coordinates come in x, y pairs around the centre. An odd last number is ignored, and
            // points beyond Box2D's vertex limit are dropped.
            for (std::size_t i = 0; i + 1 < fd.polygon.size() && pts.size() < b2_maxPolygonVertices; i += 2)
                pts.emplace_back(toWorld(cx + fd.polygon[i]), toWorld(cy + fd.polygon[i + 1]));
            // Twice the signed area by the shoelace sum, in world units. Points (0,0), (1,1),
            // (2,2) give 0 and are skipped, since Box2D cannot build a polygon from them. The sign
            // depends only on the winding, so the absolute value is tested.
            double area2 = 0;
            for (std::size_t i = 0; i < pts.size(); ++i) {
                const b2Vec2& p = pts[i];
                const b2Vec2& q = pts[(i + 1) % pts.size()];
                area2 += static_cast<double>(p.x) * q.y - static_cast<double>(q.x) * p.y;
            }
            if (std::abs(area2) < 1e-6) {
                logLine("platform: body polygon has no area; fixture skipped");
                continue;
            }
            poly.Set(pts.data(), static_cast<int32>(pts.size()));
            shape = &poly;
        } else if (fd.edge.size() >= 4) {
            edge.SetTwoSided(b2Vec2(toWorld(fd.edge[0]), toWorld(fd.edge[1])), b2Vec2(toWorld(fd.edge[2]), toWorld(fd.edge[3])));
            shape = &edge;
        } else if (n.kind == ObjectKind::line) {
            edge.SetTwoSided(b2Vec2(toWorld(n.lx1 - ox), toWorld(n.ly1 - oy)), b2Vec2(toWorld(n.lx2 - ox), toWorld(n.ly2 - oy)));
            shape = &edge;
        } else {
            // At least half a pixel each way, so an object with no width or height still gets a
            // box with area.
            const double hw = std::max(0.5, n.width * sx / 2), hh = std::max(0.5, n.height * sy / 2);
            poly.SetAsBox(toWorld(hw), toWorld(hh), b2Vec2(toWorld(cx), toWorld(cy)), 0.0f);
            shape = &poly;
        }
        b2FixtureDef f;
        f.shape = shape;
        f.density = static_cast<float>(fd.density);
        f.friction = static_cast<float>(fd.friction);
        f.restitution = static_cast<float>(fd.bounce);
        f.isSensor = fd.isSensor;
        if (fd.filter) {
            f.filter.categoryBits = fd.filter->categoryBits;
            f.filter.maskBits = fd.filter->maskBits;
            f.filter.groupIndex = fd.filter->groupIndex;
        }
        // Each fixture carries the same state pointer as its body; the contact recorder finds the
        // body through it.
        f.userData.pointer = reinterpret_cast<uintptr_t>(state.get());
        state->fixtures.push_back(body->CreateFixture(&f));
    }
    n.body = state;
    // This list does not own the state: entries are locked before use, and the next unpaused step
    // drops those whose body is gone.
    c->bodies.push_back(state);
    return Body(state);
}

void removeBody(const DisplayObject& object) { object.body().removeSelf(); }

Body DisplayObject::body() const { return valid() && node_->body && !node_->body->gone ? Body(node_->body) : Body(); }

bool Body::valid() const { return liveBody(state_) != nullptr; }
DisplayObject Body::object() const {
    if (!valid() || !state_->node) return {};
    // The node's shared owner sits in its parent's children (or it is a top-level child).
    Node* n = state_->node;
    if (n->parent)
        for (auto& s : n->parent->children)
            if (s.get() == n) return DisplayObject(s);
    return {};
}
BodyType Body::type() const {
    b2Body* b = liveBody(state_);
    if (!b) return BodyType::staticBody;
    return b->GetType() == b2_staticBody ? BodyType::staticBody
           : b->GetType() == b2_kinematicBody ? BodyType::kinematicBody
                                               : BodyType::dynamicBody;
}
void Body::setLinearVelocity(double vx, double vy) {
    b2Body* b = liveBody(state_);
    if (!b) return;
    b->SetLinearVelocity(b2Vec2(toWorld(vx), toWorld(vy)));
    // The float Box2D stored is kept beside the exact doubles, so the getters can tell whether the
    // velocity is still the one set here.
    state_->setVelocityF = b->GetLinearVelocity();
    state_->setVelocityX = vx;
    state_->setVelocityY = vy;
}
double Body::velocityX() const {
    b2Body* b = liveBody(state_);
    if (!b) return 0;
    const float v = b->GetLinearVelocity().x;
    // While the body still has the stored float, the caller's exact number is returned instead of
    // a rounded conversion. Each axis is checked alone, so gravity changing y leaves x exact.
    return v == state_->setVelocityF.x ? state_->setVelocityX : v * pixelsPerUnit;
}
double Body::velocityY() const {
    b2Body* b = liveBody(state_);
    if (!b) return 0;
    const float v = b->GetLinearVelocity().y;
    return v == state_->setVelocityF.y ? state_->setVelocityY : v * pixelsPerUnit;
}
void Body::applyForce(double fx, double fy) {
    // The force is passed on without pixel conversion, unlike velocities.
    if (b2Body* b = liveBody(state_)) b->ApplyForceToCenter(b2Vec2(static_cast<float>(fx), static_cast<float>(fy)), true);
}
void Body::setGravityScale(double s) {
    if (b2Body* b = liveBody(state_)) b->SetGravityScale(static_cast<float>(s));
}
double Body::gravityScale() const {
    b2Body* b = liveBody(state_);
    return b ? b->GetGravityScale() : 0;
}
void Body::setFixedRotation(bool f) {
    if (b2Body* b = liveBody(state_)) b->SetFixedRotation(f);
}
void Body::setSensor(bool s) {
    if (!liveBody(state_)) return;
    for (b2Fixture* f : state_->fixtures) f->SetSensor(s);
}
bool Body::isSensor() const {
    if (!liveBody(state_) || state_->fixtures.empty()) return false;
    // Only the first fixture is asked, so for a body with mixed fixtures this does not speak for
    // the others.
    return state_->fixtures.front()->IsSensor();
}
void Body::setActive(bool a) {
    auto* c = detail::core();
    b2Body* b = liveBody(state_);
    if (!b || !c) return;
    // Disabling a body destroys its contacts, which raises EndContact at once, just as removal
    // does.
    c->contacts.muted = true;
    b->SetEnabled(a);
    c->contacts.muted = false;
}
bool Body::isActive() const {
    b2Body* b = liveBody(state_);
    return b && b->IsEnabled();
}
Listener Body::addCollision(std::function<void(const CollisionEvent&)> fn) {
    return liveBody(state_) && fn ? state_->listeners.add(std::move(fn)) : Listener();
}
void Body::removeSelf() {
    auto* c = detail::core();
    if (!c || !liveBody(state_)) return;
    // Removal clears the listeners and the node's reference, and either may drop the last other
    // owner. This copy keeps the state alive until removeBody returns.
    auto keep = state_;
    c->removeBody(*keep);
}

void setGravity(double gx, double gy) {
    if (auto* c = detail::core()) c->world->SetGravity(b2Vec2(static_cast<float>(gx), static_cast<float>(gy)));
}
double gravityX() {
    auto* c = detail::core();
    return c ? c->world->GetGravity().x : 0;
}
double gravityY() {
    auto* c = detail::core();
    return c ? c->world->GetGravity().y : 0;
}
void setPhysicsPaused(bool paused) {
    if (auto* c = detail::core()) c->physicsPaused = paused;
}

Listener addCollisionListener(std::function<void(const CollisionEvent&)> fn) {
    return detail::addListener(&Runtime::Impl::collision, std::move(fn));
}

void Runtime::Impl::stepPhysics() {
    if (physicsPaused) return;
    // The step length is fixed at one frame, whatever time has really passed, with 8 velocity and
    // 3 position iterations.
    world->Step(static_cast<float>(1.0 / framesPerSecond), 8, 3);
    std::erase_if(bodies, [](const std::weak_ptr<BodyState>& w) { return !liveBody(w.lock()); });
    for (auto& w : bodies) {
        auto s = w.lock();
        if (!s || !s->node) continue;
        // Only what the step changed is taken over, so an unmoved coordinate keeps its exact value.
        const b2Vec2 p = s->body->GetPosition();
        if (p.x != s->syncedPosition.x) s->node->x = p.x * pixelsPerUnit;
        if (p.y != s->syncedPosition.y) s->node->y = p.y * pixelsPerUnit;
        s->syncedPosition = p;
        // With fixed rotation the physics does not turn the body, so the node's own rotation is
        // left alone.
        if (!s->body->IsFixedRotation()) s->node->rotation = s->body->GetAngle() * 180.0 / M_PI;
    }
}

void Runtime::Impl::deliverContacts() {
    // The queue is taken out first, so contacts recorded while handlers run wait for the next call
    // instead of changing the list being walked.
    auto pending = std::move(contacts.pending);
    contacts.pending.clear();
    for (auto& pc : pending) {
        // These locks keep both states alive through all handlers, even if one removes a body.
        auto a = pc.a.lock(), b = pc.b.lock();
        auto stillThere = [&] { return liveBody(a) && liveBody(b); };
        if (!stillThere()) continue;  // removed by an earlier handler
        DisplayObject oa = Body(a).object(), ob = Body(b).object();
        CollisionEvent ev;
        ev.phase = pc.phase;
        ev.object1 = oa;
        ev.object2 = ob;
        // Each body's own listeners, then the global ones; a removal stops the rest.
        auto deliver = [&](auto& listeners, DisplayObject target, DisplayObject other, int e1, int e2) {
            ev.target = target;
            ev.other = other;
            ev.element1 = e1;
            ev.element2 = e2;
            listeners.each([&](auto& fn) { fn(ev); return !stillThere(); });
            return stillThere();
        };
        // In a body's own listeners, element1 belongs to the target, so the second call swaps the
        // pair. If a handler of the first body removes either one, the chain stops there and the
        // global listeners hear nothing.
        deliver(a->listeners, oa, ob, pc.elementA, pc.elementB) && deliver(b->listeners, ob, oa, pc.elementB, pc.elementA) &&
            deliver(collision, {}, {}, pc.elementA, pc.elementB);
    }
}

}  // namespace platform
