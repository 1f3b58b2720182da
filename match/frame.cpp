// The match's per-frame update (depth order, names, bars, shadows, arena bounds, the local
// fighter's death, punch sensor, release, throw, aim, two-button drop, position broadcast,
// explosions) and the three collision handlers.
#include <algorithm>
#include <array>
#include <vector>

#include "fighters/player.h"
#include "match/controls.h"
#include "match/game.h"
#include "net/sck.h"
#include "platform/audio.h"
#include "screens/webService.h"
#include "shared/geometry.h"
#include "shared/globals.h"

// Set by explodeBomb and consumed by onMatchFrame, so the animation starts on a frame and not
// inside the collision callback. The point beside it is that of the latest bomb; several bombs
// going off before one frame are kept apart by pendingExplosions.
bool explosionPending = false;
std::optional<double> explosionX, explosionY;

namespace {

// Explosions still to be shown: one per bomb that went off, each with its own sprite and point.
struct PendingExplosion {
    platform::Sprite sprite;
    double x = 0, y = 0;
};
std::vector<PendingExplosion> pendingExplosions;
platform::Timer releaseTimer;

// While one of these sequences runs, drawFighter leaves the shadow's y alone, so the shadow stays
// on the ground as the sprite rises. A jump sequence missing here would lift the shadow with the
// fighter.
const std::array<const char*, 14> jumpSequences = {
    "bombjump",   "gunjump",        "jump",          "pistoljump",      "stickjump",
    "bombfjumpkick", "bombjumpkick", "fjumpkick",    "gunfjumpkick",    "jumpkick",
    "pistolfjumpkick", "pistoljumpkick", "stickfjumpkick", "stickjumpkick"};

bool isJumpSequence(const std::string& s) {
    return std::find(jumpSequences.begin(), jumpSequences.end(), s) != jumpSequences.end();
}

bool online() { return !botMode; }

void sendLoss() {
    if (loggedUser) webService.sendLost(loggedUser->playername, loggedUser->token.value_or(""));
}

// Everything is placed from the centre and height read at the top: with y 400 and h 200 the title
// goes to 300, the bar to 290 and a standing fighter's shadow to 500. The clamp to the arena comes
// last, so after a correction these parts catch up on the next frame.
void drawFighter(fighter& f) {
    const double x = f.x(), y = f.y(), h = f.sprite.height();
    f.title.setText(f.id);
    f.title.setPosition(x - 50, y - h / 2);
    if (f.healthBar) {
        f.healthBar.setFillColor(healthBarColor(f.health));
        // The bar is 100 px wide unscaled; a health of 0 or less draws no bar.
        f.healthBar.setVisible(f.health > 0);
        // Dividing by 100.0 keeps the fraction: a health of 45 gives a scale of 0.45, where
        // integer division would give 0.
        if (f.health > 0) f.healthBar.setXScale(f.health / 100.0);
        f.healthBar.setPosition(x, y - h / 2 - 10);
    }
    if (f.shadow) {
        f.shadow.setX(x);
        if (!isJumpSequence(f.sequence())) f.shadow.setY(y + h / 2);
    }
    const Vector2D held = arenaSpot(x, y);
    if (held.x != x || held.y != y) f.sprite.setPosition(held.x, held.y);
}

// Clearing alive is what makes this run once, since player keeps pointing at the fighter after the
// death. That pointer also keeps p valid once the entry in players is erased.
void localDeath(fighter& p) {
    p.removeEnterFrame();
    p.alive = false;
    platform::removeBody(p.sprite);
    p.sprite.setSequence("hit4");
    p.healthBar.removeSelf();
    p.healthBar = {};
    p.shadow.setY(p.shadow.y() - 20);
    sendLoss();
    players.erase(p.id);
    if (online()) Sck.sendDeath();
    // Counted after the fighter has left players. With 2 still alive the local fighter is third,
    // with 1 it is second; a higher count records no place, and showResults then picks the "lost"
    // badge.
    const int left = playerMgr.playersAlive();
    if (left == 2) thirdPosition = player;
    if (left == 1) secondPosition = player;
}

}  // namespace

