// Power-ups: a peer's light and tornadoes, the tornado record with its steering and 5000 ms life,
// and the lightning bolt, rebuilt on every frame from the frame's time.
#include <cmath>
#include <deque>

#include "fighters/item_bodies.h"
#include "fighters/keep_alive.h"
#include "fighters/player.h"
#include "platform/device.h"
#include "shared/dpad_mgr.h"
#include "shared/geometry.h"
#include "shared/globals.h"

namespace {

constexpr double tornadoLifeMs = 5000;
constexpr double lightDelayMs = 1000;
constexpr double arrivalDistance = 10;

// Tornadoes live until their removal has run (or the runtime that would run it has ended).
KeepAlive<tornado> liveTornadoes([](const tornado& t) { return !t.removal.active(); });

// ---- Lightning ---------------------------------------------------------------------------------

constexpr std::uint8_t boltGrey = 230;
constexpr int boltPasses = 3;
constexpr std::int64_t firstOffset = 40;
constexpr int boltFrameLimit = 20;

struct BoltSegment {
    Vector2D a, b;
    bool branch = false;
};

// The lines of one frame: the main line split three times. Each split moves its midpoint sideways
// by a draw seeded with t * i, and the draw seeded with t alone decides whether every split of the
// frame grows a branch. Both seedings act on the game's one generator, on purpose.
std::vector<BoltSegment> boltSegments(const Vector2D& from, const Vector2D& to, std::uint64_t t) {
    std::deque<BoltSegment> lines{{from, to, false}};
    std::int64_t offset = firstOffset;
    for (int pass = 0; pass < boltPasses; ++pass) {
        const std::size_t n = lines.size();
        for (std::size_t i = 1; i <= n; ++i) {
            const BoltSegment taken = lines.front();
            lines.pop_front();
            const Vector2D side = Vector2D::Perpendicular(Vector2D::Normalize(Vector2D::Sub(taken.b, taken.a)));
            Vector2D mid = Vector2D::Mult(Vector2D::Add(taken.a, taken.b), 0.5);
            platform::seed(t * i);
            mid.add(Vector2D::Mult(side, static_cast<double>(platform::random(-offset, offset))));
            lines.push_back({taken.a, mid, false});
            lines.push_back({mid, taken.b, false});
            platform::seed(t);
            if (platform::random(1, 2) == 1)
                lines.push_back({mid, Vector2D::Add(mid, Vector2D::Mult(Vector2D::Sub(mid, taken.a), 0.7)), true});
        }
        offset /= 2;
    }
    return {lines.begin(), lines.end()};
}

void clearBolt(lightningBolt& bolt) {
    for (boltLine& l : bolt.lines) l.shape.removeSelf();
    bolt.lines.clear();
}

void drawBolt(lightningBolt& bolt, std::uint64_t t) {
    clearBolt(bolt);
    for (const BoltSegment& s : boltSegments(bolt.from, bolt.to, t)) {
        boltLine l;
        l.a = s.a;
        l.b = s.b;
        l.width = s.branch ? 1 : 3;
        l.shape = platform::newLine(bolt.group, s.a.x, s.a.y, s.b.x, s.b.y);
        l.shape.setStrokeColor({boltGrey, boltGrey, boltGrey, static_cast<std::uint8_t>(s.branch ? 127 : 255)});
        l.shape.setStrokeWidth(l.width);
        bolt.lines.push_back(std::move(l));
    }
}

void boltFrame(lightningBolt& bolt, const platform::FrameEvent& e) {
    if (bolt.done || currentState != gameStates::lightning) {
        clearBolt(bolt);
        bolt.group.removeSelf();
        bolt.frame.remove();
        currentState = gameStates::inGame;
        return;
    }
    if (bolt.counter > boltFrameLimit) {
        bolt.counter = 0;
        bolt.done = true;
    } else {
        ++bolt.counter;
    }
    drawBolt(bolt, static_cast<std::uint64_t>(std::llround(std::max(0.0, e.time))));
}

// ---- Tornadoes -----------------------------------------------------------------------------------

platform::BodyDef tornadoBody() {
    platform::BodyDef def = circleBody(70, true, 0);
    def.fixedRotation = true;
    return def;
}

void steer(tornado& t, bool peer, const std::function<void(tornado&, double, double)>& onDestination) {
    // The marker goes with the match scene's layers: a tornado of a left match does nothing.
    if (!t.rndLoc.valid()) return;
    if (!peer && t.reached == 0) {
        const double x = static_cast<double>(std::max<std::int64_t>(100, platform::random(100, static_cast<std::int64_t>(W) - 100)));
        const double y = static_cast<double>(std::max<std::int64_t>(100, platform::random(100, static_cast<std::int64_t>(H) - 100)));
        t.rndLoc.setPosition(x, y);
        t.reached = 1;
        if (onDestination) onDestination(t, x, y);
    }
    if (pointDistance(t.x(), t.y(), t.rndLoc.x(), t.rndLoc.y()) > arrivalDistance) {
        playerMgr.move(t, dpadMgr.getAngle(std::optional<Vector2D>(Vector2D(t.x(), t.y())),
                                           Vector2D(t.rndLoc.x(), t.rndLoc.y())));
    } else {
        if (platform::Body b = t.body()) b.setLinearVelocity(0, 0);
        if (!peer) t.reached = 0;
    }
}

void removeTornado(tornado& t, bool peer) {
    // A tornado whose marker is already gone outlived its match: it clears only an entry that is
    // still its own, never one of a later match's pair. Own tornadoes share the ids 1 and 2 but
    // were never filed, so they leave a peer's entries alone.
    const bool matchLeft = !t.rndLoc.valid();
    t.steering.remove();
    platform::removeBody(t.image);
    t.rndLoc.removeSelf();
    if (peer && t.id) {
        const std::shared_ptr<tornado> filed = tornados.get(*t.id);
        if (filed && (!matchLeft || filed.get() == &t)) tornados.erase(*t.id);
    }
    t.creator = nullptr;
    t.image.removeSelf();
}

}  // namespace

