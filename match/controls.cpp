// The local fighter's controls: the direction pad, buttons A, B and C, the jump and its landing,
// pick-ups, shots, the recovery listener, power-ups and the item spawner.
#include "match/controls.h"

#include <algorithm>
#include <vector>

#include "fighters/player.h"
#include "match/game.h"
#include "net/sck.h"
#include "platform/audio.h"
#include "platform/device.h"
#include "shared/dpad_mgr.h"
#include "shared/globals.h"

std::optional<bool> bombPressed;
platform::DisplayObject powerupIcon;
platform::Group trajectoryDots;
std::optional<Vector2D> trajectoryPosition;
bool throwPending = false;

namespace {

constexpr double shotCooldownMs = 300;
constexpr double lightDelayMs = 1000;
constexpr int healthPerPickup = 20;
constexpr double iconX = 750, iconY = 425;

// The landing check of the jump under way, the timer that gives B back after a shot, and the
// strikes of the lights used: each belongs to one match and goes when it is left. Every light
// strikes, also one used before the previous one has fallen (peers strike for each Powerup).
platform::Listener landCheck;
platform::Timer enableBTimer;
std::vector<platform::Timer> lightTimers;
// A light hit's reaction ended in the air during the jump under way: its landing must be told.
bool recoveredInTheAir = false;

bool isWeaponKind(const std::string& k) { return k == "gun" || k == "bomb" || k == "stick" || k == "pistol"; }

void stopPadSteering() {
    dpadActive.reset();
    if (player) player->moving = 0;
    if (dpad) {
        platform::releaseFocus(dpad->image);
        dpad->touchId.reset();
    }
}

// Stops whatever the pad steers: the aim marker while aiming, else the fighter.
void stopSteered(fighter& p) {
    if (bombPressed == true)
        playerMgr.movePrediction(p, std::nullopt);
    else
        playerMgr.move(p, std::nullopt);
}

void showPowerupIcon(const std::string& kind) {
    powerupIcon.removeSelf();
    powerupIcon = platform::newImage(objectsGroup, "images/" + kind + ".png");
    powerupIcon.setName("powerupIcon");
    powerupIcon.setPosition(iconX, iconY);
    powerupIcon.setAlpha(0.8);
}

void pickUp(fighter& p, const std::shared_ptr<pickup>& item) {
    const std::string kind = item->name;
    const bool weaponItem = isWeaponKind(kind);
    const bool powerItem = kind == "light" || kind == "tornado";

    playerMgr.move(p, std::nullopt);
    stopPadSteering();

    if (!botMode) {
        Sck.sendDeleteWeapon(item->id);
        if (!weaponItem) Sck.sendHealthInc();
    } else if (kind == "aid") {
        p.health += healthPerPickup;
    }

    std::string seq = "aidpick";
    if (weaponItem) seq = kind + "pick";
    else if (powerItem && p.weapon) seq = *p.weapon + "pick";
    p.gettingHit = 1;
    p.playSequence(seq);
    sendLocalState(true);

    if (weaponItem) {
        p.weapon = kind;
        p.bullets = item->bullets.value_or(0);
    }
    playerMgr.deleteWeapon(item->id);
    if (playerStandAnim) p.setSpriteListener("playerStandAnim", playerStandAnim);
    p.weaponFound = nullptr;

    if (powerItem) {
        p.powerup = kind;
        showPowerupIcon(kind);
    }
}

void shoot(fighter& p) {
    p.bullets -= 1;
    if (!botMode) Sck.sendCreateBullet(p.x(), p.y(), p.xScale(), p.id);
    playerMgr.createBullet(p.x(), p.y(), p.xScale());
    buttonB.disabled = 1;
    enableBTimer.cancel();
    enableBTimer = platform::performWithDelay(shotCooldownMs, [](const platform::TimerEvent&) { enableButtonB(); });
    if (p.bullets <= 0) {
        if (!botMode) Sck.sendDropWeapon(p.weapon, 0);
        playerMgr.dropWeapon();
    }
}

struct ComboStep {
    const char* name;
    const platform::Sound* sound;
};

void comboStep(fighter& p) {
    static const ComboStep steps[] = {
        {"attack1", &soundAttack1}, {"attack2", &soundAttack2}, {"attack3", &soundAttack3}, {"attack4", &soundAttack4}};
    const std::string name = p.nextAttack.value_or("attack1");
    const ComboStep* step = &steps[0];
    for (const ComboStep& s : steps)
        if (name == s.name) step = &s;

    buttonB.disabled = 1;
    p.attack = true;
    playerMgr.move(p, std::nullopt);
    p.playSequence(step->name);
    platform::play(*step->sound);
    if (!botMode) Sck.sendUpdate(p.x(), p.y(), p.xScale(), p.sequence(), p.frame(), 1, std::string(step->name));
    p.setSpriteListener("playerAttackAnim", playerAttackAnim);
}

// A swing that lands through its listener (the stick) or hits nobody (the plain swing).
void swing(fighter& p, const std::string& seq, bool lands) {
    p.attack = true;
    playerMgr.move(p, std::nullopt);
    p.playSequence(seq);
    sendLocalState(true);
    if (lands)
        p.setSpriteListener("playerAttackAnim", playerAttackAnim);
    else if (playerStandAnim)
        p.setSpriteListener("playerStandAnim", playerStandAnim);
}

void jumpKick(fighter& p) {
    p.sprite.setSequence(p.withWeapon("fjumpkick"));
    if (!botMode) Sck.sendJumpKick();
    p.sprite.play();
    p.setSpriteListener("playerKickAnim", playerKickAnim);
    p.gettingHit = 1;
}

void onPlayerStandAnim(fighter& f, const platform::SpriteEvent& event) {
    if (player && player->sequence() == "hit3") return;
    if (event.phase != platform::SpritePhase::ended) return;
    if (f.inAir) {
        // A light hit in a jump: the fighter is still flying. Standing it here would show "stand"
        // in mid-air, and peers, whose copy stops where a stand puts it, would keep it there; it
        // shows its jump again and the landing tells where it is.
        f.sprite.setSequence(f.withWeapon("jump"));
        f.sprite.setFrame(1);
        recoveredInTheAir = true;
    } else {
        f.sprite.setSequence(f.attack && f.moving == 1 ? walkName(f) : standName(f));
        if (!botMode && &f == player.get()) sendLocalState(true);
        f.sprite.play();
    }
    f.removeSpriteListener("playerStandAnim");
    f.gettingHit = 0;
    f.attack = false;
}

void onWeaponEvent() {
    if (gameStarted != 1) {
        weaponTimer.cancel();
        return;
    }
    const std::size_t lying = weapons.size();
    const auto x = static_cast<double>(platform::random(100, static_cast<std::int64_t>(W) - 100));
    const auto y = static_cast<double>(platform::random(150, static_cast<std::int64_t>(H) - 100));
    if (lying <= 2) playerMgr.createWeapon(x, y);
    weaponTimer = platform::performWithDelay(static_cast<double>(platform::random(rand1, rand2)),
                                             [](const platform::TimerEvent&) {
                                                 if (weaponEvent) weaponEvent();
                                             });
}

void releaseTornadoes(fighter& p) {
    if (!botMode) Sck.sendPowerup("tornado");
    for (int id : {1, 2}) {
        playerMgr.createTornado(player, id, false, [](tornado& t, double x, double y) {
            if (!botMode && t.id) Sck.sendUpdateTornado(*t.id, x, y);
        });
        platform::play(soundTornado);
    }
    p.powerup.reset();
    powerupIcon.removeSelf();
    powerupIcon = {};
}

void useLight(fighter& p) {
    p.powerup.reset();
    if (!botMode) Sck.sendPowerup("light");
    platform::play(soundLight);
    std::erase_if(lightTimers, [](const platform::Timer& t) { return !t.active(); });
    lightTimers.push_back(platform::performWithDelay(lightDelayMs, [](const platform::TimerEvent&) { lightningStrike(); }));
    powerupIcon.removeSelf();
    powerupIcon = {};
}

// Everything of the controls that one match leaves behind.
void endMatchState() {
    landCheck.remove();
    enableBTimer.cancel();
    for (platform::Timer& t : lightTimers) t.cancel();
    lightTimers.clear();
    cancelBombAim();
    powerupIcon.removeSelf();
    powerupIcon = {};
    // A finger still on A or B when the match was left never ends its touch here: held flags kept
    // would block the next match's jump (B held) or B's actions (A held).
    buttonAHeld = buttonBHeld = false;
}

// A busy fighter lets go of the pad without a word: its walk (or the marker) stops unless it flies
// or swings, and whatever shows (a hit, a knock-down) plays on.
void letGoWhileBusy(fighter& p) {
    if (!p.inAir && !p.attack) stopSteered(p);
    stopPadSteering();
}

// Lets go of the pad as the end of its touch does, and a fighter that stopped also stands, and
// online says so once.
void endPadTouch(fighter& p) {
    const bool stops = !p.inAir && !p.attack;
    letGoWhileBusy(p);
    if (!stops) return;
    p.sprite.setSequence(standName(p));
    sendLocalState(true);
    p.sprite.play();
}

// The pad's touches are those that began on it. Another control's finger (B's, say) that ends
// over the pad belongs to that control: taken here, its end would never reach the catcher beneath,
// which lets go of the buttons.
bool padsOwnTouch(const platform::TouchEvent& event) {
    if (event.phase == platform::TouchPhase::began) return true;
    return dpad && dpad->image.contentBounds().contains(event.xStart, event.yStart);
}

}  // namespace

