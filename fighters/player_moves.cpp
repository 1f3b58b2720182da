// Walking, a peer's state, jumps and jump kicks, blows, knock-downs and getting up.
#include <cmath>

#include "fighters/player.h"
#include "net/sck.h"
#include "platform/device.h"
#include "shared/geometry.h"
#include "shared/globals.h"

namespace {

void walk(platform::DisplayObject view, bool alive, double walkSpeed, std::optional<double> angle) {
    platform::Body body = view.body();
    if (!angle || *angle == 0) {
        if (alive && body) body.setLinearVelocity(0, 0);
        return;
    }
    // Facing first, whatever the state: the art faces left, so 90..270 keeps scale 1.
    view.setXScale(*angle >= 90 && *angle <= 270 ? 1 : -1);
    if (alive && body) {
        Vector2D v = forcesByAngle(walkSpeed, *angle);
        body.setLinearVelocity(v.x, v.y);
    }
}

bool isLocal(const fighter& f) { return player.get() == &f; }

void playSound(const platform::Sound& s) { platform::play(s); }

// The light-hit kinds: sequence shown, sound and picture (the first two sounds are crossed).
struct LightHit {
    const char* kind;
    const char* sequence;
    const platform::Sound* sound;
    const char* picture;
};
const LightHit lightHits[] = {
    {"hit1", "hit1", &soundHit2, "images/bam.png"},
    {"hit2", "hit2", &soundHit1, "images/pow.png"},
    {"hit3", "hit2", &soundHit3, "images/kapow.png"},
};

// Lands a knocked-down fighter on its ground line, lying in "hit4".
void landKnockDown(fighter& f) {
    f.sprite.setY(f.ground);
    f.halt();
    f.removeEnterFrame();
    f.playSequence("hit4");
    if (isLocal(f)) {
        f.setSpriteListener("playerHitAnim",
                            [](fighter& self, const platform::SpriteEvent& e) { playerMgr.playerHitAnim(self, e); });
    }
}

}  // namespace

void PlayerMgr::move(fighter& f, std::optional<double> angle) { walk(f.sprite, f.alive, f.walkSpeed, angle); }

void PlayerMgr::move(tornado& t, std::optional<double> angle) { walk(t.image, t.alive, t.walkSpeed, angle); }

void PlayerMgr::movePrediction(fighter& f, std::optional<double> angle) {
    platform::Body b = dummyCircle.body();
    if (!b) return;
    if (!angle || *angle == 0) {
        b.setLinearVelocity(0, 0);
        return;
    }
    Vector2D v = forcesByAngle(f.walkSpeed, *angle);
    b.setLinearVelocity(v.x, v.y);
}

void PlayerMgr::move2(fighter& f, double x, double y, double orientation, const std::string& sequence, int frame,
                      std::optional<int> play, const std::optional<std::string>& sound) {
    f.sprite.setPosition(x, y);
    f.sprite.setXScale(orientation);
    f.sprite.setSequence(sequence);
    f.sprite.setFrame(frame);
    if (play == 1) f.sprite.play();
    if (!sound) return;
    if (*sound == "punch") playSound(soundPunch);
    else if (*sound == "attack1") playSound(soundAttack1);
    else if (*sound == "attack2") playSound(soundAttack2);
    else if (*sound == "attack3") playSound(soundAttack3);
    else if (*sound == "attack4") playSound(soundAttack4);
}

void PlayerMgr::jump(fighter& f, int moving, const std::optional<std::string>& weapon) {
    f.ground = f.y();
    f.escape = 1;
    f.weapon = weapon;
    if (auto b = f.body()) {
        b.setGravityScale(1);
        double vx = moving != 1 ? 0 : f.xScale() < 0 ? 100 : -100;
        b.setLinearVelocity(vx, -200);
    }
    f.sprite.setSequence(f.withWeapon("jump"));
    f.sprite.setFrame(1);
    f.setEnterFrame([](fighter& self, const platform::FrameEvent&) {
        // A peer's updatePlayer may have stood it up already: stop where it is.
        if (self.sequence() == self.withWeapon("stand")) {
            self.removeEnterFrame();
            self.halt();
        }
        if (self.escape.value_or(0) != 0) {
            // The take-off frame, still on the ground line, never lands.
            self.escape = 0;
            return;
        }
        // On the way down only: the arena's top bound holds a peer that jumps from near it on its
        // ground line while it rises.
        if (self.y() >= self.ground && !self.rising()) {
            self.sprite.setY(self.ground);
            self.halt();
            self.removeEnterFrame();
            self.playSequence(self.withWeapon("stand"));
        }
    });
}