std::shared_ptr<tornado> PlayerMgr::createTornado(const std::shared_ptr<fighter>& creator, std::optional<int> id,
                                                  bool peer, std::function<void(tornado&, double, double)> onDestination) {
    if (!creator || !playersGroup.valid()) return nullptr;
    auto t = std::make_shared<tornado>();
    t->image = platform::newImage(playersGroup, "images/tornado2.png");
    t->image.setPosition(creator->x(), creator->y());
    t->image.setName("tornado");
    t->image.setType("tornado");
    t->rndLoc = platform::newCircle(playersGroup, 100, 100, 10);
    t->rndLoc.setAlpha(0);
    t->creator = creator;
    t->id = id;
    t->reached = 0;
    t->count = 0;
    platform::addBody(t->image, tornadoBody());
    if (peer && id) tornados.set(*id, t);

    std::weak_ptr<tornado> wt = t;
    t->steering = platform::addEnterFrame([wt, peer, onDestination = std::move(onDestination)](const platform::FrameEvent&) {
        if (auto self = wt.lock()) steer(*self, peer, onDestination);
    });
    t->removal = platform::performWithDelay(tornadoLifeMs, [wt, peer](const platform::TimerEvent&) {
        if (auto self = wt.lock()) removeTornado(*self, peer);
    });
    liveTornadoes.keep(t);
    return t;
}

void PlayerMgr::powerup(fighter& caster, const std::string& power, const std::optional<std::string>& /*tornadoId*/) {
    if (power == "light") {
        platform::play(soundLight);
        std::weak_ptr<fighter> wc = caster.weak_from_this();
        // The strike belongs to this match: once its layers are gone it falls on no one.
        platform::performWithDelay(lightDelayMs, [wc, match = playersGroup](const platform::TimerEvent&) {
            if (!match.valid()) return;
            for (const auto& [id, f] : players.snapshot()) {
                const bool isCaster = !wc.owner_before(f) && !f.owner_before(wc);
                if (f && !isCaster) playerMgr.strikeWithLightning(*f);
            }
        });
    } else if (power == "tornado") {
        const std::shared_ptr<fighter> self = caster.shared_from_this();
        for (int id : {1, 2}) {
            createTornado(self, id, true);
            platform::play(soundTornado);
        }
    }
}

std::shared_ptr<tornado> PlayerMgr::tornadoOf(const platform::DisplayObject& image) const {
    if (!image) return nullptr;
    for (const auto& [id, t] : tornados)
        if (t && t->image == image) return t;
    return liveTornadoes.find([&](const tornado& t) { return t.image == image; });
}

void PlayerMgr::updateTornado(tornado* t, std::optional<double> x, std::optional<double> y) {
    if (t && x && y) t->rndLoc.setPosition(*x, *y);
}

void PlayerMgr::strikeWithLightning(fighter& f) {
    createLightning(f.x(), 0, f.x(), f.y());
    currentState = gameStates::lightning;
    f.gettingHit = 1;
    gotHit(f, 1, -f.xScale(), "hit4", 1);
    platform::play(soundHit4);
}

std::shared_ptr<lightningBolt> PlayerMgr::createLightning(double x1, double y1, double x2, double y2,
                                                          const platform::Group& group) {
    auto bolt = std::make_shared<lightningBolt>();
    bolt->group = platform::newGroup(group);
    bolt->group.setName("lightningBolt");
    bolt->from = Vector2D(x1, y1);
    bolt->to = Vector2D(x2, y2);
    bolt->counter = 0;
    bolt->frame = platform::addEnterFrame([bolt](const platform::FrameEvent& e) { boltFrame(*bolt, e); });
    return bolt;
}