std::string walkName(const fighter& f) { return f.withWeapon("walk"); }
std::string standName(const fighter& f) { return f.withWeapon("stand"); }

void sendLocalState(bool play) {
    if (botMode || !player) return;
    const fighter& p = *player;
    Sck.sendUpdate(p.x(), p.y(), p.xScale(), p.sequence(), p.frame(), play ? std::optional<int>(1) : std::nullopt);
}

void installControls() {
    playerStandAnim = onPlayerStandAnim;
    weaponEvent = onWeaponEvent;
    endMatchState();
}

void leaveControls() { endMatchState(); }

// ---- Direction pad ---------------------------------------------------------------------------------

void letGoOfPad() {
    if (!player || !player->alive || !dpadActive) return;
    // As the touch's next event would: a busy fighter is not stood up over its reaction.
    if (player->gettingHit == 1)
        letGoWhileBusy(*player);
    else
        endPadTouch(*player);
}

bool onDpadTouch(const platform::TouchEvent& event) {
    if (gameStarted != 1 || !player || !padsOwnTouch(event)) return false;
    fighter& p = *player;
    const bool airOrAttack = p.inAir || p.attack;
    const bool ending = event.phase == platform::TouchPhase::ended || event.phase == platform::TouchPhase::cancelled;

    if (p.gettingHit == 1) {
        // A fighter that became busy lets go of the pad; the player touches it again later.
        if (dpadActive) letGoWhileBusy(p);
        return false;
    }

    if (ending) endPadTouch(p);
    if (event.phase == platform::TouchPhase::began && !dpadActive) {
        if (dpad) {
            platform::setFocus(dpad->image, event.id);
            dpad->touchId = event.id;
        }
        if (!airOrAttack) p.playSequence(bombPressed == true ? p.sequence() : walkName(p));
        dpadActive = 1;
        p.moving = 1;
    }
    if (dpadActive && !airOrAttack) {
        const std::string s = p.sequence();
        const bool picking = s == "gunpick" || s == "bombpick" || s == "stickpick" || s == "pistolpick";
        if (!picking) {
            const std::optional<double> angle = dpadMgr.getAngle(dpad.get(), Vector2D(event.x, event.y));
            if (bombPressed == true) {
                p.sprite.setXScale(dummyCircle.x() > p.x() ? -1 : 1);
                playerMgr.movePrediction(p, angle);
            } else {
                playerMgr.move(p, angle);
            }
        }
    }
    return true;
}