// A negative xScale means facing right, so the sensor goes to the side the fighter looks at. The
// flying kick reaches along both axes, other sequences at the fighter's own height. Called every
// frame, so that contacts reported to onPunchSensorCollision match the current pose.
void placePunchSensor(const fighter& p, punchSensor& sensor) {
    const bool right = p.xScale() < 0;
    double x, y;
    if (p.sequence() == p.withWeapon("fjumpkick") || p.sequence() == "fjumpkick") {
        x = right ? p.x() + kickDistanceX : p.x() - kickDistanceX;
        y = p.y() + kickDistanceY;
    } else {
        x = right ? p.x() + punchDistance : p.x() - punchDistance;
        y = p.y();
    }
    sensor.circle.setPosition(x, y);
}

namespace {

// The bomb aim is cancelled and bombPressed emptied first, so that the next frame neither throws
// nor redraws an aim for a weapon that is gone. The hub is told before dropWeapon runs, while p
// still holds the weapon and bullets being reported.
void twoButtonDrop(fighter& p) {
    if (p.weapon == std::optional<std::string>("bomb")) cancelBombAim();
    bombPressed.reset();
    if (online()) Sck.sendDropWeapon(p.weapon, p.bullets);
    playerMgr.dropWeapon();
    releaseTimer.cancel();
    // The held flags are cleared 1 ms later by the timer and not within this call. A new drop
    // replaces a release still waiting.
    releaseTimer = platform::performWithDelay(1, [](const platform::TimerEvent&) { releaseHeldButtons(); });
}

// ---- Reading a contact in either order ----------------------------------------------------------

using Pred = bool (*)(const platform::DisplayObject&);
bool isBullet(const platform::DisplayObject& o) { return o.type() == "bullet"; }
bool isFighter(const platform::DisplayObject& o) { return o.type() == "player"; }
bool isBomb(const platform::DisplayObject& o) { return o.type() == "bombExplode"; }
bool isBombLineOrFighter(const platform::DisplayObject& o) { return o.type() == "bombSurface" || isFighter(o); }
bool isExplosion(const platform::DisplayObject& o) { return o.type() == "explosion"; }
bool isTornado(const platform::DisplayObject& o) { return o.type() == "tornado"; }
bool isAnything(const platform::DisplayObject&) { return true; }

// The pair as (first, second) with first matching `a` and second `b`, whichever order the engine
// gave; the engine's own order is tried first.
bool pairOf(const platform::CollisionEvent& e, Pred a, Pred b, platform::DisplayObject& first,
            platform::DisplayObject& second) {
    // If both objects satisfy both tests, as with two bullets and isAnything, object1 becomes the
    // first.
    if (a(e.object1) && b(e.object2)) {
        first = e.object1;
        second = e.object2;
        return true;
    }
    if (a(e.object2) && b(e.object1)) {
        first = e.object2;
        second = e.object1;
        return true;
    }
    return false;
}

// Finds the entry whose image is this very object; null when the object belongs to no bomb in the
// list, in which case the caller ignores the contact.
std::shared_ptr<bomb> bombOf(const platform::DisplayObject& image) {
    for (const auto& [id, b] : bombs)
        if (b && b->image == image) return b;
    return nullptr;
}

void explodeBomb(bomb& b) {
    // A bomb can touch its line and a fighter in separate contacts; the first one counts and later
    // ones stop here.
    if (b.exploded) return;
    b.exploded = true;
    // Read before the image is removed below, as the explosion is shown later at this point.
    explosionX = b.image.x();
    explosionY = b.image.y();
    if (bombExplosionSurface == b.surface) bombExplosionSurface = {};
    b.surface.removeSelf();
    b.image.removeSelf();
    explosionPending = true;
    pendingExplosions.push_back({b.explosion, *explosionX, *explosionY});
    if (b.dropSound) platform::stop(*b.dropSound);
    // The shared handle is emptied only if it still names this bomb's sound, so a later bomb's
    // sound keeps its handle.
    if (handleBombDrop && handleBombDrop == b.dropSound) handleBombDrop.reset();
}

// With peMode on, a tornado crosses sides: the local fighter's strikes the others, and anyone
// else's strikes the local fighter alone, so bots do not hit each other. With it off, everyone but
// the creator is struck.
bool tornadoStrikes(const fighter& f, const tornado& t) {
    const bool fighterIsLocal = player && &f == player.get();
    const bool creatorIsLocal = player && t.creator == player;
    if (peMode) return (fighterIsLocal && !creatorIsLocal) || (!fighterIsLocal && creatorIsLocal);
    return t.creator.get() != &f;
}

}  // namespace

