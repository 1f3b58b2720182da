// Items on the arena, weapons flying out of hands, bullets, bombs with their landing lines and
// explosion sprites, a peer's death, and the two queries of the match scene.
//
// Objects said to be made "at" a point are centred on it: a returning weapon then lies exactly where
// its flying image stopped, and a bomb's body starts on its predicted path.
#include <algorithm>
#include <cmath>

#include "fighters/item_bodies.h"
#include "fighters/keep_alive.h"
#include "fighters/player.h"
#include "net/sck.h"
#include "platform/device.h"
#include "shared/explosion.h"
#include "shared/geometry.h"
#include "shared/globals.h"

namespace {

// How far past the content area a projectile's box may go before it counts as gone for good.
constexpr double offScreenMargin = 100;

const std::vector<std::string>& kindList() { return botMode ? objects2 : objects; }

// The 1-based place of a kind in the current mode's kind list, absent when it is not there.
std::optional<int> kindIndexOf(const std::string& kind) {
    const auto& list = kindList();
    auto it = std::find(list.begin(), list.end(), kind);
    if (it == list.end()) return std::nullopt;
    return static_cast<int>(it - list.begin()) + 1;
}

std::optional<int> defaultUses(const std::string& kind) {
    if (kind == "pistol") return 6;
    if (kind == "gun") return 12;
    if (kind == "stick") return 6;
    if (kind == "bomb") return 1;
    return std::nullopt;
}

platform::DisplayObject imageCentredAt(const platform::Group& parent, const std::string& file, double x, double y) {
    platform::DisplayObject img = platform::newImage(parent, file);
    img.setPosition(x, y);
    return img;
}

// Nothing takes these objects out when they touch nothing; once wholly past the content area
// (for bombs: past its sides or its bottom, since one thrown high comes back down) they go.
enum class Exit { anySide, sidesOrBottom };

bool pastArena(const platform::DisplayObject& o, Exit exit) {
    const platform::Bounds b = o.contentBounds();
    const bool sides = b.xMax < -offScreenMargin || b.xMin > W + offScreenMargin;
    const bool bottom = b.yMin > H + offScreenMargin;
    const bool top = b.yMax < -offScreenMargin;
    return sides || bottom || (exit == Exit::anySide && top);
}

// Watches a projectile every frame; when it has left the arena, `gone` removes it. The watch ends
// by itself once the object has been removed by anything.
void removeWhenPastArena(const platform::DisplayObject& o, Exit exit, std::function<void()> gone) {
    auto watch = std::make_shared<platform::Listener>();
    *watch = platform::addEnterFrame([o, exit, gone = std::move(gone), watch](const platform::FrameEvent&) {
        if (!o.valid()) {
            watch->remove();
        } else if (pastArena(o, exit)) {
            watch->remove();
            gone();
        }
    });
}

platform::DisplayObject makeBullet(double x, double y, double xScale, double bounce,
                                   std::optional<collisionFilter> filter) {
    platform::DisplayObject b = platform::newImage(platform::Group{}, "images/bullet.png");
    b.setName("bullet");
    b.setType("bullet");
    const bool right = xScale < 0;
    b.setPosition(right ? x + 130 : x - 130, y + 5);
    if (!right) b.setXScale(-1);
    platform::FixtureDef fix;
    fix.density = 1;
    fix.friction = 0.3;
    fix.bounce = bounce;
    fix.filter = filter;
    platform::BodyDef def;
    def.fixtures = {fix};
    def.gravityScale = 0;
    if (platform::Body body = platform::addBody(b, def)) body.applyForce(right ? 800 : -800, 0);
    removeWhenPastArena(b, Exit::anySide, [b]() mutable { b.removeSelf(); });
    platform::play(soundPistolFire);
    return b;
}

// Weapons in flight: each flight's record lives until its image is gone.
KeepAlive<droppedWeapon> inFlight([](const droppedWeapon& d) { return !d.image.valid(); });

}  // namespace