// ---- Button A: the jump ----------------------------------------------------------------------------

bool onButtonA(const platform::TouchEvent& event) {
    if (event.phase == platform::TouchPhase::began) buttonAHeld = true;
    if (event.phase == platform::TouchPhase::ended || event.phase == platform::TouchPhase::cancelled)
        buttonAHeld = false;
    if (event.phase != platform::TouchPhase::began || gameStarted != 1 || !player) return false;
    fighter& p = *player;
    // No jump in a swing either: the jump would replace the swing's animation, whose listener then
    // never sees the end that closes the swing (`attack` stayed on and the pad walked no more).
    if (p.gettingHit != 0 || buttonBHeld || p.inAir || p.attack) return false;

    p.ground = p.y();
    if (platform::Body b = p.body()) {
        b.setGravityScale(1);
        const double vx = p.moving != 1 ? 0 : p.xScale() < 0 ? 100 : -100;
        b.setLinearVelocity(vx, -200);
    }
    p.sprite.setSequence(p.withWeapon("jump"));
    p.sprite.setFrame(1);
    p.inAir = true;
    recoveredInTheAir = false;
    if (!botMode) Sck.sendJump(p.moving, p.weapon);
    landCheck.remove();
    landCheck = platform::addEnterFrame(playerLandCheck);
    return false;
}