void PlayerMgr::jumpKick(fighter* f) {
    if (f) f->playSequence(f->withWeapon("fjumpkick"));
}

void PlayerMgr::gotHit(fighter& f, int gettingHit, double direction, const std::string& kind, int frame) {
    // Flying from a knock-down: no blow reaches it.
    if (f.sequence() == "hit3") return;

    for (const LightHit& h : lightHits) {
        if (kind != h.kind) continue;
        f.gettingHit = gettingHit;
        f.sprite.setSequence(h.sequence);
        f.sprite.setFrame(frame);
        f.sprite.play();
        f.health -= lowHurt;
        playSound(*h.sound);
        if (isLocal(f) && playerStandAnim) f.setSpriteListener("playerStandAnim", playerStandAnim);
        hitImage(f, h.picture);
        return;
    }

    if (kind == "stand") {
        f.gettingHit = gettingHit;
        return;
    }
    if (kind != "hit4") return;

    f.gettingHit = gettingHit;
    // Struck in the local jump: it comes down on the line it jumped from, not at the blow's height.
    if (!f.inAir) f.ground = f.y();
    platform::Body body = f.body();
    if (body) body.setGravityScale(1);
    bool toRight = (direction == 1 || direction == -1) ? direction == -1 : direction < f.x();
    if (f.alive && body) body.setLinearVelocity(toRight ? 100 : -100, -200);
    f.playSequence("hit3");
    playSound(soundHit4);
    f.health -= mediumHurt;
    if (!botMode) hitImage(f, "images/crash.png");

    if (isLocal(f) || !botMode) {
        // Per knock-down: y of the previous frame and whether an unchanged y was seen.
        f.setEnterFrame([prevY = 0.0, seen = false](fighter& self, const platform::FrameEvent&) mutable {
            if (gameStarted != 1) {
                self.removeEnterFrame();
                return;
            }
            if (player && player->alive) {
                bool unchanged = self.y() == prevY;
                if (unchanged && seen) {
                    landKnockDown(self);
                    return;
                }
                if (unchanged) seen = true;
                prevY = self.y();
            }
            if (self.y() > self.ground) landKnockDown(self);
        });
    } else {
        f.botState = BotState::hit;
        if (platform::random(1, 2) == 1) {
            f.enemy = nullptr;
            f.rndEnemy = 0;
            f.rnd = 0;
        }
    }

    if (!f.weapon) return;
    if (!botMode) {
        if (isLocal(f)) {
            Sck.sendDropWeapon(f.weapon, f.bullets);
            dropWeapon(f.shared_from_this(), f.weapon, f.bullets, true);
            f.weapon.reset();
        }
    } else if (isLocal(f) || f.isBot) {
        dropWeapon(f.shared_from_this(), f.weapon, f.bullets, true);
        f.weapon.reset();
    }
}

void PlayerMgr::playerHitAnim(fighter& f, const platform::SpriteEvent& event) {
    if (event.phase != platform::SpritePhase::ended) return;
    // Out of health: it stays down, listener kept, for the death check.
    if (f.health <= 0) return;
    if (f.sequence() == "hit4") f.sprite.setSequence(f.withWeapon("stand"));
    f.sprite.play();
    f.removeSpriteListener("playerHitAnim");
    f.gettingHit = 0;
    f.sprite.setY(f.ground);
    if (!isLocal(f)) {
        f.stateChange = true;
        f.escPos = 0;
        f.tempPos = 0;
    } else {
        f.attack = false;
        if (!botMode) Sck.sendUpdate(f.x(), f.y(), f.xScale(), f.sequence(), f.frame());
    }
}

platform::DisplayObject PlayerMgr::hitImage(const fighter& f, const std::string& file) {
    double x = static_cast<double>(platform::random(static_cast<std::int64_t>(std::trunc(f.x() - hitImageDist)),
                                                    static_cast<std::int64_t>(std::trunc(f.x() + hitImageDist))));
    double y = static_cast<double>(platform::random(static_cast<std::int64_t>(std::trunc(f.y() - hitImageDist)),
                                                    static_cast<std::int64_t>(std::trunc(f.y() + hitImageDist))));
    platform::DisplayObject img = platform::newImage(objectsGroup, file);
    img.setName(file);
    img.setPosition(x, y);
    platform::TransitionParams grow;
    grow.xScale = hitImageScale;
    grow.yScale = hitImageScale;
    grow.time = hitImageTime;
    grow.onComplete = [img]() mutable { img.removeSelf(); };
    platform::transitionTo(img, grow);
    return img;
}