std::shared_ptr<pickup> PlayerMgr::createWeapon(double x, double y, const std::optional<std::string>& id,
                                                std::optional<int> kindIndex, std::optional<int> bullets) {
    // No arena (the match was left): a late drop or message makes nothing.
    if (!weaponsGroup.valid()) return nullptr;
    const auto& list = kindList();
    // Drawn only when not given: every draw moves the one generator on.
    const int index = kindIndex ? *kindIndex : static_cast<int>(platform::random(1, static_cast<std::int64_t>(list.size())));
    if (index < 1 || static_cast<std::size_t>(index) > list.size()) {
        platform::logLine("createWeapon: no item kind " + std::to_string(index));
        return nullptr;
    }
    const std::string& kind = list[static_cast<std::size_t>(index) - 1];

    auto p = std::make_shared<pickup>();
    p->name = kind;
    p->image = imageCentredAt(weaponsGroup, "images/" + kind + ".png", x, y);
    p->image.setName(kind);
    p->image.setType("weapon");
    if (kind == "light") p->image.setScale(1, 2);
    if (kind == "tornado") p->image.setScale(2, 3);
    platform::FixtureDef fix;
    fix.bounce = 0;
    fix.isSensor = true;
    fix.filter = weaponsCollisionFilter;
    platform::BodyDef def;
    def.type = platform::BodyType::staticBody;
    def.fixtures = {fix};
    platform::addBody(p->image, def);

    if (id) {
        p->id = *id;
        weapons.set(p->id, p);
    } else {
        p->id = freshId();
        weapons.set(p->id, p);
        if (!botMode) Sck.sendCreateWeapon(x, y, p->id, index);
    }
    if (defaultUses(kind)) p->bullets = bullets ? bullets : defaultUses(kind);

    const double shadowY = p->image.y() + (kind == "light" || kind == "tornado" ? 30 : 0);
    p->shadow = platform::newRoundedRect(weaponsGroup, 0, 0, 80, 50, 25);
    p->shadow.setFillColor({0, 0, 0, 255});
    p->shadow.setAlpha(0.25);
    p->shadow.setPosition(p->image.x(), shadowY);
    p->image.toFront();
    return p;
}

void PlayerMgr::deleteWeapon(const std::string& id) {
    std::shared_ptr<pickup> p = weapons.get(id);
    if (!p) return;
    p->shadow.removeSelf();
    p->image.removeSelf();
    weapons.erase(id);
}

// The dropped weapon's picture flies 130 px ahead and 100 px down, held within the arena; with uses
// left it lies there again.
static void flyOff(const std::shared_ptr<fighter>& f, const std::string& kind, std::optional<int> uses);

void PlayerMgr::dropWeapon(std::shared_ptr<fighter> f, const std::optional<std::string>& weapon,
                           std::optional<int> bullets, bool keepSequence) {
    if (!f) f = player;
    if (!f) return;
    const std::optional<std::string> kind = weapon ? weapon : f->weapon;
    // Nothing in hand: nothing flies, but the fighter still stands (a peer's DropWeapon without a weapon).
    if (kind) flyOff(f, *kind, bullets ? bullets : std::optional<int>(f->bullets));

    f->weapon.reset();
    if (!keepSequence) f->playSequence("stand");
    if (f == player && !botMode) Sck.sendUpdate(f->x(), f->y(), f->xScale(), f->sequence(), f->frame(), 1);
}

static void flyOff(const std::shared_ptr<fighter>& f, const std::string& kind, std::optional<int> uses) {
    auto d = std::make_shared<droppedWeapon>();
    d->weapon = kind;
    d->bullets = uses;
    d->player = f == player || f == bot;
    d->image = imageCentredAt(platform::Group{}, "images/" + kind + ".png", f->x(), f->y());
    d->image.setName("droppedWeapon");
    const bool usedUp = !uses || *uses <= 0;

    // 130 px ahead and 100 px lower, held within the arena: beyond the bounds that hold the
    // fighters nobody could pick the returning item up, and peers place it inside them anyway.
    const Vector2D end = arenaSpot(f->x() - 130 * f->xScale(), f->y() + 100);
    platform::TransitionParams flight;
    flight.x = end.x;
    flight.y = end.y;
    if (usedUp) flight.alpha = 0;
    flight.time = 1200;
    std::weak_ptr<droppedWeapon> wd = d;
    flight.onComplete = [wd]() {
        auto dw = wd.lock();
        if (!dw) return;
        if (dw->player && dw->bullets && *dw->bullets > 0) {
            if (auto index = kindIndexOf(dw->weapon))
                playerMgr.createWeapon(dw->image.x(), dw->image.y(), std::nullopt, index, dw->bullets);
        }
        dw->image.removeSelf();
    };
    d->flight = platform::transitionTo(d->image, flight);
    inFlight.keep(d);
    ::dropWeapon = d;
}