void playerLandCheck(const platform::FrameEvent&) {
    const std::shared_ptr<fighter> p = player;
    if (!p || !p->sprite.valid() || !p->inAir) {
        landCheck.remove();
        return;
    }
    if (p->isDown()) {
        // Knocked down in the air: the knock-down's own landing check brings it down.
        p->inAir = false;
        landCheck.remove();
        return;
    }
    // Only on the way down: near the arena's top bound the bounds hold a rising fighter on its
    // ground line, where a check of the height alone would land it on its take-off frame.
    if (p->y() < p->ground || p->rising()) return;
    p->sprite.setY(p->ground);
    p->halt();
    p->inAir = false;
    landCheck.remove();
    p->playSequence(p->moving == 1 ? walkName(*p) : standName(*p));
    p->gettingHit = 0;
    // A light hit's reaction that the landing cuts short is over. Peers saw the hit in the air, and
    // the striker's screen stands its victim where the reaction ends, which stops its copy there:
    // they hear where it landed.
    const bool hitInThisJump = recoveredInTheAir || p->hasSpriteListener("playerStandAnim");
    p->removeSpriteListener("playerStandAnim");
    recoveredInTheAir = false;
    if (hitInThisJump) sendLocalState(true);
}

// ---- Button B: the action -------------------------------------------------------------------------

bool onButtonB(const platform::TouchEvent& event) {
    if (!player || gameStarted != 1 || player->isDown()) return false;
    fighter& p = *player;
    if (event.phase == platform::TouchPhase::ended || event.phase == platform::TouchPhase::cancelled) {
        if (p.weapon == "bomb" && bombPressed == true) releaseBomb();
        buttonBHeld = false;
        return false;
    }
    if (event.phase != platform::TouchPhase::began) return false;
    buttonBHeld = true;
    if (p.gettingHit != 0 || buttonAHeld || buttonB.disabled != 0) return false;

    if (p.inAir) {
        jumpKick(p);
        return false;
    }
    // An item that went since it was touched (a bot took it, a peer's DeleteWeapon) is not there.
    std::shared_ptr<pickup> item = p.weaponFound;
    if (item && weapons.get(item->id) != item) {
        p.weaponFound = nullptr;
        item = nullptr;
    }
    if (item) {
        const std::string& k = item->name;
        if ((isWeaponKind(k) && !p.weapon) || k == "aid" || k == "light" || k == "tornado") {
            pickUp(p, item);
            return false;
        }
    }
    if (p.weapon == "gun" || p.weapon == "pistol") {
        if (p.bullets > 0) shoot(p);
        return false;
    }
    if (p.weapon == "bomb") {
        if (!bombPressed) startBombAim();
        return false;
    }
    if (p.weapon == "stick") {
        if (p.sequence() != "stickhit") swing(p, "stickhit", true);
        return false;
    }
    if (p.weapon) return false;
    const std::shared_ptr<fighter> enemy = dummyCollision && dummyCollision->isCollision == 1 ? dummyCollision->enemy : nullptr;
    if (enemy && !enemy->isDown()) {
        comboStep(p);
        return false;
    }
    if (p.sequence() != "attack") swing(p, "attack", false);
    return false;
}

void enableButtonB() { buttonB.disabled = 0; }

// ---- Button C: power-ups ---------------------------------------------------------------------------

bool onButtonC(const platform::TouchEvent& event) {
    if (event.phase != platform::TouchPhase::ended || !player || !player->alive) return false;
    fighter& p = *player;
    if (p.powerup == "tornado")
        releaseTornadoes(p);
    else if (p.powerup == "light")
        useLight(p);
    return false;
}

void lightningStrike() {
    for (const auto& [id, f] : players.snapshot()) {
        if (f && f != player) playerMgr.strikeWithLightning(*f);
    }
}
