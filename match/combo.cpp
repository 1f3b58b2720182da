// What the local fighter's blows set in motion: the punch combo, the jump kick, the stick blow,
// and the bomb aim, release and launch along its predicted path.
#include <algorithm>
#include <string>

#include "fighters/item_bodies.h"
#include "fighters/player.h"
#include "match/controls.h"
#include "match/game.h"
#include "net/sck.h"
#include "platform/audio.h"
#include "platform/physics.h"
#include "shared/globals.h"

namespace {

// The world's gravity in units per second squared and the step of the prediction (one frame).
constexpr double gravityX = 0, gravityY = 9.8;
constexpr double stepSeconds = 1.0 / 60;
// Where the bomb leaves the hand, and how close to the screen's edge a launch may lie.
constexpr double launchAhead = 70, launchAbove = 70;
constexpr double edgeMargin = 44;

bool isNext(const platform::SpriteEvent& e, int frame) {
    return e.phase == platform::SpritePhase::next && e.frame == frame;
}

struct LightStep {
    const char* step;
    const char* sent;    // the hitUpdate's sequence online
    const char* shown;   // what the victim shows here
    const platform::Sound* sound;
    const char* picture;  // against bots
};

const LightStep lightSteps[] = {
    {"attack1", "hit2", "hit2", &soundHit1, "images/pow.png"},
    {"attack2", "hit1", "hit1", &soundHit2, "images/bam.png"},
    {"attack3", "hit3", "hit2", &soundHit3, "images/kapow.png"},
};

const LightStep* lightStep(const std::string& seq) {
    for (const LightStep& s : lightSteps)
        if (seq == s.step) return &s;
    return nullptr;
}

// The sensor's victim while it touches one.
std::shared_ptr<fighter> touchedEnemy() {
    if (!dummyCollision || dummyCollision->isCollision != 1) return nullptr;
    return dummyCollision->enemy;
}

void landLightStep(fighter& f, fighter& enemy, const LightStep& s) {
    if (!botMode) {
        Sck.sendHitUpdate(1, f.xScale(), s.sent, 1, enemy.id);
    } else {
        enemy.gettingHit = 1;
        enemy.health -= lowHurt;
    }
    enemy.playSequence(s.shown);
    platform::play(*s.sound);
    enemy.setSpriteListener("victimStandAnim", victimStandAnim);
    if (botMode) playerMgr.hitImage(enemy, s.picture);
}

void landStick(fighter& f, fighter& enemy) {
    if (!botMode) {
        Sck.sendHitUpdate(1, f.xScale(), "hit4", 1, enemy.id);
        enemy.playSequence("hit3");
    } else {
        knockDown(f, enemy);
    }
    platform::play(soundStickHit);
    f.bullets -= 1;
    if (f.bullets <= 0) {
        if (!botMode) Sck.sendDropWeapon(f.weapon, 0);
        playerMgr.dropWeapon();
        // The swing's animation is gone with the stick: nothing of it is left to end.
        f.removeSpriteListener("playerAttackAnim");
    }
    buttonB.disabled = 0;
    f.attack = false;
}

void endOfSwing(fighter& f, const std::string& seq) {
    const std::shared_ptr<fighter> enemy = touchedEnemy();
    if (dummyCollision && dummyCollision->isCollision == 1) {
        if (seq == "attack1" || seq == "attack2" || seq == "attack3") {
            f.nextAttack = seq == "attack1" ? "attack2" : seq == "attack2" ? "attack3" : "attack4";
            if (!botMode && enemy) Sck.sendHitUpdate(0, 0, "stand", 1, enemy->id);
        } else if (seq == "attack4") {
            f.nextAttack.reset();
        }
    }
    buttonB.disabled = 0;
    if (!f.isDown()) {
        f.playSequence(f.attack && f.moving == 1 ? walkName(f) : standName(f));
        f.attack = false;
    }
    if (!botMode) {
        sendLocalState(true);
    } else if (dummyCollision && dummyCollision->enemy && !dummyCollision->enemy->isDown()) {
        dummyCollision->enemy->gettingHit = 0;
    }
    f.removeSpriteListener("playerAttackAnim");
}

// The end of an aim or of a throw that has no bomb to launch: nothing of it stays on screen.
void clearAimObjects() {
    trajectoryDots.removeSelf();
    trajectoryDots = {};
    dummyCircle.removeSelf();
    dummyCircle = {};
}

Vector2D launchPoint(const fighter& f) {
    return {f.xScale() < 0 ? f.x() + launchAhead : f.x() - launchAhead, f.y() - launchAbove};
}

// The marker is held where the bomb it aims would land on the screen, and on the screen itself.
// The landing (the last dot) moves with the marker by the flight's length in seconds on each axis,
// so each axis has its own range. Unheld, ten seconds of steering put the marker thousands of
// pixels away and the bomb exploded where nobody saw it.
void holdMarkerInBounds(const fighter& f, platform::DisplayObject marker) {
    const Vector2D l = launchPoint(f);
    const Vector2D still = trajectoryPoint(l, Vector2D(0, 0), trajectorySteps);  // landing for V = 0
    const double k = trajectorySteps * stepSeconds;
    const auto axis = [k](double m, double launch, double landStill, double size) {
        m = std::clamp(m, launch - landStill / k, launch + (size - landStill) / k);
        return std::clamp(m, 0.0, size);
    };
    const double x = axis(marker.x(), l.x, still.x, W), y = axis(marker.y(), l.y, still.y, H);
    if (x != marker.x() || y != marker.y()) marker.setPosition(x, y);
}

bool nearEdge(const Vector2D& l) {
    // The content area is stretched over the whole screen: no margins outside it.
    constexpr double ox = 0, oy = 0;
    return l.x < edgeMargin - ox || l.x > W + ox - edgeMargin || l.y < edgeMargin - oy || l.y > H + oy - edgeMargin;
}

}  // namespace