// Both limits are exclusive: 51 is green, 50 and 21 are yellow, 20 is red.
platform::Color healthBarColor(int health) {
    if (health > 50) return {0, 255, 0, 255};
    if (health > 20) return {255, 255, 0, 255};
    return {255, 0, 0, 255};
}

void releaseHeldButtons() {
    buttonAHeld = false;
    buttonBHeld = false;
}

// Called by leaveMatch. Explosions queued but not yet shown lose their sprites here, and a release
// still waiting must not clear the buttons of the next match.
void leaveFrameState() {
    releaseTimer.cancel();
    releaseTimer = {};
    for (auto& p : pendingExplosions) p.sprite.removeSelf();
    pendingExplosions.clear();
    explosionPending = false;
}

void onMatchFrame(const platform::FrameEvent&) {
    // 1. Depth order: the lowest fighter on the screen in front.
    std::vector<std::shared_ptr<fighter>> order;
    order.reserve(players.size());
    for (const auto& [id, f] : players)
        if (f) order.push_back(f);
    // Ascending y, so of fighters at 300 and 420 the one at 420 is raised last and ends up in
    // front. The stable sort keeps fighters with equal y in the same order from frame to frame
    // instead of letting them flicker.
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a->y() < b->y(); });
    for (const auto& f : order) {
        f->sprite.toFront();
        f->healthBar.toFront();
        f->title.toFront();
    }
    // 2. Names, bars, shadows and the arena bounds.
    for (const auto& f : order) drawFighter(*f);

    if (player) {
        fighter& p = *player;
        // 3. The local fighter's death, once.
        if (p.health < 1 && p.alive) localDeath(p);
        // A decided match lets go of the pad: a walk would go on, and be sent, to the end.
        if (gameStarted != 1) letGoOfPad();
        // 4.
        if (dummyCollision) placePunchSensor(p, *dummyCollision);
        // 5. Standing frees it.
        if (p.gettingHit == 1 && p.sequence() == p.withWeapon("stand")) p.gettingHit = 0;
        // 6.
        if (p.moving == 0 && p.sequence() == p.withWeapon("walk")) p.sprite.setSequence(p.withWeapon("stand"));
        // 7, 8. The bomb aim: a released aim throws, a held one redraws its dots.
        if (bombPressed == std::optional<bool>(false)) {
            // bombPressed has three states: empty means no aim, true an aim still held, false one
            // just let go.
            startBombThrow();
        } else if (bombPressed == std::optional<bool>(true)) {
            drawBombTrajectory(dummyCircle);
        }
        // 9. A and B held together drop the weapon.
        if (buttonAHeld && buttonBHeld && p.weapon) twoButtonDrop(p);
        // 10. The position while walking, online, never after the death.
        if (online() && p.moving == 1 && p.alive) Sck.sendUpdate(p.x(), p.y(), p.xScale(), p.sequence(), p.frame());
    }
    // 11.
    if (explosionPending && explosionX && explosionY) {
        explosionPending = false;
        playExplosion();
    }
}

void playExplosion() {
    // The queue is taken over whole and then cleared explicitly, because a moved-from vector has
    // no guaranteed content.
    auto shown = std::move(pendingExplosions);
    pendingExplosions.clear();
    // A pending point without its own sprite (set from outside) uses the latest sprite.
    if (shown.empty() && explosionX && explosionY) shown.push_back({explosionSprite, *explosionX, *explosionY});
    for (auto& p : shown) {
        platform::Sprite s = p.sprite;
        s.setPosition(p.x, p.y - 30);
        s.setAlpha(1);
        s.setSequence("explode");
        s.play();
        platform::play(soundExplosion);
        // The listener holds its own copy of the handle, so with several explosions running each
        // one removes its own sprite when its animation ends.
        s.addSpriteListener([s](const platform::SpriteEvent& e) { onExplosionEnd(s, e); });
    }
}

void onExplosionEnd(platform::Sprite sprite, const platform::SpriteEvent& event) {
    if (event.phase == platform::SpritePhase::ended) sprite.removeSelf();
}