platform::DisplayObject PlayerMgr::createBullet(double x, double y, double xScale) {
    return makeBullet(x, y, xScale, 0, botMode ? std::nullopt : std::optional(playerBulletCollisionFilter));
}

platform::DisplayObject PlayerMgr::createEnemyBullet(double x, double y, double xScale) {
    return makeBullet(x, y, xScale, 0.2, enemyBulletCollisionFilter);
}

std::shared_ptr<bomb> PlayerMgr::createBomb(double x, double y, double vx, double vy, double landX, double landY,
                                            double /*orientation*/, const std::optional<std::string>& id,
                                            const std::optional<std::string>& by) {
    auto b = std::make_shared<bomb>();
    b->image = platform::newImageRect(platform::Group{}, "images/bomb.png", 64, 64);
    b->image.setPosition(x, y);
    b->image.setName("bomb");
    b->image.setType("bombExplode");
    b->by = by.value_or("");
    platform::BodyDef def = circleBody(20, false, 1);
    def.fixtures[0].bounce = 0.2;
    def.fixtures[0].filter = bombCollisionFilter;
    if (platform::Body body = platform::addBody(b->image, def)) body.setLinearVelocity(vx, vy);

    b->surface = platform::newLine(platform::Group{}, landX - 10, landY, landX + 10, landY);
    b->surface.setName("bombSurface");
    b->surface.setType("bombSurface");
    platform::FixtureDef lineFix;
    lineFix.filter = dummyExplosionCollisionFilter;
    platform::BodyDef lineDef;
    lineDef.type = platform::BodyType::staticBody;
    lineDef.fixtures = {lineFix};
    platform::addBody(b->surface, lineDef);
    bombExplosionSurface = b->surface;

    b->id = id ? *id : freshId();
    bombs.set(b->id, b);

    b->explosion = bombAddPhysics();
    explosionSprite = b->explosion;
    b->dropSound = platform::play(soundBombDrop);
    handleBombDrop = b->dropSound;

    // A bomb that never meets its line or a fighter takes its line and its waiting sprite along.
    // (Once it explodes its image is gone and the watch ends.) Handles, not the record: the
    // record goes with `bombs` when the match is left, while the bomb may still be falling.
    removeWhenPastArena(b->image, Exit::sidesOrBottom,
                        [image = b->image, line = b->surface, sprite = b->explosion]() mutable {
                            image.removeSelf();
                            line.removeSelf();
                            sprite.removeSelf();
                        });
    return b;
}

platform::Sprite PlayerMgr::bombAddPhysics() {
    platform::SequenceData explode;
    explode.name = "explode";
    explode.start = 1;
    explode.count = 10;
    explode.time = 1000;
    explode.loopCount = 1;
    platform::Sprite s = platform::newSprite(
        platform::Group{}, platform::newImageSheet("images/explosion.png", explosion.getSheet()), {explode});
    s.setName("explosion");
    s.setType("explosion");
    s.setScale(1.6, 1.6);
    s.setAlpha(0);
    s.setPosition(0, -500);
    platform::addBody(s, circleBody(170, true, 0));
    return s;
}

void PlayerMgr::die(fighter* f) {
    if (!f) return;
    f->removeEnterFrame();
    if (dummyCollision && dummyCollision->enemy.get() == f) {
        dummyCollision->isCollision = 0;
        dummyCollision->enemy = nullptr;
    }
    platform::removeBody(f->sprite);
    f->sprite.setSequence("hit4");
    f->sprite.pause();
    f->healthBar.removeSelf();
    f->healthBar = {};
    f->shadow.setY(f->shadow.y() - 20);
    secondPosition = f->shared_from_this();
    if (players.get(f->id).get() == f) players.erase(f->id);
}

int PlayerMgr::playersAlive() const { return static_cast<int>(players.size()); }

std::shared_ptr<fighter> PlayerMgr::nearestEnemy(const fighter& botF, int mode) {
    if (mode != 1 && mode != 2) return nullptr;
    std::shared_ptr<fighter> best;
    double bestDistance = 10000;
    for (const auto& [id, f] : players) {
        if (!f || f.get() == &botF || f->gettingHit != 0 || !f->alive) continue;
        if (mode == 2) {
            best = f;
            continue;
        }
        const double d = pointDistance(botF.x(), botF.y(), f->x(), f->y());
        if (d < bestDistance) {
            bestDistance = d;
            best = f;
        }
    }
    return best;
}