void knockDown(fighter& f, fighter& enemy) {
    playerMgr.hitImage(enemy, "images/crash.png");
    enemy.gettingHit = 1;
    playerMgr.gotHit(enemy, 1, f.xScale(), "hit4", 1);
}

// ---- Blows --------------------------------------------------------------------------------------------

void playerAttackAnim(fighter& f, const platform::SpriteEvent& event) {
    // A hit that replaced "bombthrow" before the bomb left: the throw is lost, and so is its marker.
    if (throwPending && event.sequence != "bombthrow") {
        throwPending = false;
        clearAimObjects();
    }
    if (f.sequence() == "hit3") return;
    const std::string& seq = event.sequence;
    const std::shared_ptr<fighter> enemy = touchedEnemy();
    const bool contact = dummyCollision && dummyCollision->isCollision == 1;

    if (!contact) buttonB.disabled = 0;

    if (event.phase == platform::SpritePhase::began && enemy) {
        if (const LightStep* s = lightStep(seq)) landLightStep(f, *enemy, *s);
    }

    if (seq == "attack4" && enemy) {
        if (!botMode) {
            if (isNext(event, 3)) {
                Sck.sendHitUpdate(1, f.xScale(), "hit4", 1, enemy->id);
                platform::play(soundHit4);
            }
        } else {
            enemy->gettingHit = 1;
            if (isNext(event, 3)) {
                knockDown(f, *enemy);
                platform::play(soundHit4);
            }
        }
    }

    if (seq == "bombthrow" && isNext(event, 3)) {
        f.removeSpriteListener("playerAttackAnim");
        launchBomb(dummyCircle);
        return;
    }

    if (seq == "stickhit" && isNext(event, 5) && enemy && !enemy->isDown()) {
        landStick(f, *enemy);
        if (!f.hasSpriteListener("playerAttackAnim")) return;
    }

    if (event.phase == platform::SpritePhase::ended) endOfSwing(f, seq);
}

void playerKickAnim(fighter& f, const platform::SpriteEvent& event) {
    const bool kicking = event.sequence == "fjumpkick" || event.sequence == f.withWeapon("fjumpkick");
    if (!kicking || !isNext(event, 3)) return;
    const std::shared_ptr<fighter> enemy = touchedEnemy();
    if (!enemy) return;
    if (!botMode) {
        Sck.sendHitUpdate(1, f.xScale(), "hit4", 1, enemy->id);
    } else {
        enemy->gettingHit = 1;
        playerMgr.gotHit(*enemy, 1, f.xScale(), "hit4", 1);
    }
    platform::play(soundStickHit);
    f.removeSpriteListener("playerKickAnim");
}