// The tests run in order and most branches return, so a contact is handled as the first kind it
// fits. Only the beginning of a contact counts.
void onMatchCollision(const platform::CollisionEvent& e) {
    if (e.phase != platform::CollisionPhase::began) return;
    platform::DisplayObject first, second;

    // 1, 2. Bullets.
    if (pairOf(e, isBullet, isAnything, first, second)) {
        // Stays null when the bullet met something other than a fighter; the bullet is then
        // removed without a hit being sent.
        auto victim = isFighter(second) ? playerMgr.fighterOf(second) : nullptr;
        if (botMode && victim) {
            victim->gettingHit = 1;
            // A bot in the middle of a hit or a kick keeps that state; any other state is reset,
            // and its planned attack is dropped below.
            if (victim->botState != BotState::hit && victim->botState != BotState::kick) victim->botState = BotState::none;
            victim->attack = false;
            victim->nextAttack.reset();
            playerMgr.gotHit(*victim, 1, -first.xScale(), "hit4", 1);
        }
        // A bullet that met the local fighter is left alone here, because onPlayerCollision
        // receives the same contact and removes it. For another fighter online, the hit is sent to
        // the hub with the victim's id.
        if (!(player && victim == player)) {
            if (online() && victim) Sck.sendHitUpdate(1, -first.xScale(), "hit4", 1, victim->id);
            first.removeSelf();
            return;
        }
    }
    // 3. A bomb meets its own landing line or a fighter other than its thrower.
    if (pairOf(e, isBombLineOrFighter, isBomb, first, second)) {
        if (auto b = bombOf(second)) {
            // The line must be this bomb's own: crossing the landing line of another bomb does
            // nothing.
            const bool ownLine = first.type() == "bombSurface" && first == b->surface;
            const bool otherFighter = isFighter(first) && players.get(b->by) != playerMgr.fighterOf(first);
            if (ownLine || otherFighter) explodeBomb(*b);
        }
        return;
    }
    // 4. The explosion knocks down every fighter it reaches, its thrower too.
    if (pairOf(e, isFighter, isExplosion, first, second)) {
        if (auto f = playerMgr.fighterOf(first)) {
            f->playSequence("hit3");
            if (online()) Sck.sendHitUpdate(1, second.x(), "hit4", 1, f->id);
        }
        return;
    }
    // 5. Tornadoes.
    if (pairOf(e, isFighter, isTornado, first, second)) {
        auto f = playerMgr.fighterOf(first);
        auto t = playerMgr.tornadoOf(second);
        if (!f || !t) return;
        // A fighter already down is passed over, so a tornado does not strike it again on the
        // ground.
        if (f->isDown() || !tornadoStrikes(*f, *t)) return;
        f->gettingHit = 1;
        playerMgr.gotHit(*f, 1, t->xScale(), "hit4", 1);
        platform::play(soundHit4);
        if (online()) Sck.sendHitUpdate(1, t->xScale(), "hit4", 1, f->id);
    }
}

void onPlayerCollision(const platform::CollisionEvent& e) {
    if (!player) return;
    if (e.other.type() == "weapon") {
        // Emptied before the search, so an object of type "weapon" with no entry in weapons leaves
        // nothing to pick up.
        player->weaponFound = nullptr;
        for (const auto& [id, w] : weapons)
            if (w && w->image == e.other) player->weaponFound = w;
    }
    if (e.phase == platform::CollisionPhase::began && isBullet(e.other)) {
        if (botMode) {
            player->gettingHit = 1;
            playerMgr.gotHit(*player, 1, -e.other.xScale(), "hit4", 1);
        }
        platform::DisplayObject(e.other).removeSelf();
    }
    // Must stay after the search above, which also runs when a contact ends and would otherwise
    // leave the item marked as found.
    if (e.phase == platform::CollisionPhase::ended && e.other.type() == "weapon") player->weaponFound = nullptr;
}

// Keeps enemy and isCollision in step: both are set when a fighter enters the sensor and both
// cleared when the contact ends. The end also drops the queued attack and enables button B again.
// checkSilence clears the same pair when it removes a silent peer.
void onPunchSensorCollision(const platform::CollisionEvent& e) {
    if (!dummyCollision || !isFighter(e.other)) return;
    auto f = playerMgr.fighterOf(e.other);
    // The local fighter is never its own enemy.
    if (!f || f == player) return;
    if (e.phase == platform::CollisionPhase::began) {
        dummyCollision->enemy = f;
        dummyCollision->isCollision = 1;
    } else {
        dummyCollision->isCollision = 0;
        dummyCollision->enemy = nullptr;
        if (player) player->nextAttack.reset();
        buttonB.disabled = 0;
    }
}