void victimStandAnim(fighter& f, const platform::SpriteEvent& event) {
    if (event.phase != platform::SpritePhase::ended) return;
    const std::string s = f.sequence();
    if (s == "hit1" || s == "hit2") f.sprite.setSequence(standName(f));
    f.removeSpriteListener("victimStandAnim");
}

void removeHitImage(platform::DisplayObject image) { image.removeSelf(); }

// ---- Bomb aim and throw --------------------------------------------------------------------------------

void startBombAim() {
    // From now on the pad steers the marker, not the fighter: a fighter that was walking would
    // glide on, past any stop of the pad, until the aim ended.
    if (player) playerMgr.move(*player, std::nullopt);
    dummyCircle.removeSelf();
    dummyCircle = platform::newCircle(platform::Group{}, W / 2, 0, 10);
    dummyCircle.setName("dummyCircle");
    platform::BodyDef def = circleBody(10, false, 0);
    def.fixtures[0].filter = dummyCircleCollisionFilter;
    platform::addBody(dummyCircle, def);
    bombPressed = true;
}

void releaseBomb() {
    if (!player) return;
    player->gettingHit = 1;
    bombPressed = false;
    player->weapon.reset();
}

void startBombThrow() {
    if (!player) return;
    fighter& p = *player;
    playerMgr.movePrediction(p, std::nullopt);
    bombPressed.reset();
    trajectoryDots.removeSelf();
    trajectoryDots = {};
    p.playSequence("bombthrow");
    sendLocalState(true);
    throwPending = true;
    p.setSpriteListener("playerAttackAnim", playerAttackAnim);
}

void cancelBombAim() {
    bombPressed.reset();
    throwPending = false;
    clearAimObjects();
}

Vector2D trajectoryPoint(const Vector2D& s, const Vector2D& v, int n) {
    const double nn = static_cast<double>(n);
    const double fall = 0.25 * (nn * nn + nn) * stepSeconds;
    return {s.x + nn * stepSeconds * v.x + fall * gravityX, s.y + nn * stepSeconds * v.y + fall * gravityY};
}

void drawBombTrajectory(const platform::DisplayObject& marker) {
    // A knock-down took the bomb while aiming (or the marker is gone): the aim is over.
    if (!player || player->weapon != "bomb" || !marker.valid()) {
        cancelBombAim();
        return;
    }
    holdMarkerInBounds(*player, marker);
    const Vector2D l = launchPoint(*player);
    trajectoryDots.removeSelf();
    trajectoryDots = platform::newGroup();
    trajectoryDots.setName("trajectoryDots");
    trajectoryDots.setAlpha(0.2);
    const Vector2D v(marker.x() - l.x, marker.y() - l.y);
    for (int n = 1; n <= trajectorySteps; ++n) {
        const Vector2D p = trajectoryPoint(l, v, n);
        platform::newCircle(trajectoryDots, p.x, p.y, 5);
        trajectoryPosition = p;
    }
}

void launchBomb(const platform::DisplayObject& marker) {
    throwPending = false;
    if (!player) return;
    fighter& f = *player;
    const Vector2D l = launchPoint(f);
    if (nearEdge(l) || !marker.valid()) {
        // No bomb: the aim's objects go and the thrower stands free again.
        clearAimObjects();
        f.playSequence("stand");
        sendLocalState(false);
        f.gettingHit = 0;
        return;
    }
    // The marker may have moved on by one step since the last dots were drawn.
    holdMarkerInBounds(f, marker);
    const Vector2D v(marker.x() - l.x, marker.y() - l.y);
    // The landing line lies on the bomb's own path: the 140th point from this launch point and
    // velocity (the last dot drawn, unless the marker or the thrower moved since).
    const Vector2D p = trajectoryPoint(l, v, trajectorySteps);
    trajectoryPosition = p;
    const std::string id = freshId();
    playerMgr.createBomb(l.x, l.y, v.x, v.y, p.x, p.y, 0, id, f.id);
    clearAimObjects();
    if (!botMode) Sck.sendCreateBomb(l.x, l.y, v.x, v.y, p.x, p.y, 0, id);
    f.weapon.reset();
    f.playSequence("stand");
    sendLocalState(false);
    f.gettingHit = 0;
}
