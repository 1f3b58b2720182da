// The bots' fighting: target choice, the gun line-up with its fire lock, hand to hand, jump kicks,
// the punch combo and stick blows, the punch sensor's handler and the power-ups.
#include <cmath>

#include "fighters/player.h"
#include "match/bots.h"
#include "match/controls.h"
#include "platform/device.h"
#include "shared/geometry.h"
#include "shared/globals.h"

namespace botAi {

namespace {

constexpr double lineUp = 10;
constexpr double meleeReach = 50;
constexpr double kickNear = 100, kickFar = 200;
constexpr double lightDelay = 1000;

bool severalBots() { return numBots > 1; }

bool contact(const fighter& bot) { return bot.botCollision && bot.botCollision->isCollision == 1; }

std::shared_ptr<fighter> inReach(const fighter& bot) { return bot.botCollision ? bot.botCollision->enemy : nullptr; }

double distanceTo(const fighter& a, const fighter& b) { return pointDistance(a.x(), a.y(), b.x(), b.y()); }

void face(fighter& bot, const fighter& target) { bot.sprite.setXScale(target.x() > bot.x() ? -1 : 1); }

void playSound(const platform::Sound& s) { platform::play(s); }

// The fighter a bot is after this step; null ends the step.
std::shared_ptr<fighter> chooseTarget(fighter& bot) {
    if (!severalBots()) return player;
    if (!bot.enemy) {
        if (!peMode) {
            if (bot.rndEnemy == 0) {
                bot.rndEnemy = static_cast<int>(platform::random(1, 2));
                bot.enemy = playerMgr.nearestEnemy(bot, bot.rndEnemy);
            }
        } else {
            bot.enemy = player;
        }
    }
    if (!bot.enemy || !bot.enemy->alive) {
        platform::logLine("enemy is death!!! " + bot.id);
        targetReset(bot);
        return nullptr;
    }
    return bot.enemy;
}

// ---- Gun and pistol ----------------------------------------------------------------------------

void shoot(fighter& bot, const fighter& target) {
    bot.rndLoc.setPosition(bot.x(), target.y());
    switchUnlessShown(bot, bot.withWeapon("walk"));
    if (pointDistance(bot.x(), bot.y(), bot.rndLoc.x(), bot.rndLoc.y()) > lineUp) {
        walkToward(bot, bot.rndLoc.x(), bot.rndLoc.y());
        face(bot, target);
        return;
    }
    stop(bot);
    face(bot, target);
    switchUnlessShown(bot, bot.withWeapon("stand"));
    if (bot.bullets <= 0) return;
    --bot.bullets;
    playerMgr.createBullet(bot.x(), bot.y(), bot.xScale());
    if (bot.bullets < 1) {
        playerMgr.dropWeapon(bot.shared_from_this());
        stateReset(bot);
    }
    bot.fire = true;
    bot.gettingHit = 1;
    afterDelay(static_cast<double>(platform::random(300, 500)), bot, [](fighter& b) {
        b.fire = false;
        // Knocked down meanwhile, the bot is the knock-down's until it gets up: freed in the air
        // it would stay in "hit" for good, as no free step leaves that state.
        if (knockedDown(b)) return;
        b.gettingHit = 0;
    });
    if (severalBots()) bot.enemy = nullptr;
}

// ---- Hand to hand --------------------------------------------------------------------------------

void kickRoll(fighter& bot, double d) {
    if (bot.rnd == 0) bot.rnd = static_cast<int>(platform::random(1, 3));
    if (bot.rnd != 1 || !(d > kickNear && d < kickFar)) return;
    platform::logLine("kicking the player");
    bot.gettingHit = 1;
    bot.ground = bot.y();
    bot.escape = 1;
    bot.botState = BotState::kick;
    bot.rnd = 0;
    if (platform::Body b = bot.body()) {
        b.setGravityScale(1);
        b.setLinearVelocity(bot.xScale() < 0 ? 100 : -100, -200);
    }
    playerMgr.jumpKick(&bot);
}

void approach(fighter& bot, const fighter& target, double d) {
    walkToward(bot, target.x(), target.y());
    switchUnlessShown(bot, bot.withWeapon("walk"));
    kickRoll(bot, d);
}

bool approaches(const fighter& bot, const fighter& target, double d) {
    return d > meleeReach && !bot.attack && !target.isDown() && !contact(bot);
}

void standStill(fighter& bot) {
    stop(bot);
    if (shows(bot, "walk")) bot.playSequence(bot.withWeapon("stand"));
}

void attackStep(fighter& bot, fighter& f);

void handToHand(fighter& bot, fighter& target) {
    const double d = distanceTo(bot, target);
    if (!severalBots()) {
        // Too near to reach and never giving up, a lone bot would stand there for good against a
        // fighter that does not move: it starts over with a new state instead.
        if (d < meleeReach && !contact(bot)) {
            stateReset(bot);
            return;
        }
        if (approaches(bot, target, d)) {
            approach(bot, target, d);
            return;
        }
        standStill(bot);
        bot.rnd = 0;
        if (contact(bot) && !target.isDown() && !bot.attack) attackStep(bot, target);
        return;
    }
    if (d < meleeReach && !contact(bot)) {
        targetReset(bot);
        return;
    }
    if (auto e = inReach(bot); e && !e->alive) {
        bot.botCollision->isCollision = 0;
        bot.botCollision->enemy = nullptr;
    }
    if (approaches(bot, target, d)) {
        if (bot.rndEnemy == 2 && (target.gettingHit == 1 || target.attack)) {
            targetReset(bot);
            return;
        }
        approach(bot, target, d);
        return;
    }
    standStill(bot);
    if (auto f = inReach(bot)) {
        bot.rnd = static_cast<int>(platform::random(1, 10));
        if (!f->isDown() && !bot.attack && bot.rnd == 1) attackStep(bot, *f);
    }
}

struct ComboStep {
    std::optional<std::string> next;  // the bot's nextAttack
    const char* sequence;
    const platform::Sound* sound;
    bool hurts;
};
const ComboStep comboSteps[] = {
    {std::nullopt, "attack1", &soundAttack1, true},
    {"attack2", "attack2", &soundAttack2, true},
    {"attack3", "attack3", &soundAttack3, true},
    {"attack4", "attack4", &soundAttack4, false},
};

void attackStep(fighter& bot, fighter& f) {
    bot.attack = true;
    stop(bot);
    if (bot.weapon == "stick") {
        if (bot.sequence() != "stickhit") {
            bot.playSequence("stickhit");
            --bot.bullets;  // the use is spent at the swing
        }
    } else {
        for (const ComboStep& s : comboSteps) {
            if (bot.nextAttack != s.next) continue;
            // Steps 1 to 3 already under way go on; the fourth always starts again.
            if (!s.hurts || bot.sequence() != s.sequence) {
                bot.playSequence(s.sequence);
                playSound(*s.sound);
                if (s.hurts) f.health -= lowHurt;
            }
            break;
        }
    }
    bot.setSpriteListener("botAttackAnim", botAttackAnim);
}

// The blows of steps 1 to 3: the bot's sequence, the victim's reaction, sound and picture.
struct LightBlow {
    const char* attack;
    const char* reaction;
    const platform::Sound* sound;
    const char* picture;
};
const LightBlow lightBlows[] = {
    {"attack1", "hit2", &soundHit1, "images/pow.png"},
    {"attack2", "hit1", &soundHit2, "images/bam.png"},
    {"attack3", "hit2", &soundHit3, "images/kapow.png"},
};

std::optional<std::string> followingStep(const std::string& sequence, const std::optional<std::string>& now) {
    if (sequence == "attack1") return "attack2";
    if (sequence == "attack2") return "attack3";
    if (sequence == "attack3") return "attack4";
    if (sequence == "attack4") return std::nullopt;
    return now;
}

// The owner of a punch sensor among the fighters of the match.
std::shared_ptr<fighter> ownerOf(const punchSensor& sensor) {
    for (const auto& [id, f] : players)
        if (f && f->botCollision.get() == &sensor) return f;
    return nullptr;
}

void spinTornadoes(fighter& bot) {
    const std::shared_ptr<fighter> self = bot.shared_from_this();
    for (int i = 0; i < 2; ++i) {
        keepTornado(playerMgr.createTornado(self, std::nullopt, false));
        playSound(soundTornado);
    }
    bot.powerup.reset();
}

}  // namespace

void fightStep(fighter& bot) {
    std::shared_ptr<fighter> target = chooseTarget(bot);
    if (!target) return;
    if (bot.weapon == "gun" || bot.weapon == "pistol") shoot(bot, *target);
    else handToHand(bot, *target);
}

void kickFlight(fighter& bot) {
    if (shows(bot, "stand")) bot.halt();
    if (bot.escape.value_or(0) == 0) {
        if (bot.y() >= bot.ground) {
            bot.sprite.setY(bot.ground);
            bot.halt();
            stateReset(bot);
            bot.gettingHit = 0;
            bot.playSequence(bot.withWeapon("stand"));
        }
    } else {
        bot.escape = 0;
    }
    std::shared_ptr<fighter> f = inReach(bot);
    if (contact(bot) && f && !f->isDown()) {
        f->gettingHit = 1;
        if (shows(bot, "fjumpkick")) {
            playerMgr.gotHit(*f, 1, bot.xScale(), "hit4", 1);
            playSound(soundHit4);
        }
    }
}

void botAttackAnim(fighter& bot, const platform::SpriteEvent& event) {
    const std::shared_ptr<fighter> f = inReach(bot);
    // A fighter that died in reach stays reported (its body went without an "ended" contact): a
    // blow would stand it up again, or throw it into a flight it never lands from.
    const bool touching = contact(bot) && f && f->alive;
    const std::string& seq = bot.sequence();

    if (event.phase == platform::SpritePhase::began && touching) {
        for (const LightBlow& b : lightBlows) {
            if (seq != b.attack) continue;
            f->gettingHit = 1;
            f->playSequence(b.reaction);
            f->setSpriteListener("victimStandAnim", victimStandAnim);
            playSound(*b.sound);
            playerMgr.hitImage(*f, b.picture);
            break;
        }
    }
    if (seq == "attack4" && touching) {
        f->gettingHit = 1;
        if (event.frame == 3 && event.phase == platform::SpritePhase::next) {
            knockDown(bot, *f);
            playSound(soundHit4);
            stateReset(bot);
            if (platform::random(1, 2) == 1) {
                bot.enemy = nullptr;
                bot.rndEnemy = 0;
                bot.rnd = 0;
            }
        }
    }
    if (seq == "stickhit" && event.frame == 5 && event.phase == platform::SpritePhase::next && touching) {
        knockDown(bot, *f);
        playSound(soundStickHit);
        bot.botState = BotState::none;
        bot.attack = false;
        bot.stateChange = true;
        if (bot.bullets <= 0) {
            playerMgr.dropWeapon(bot.shared_from_this());
            // The swing's picture went with the stick: its end will never come, and a later
            // sequence's end must not be taken for it.
            bot.removeSpriteListener("botAttackAnim");
            return;
        }
    }
    if (event.phase != platform::SpritePhase::ended) return;

    // Refetched: the blows above may have changed who is in reach.
    const std::shared_ptr<fighter> e = inReach(bot);
    if (contact(bot)) bot.nextAttack = followingStep(bot.sequence(), bot.nextAttack);
    else bot.nextAttack.reset();
    if (e && !e->isDown() && bot.sequence() != "attack4") e->gettingHit = 0;
    if (bot.sequence() == "attack4") stateReset(bot);
    // A swing that spent the stick's last use and missed still ends the stick.
    if (bot.sequence() == "stickhit" && bot.weapon == "stick" && bot.bullets <= 0)
        playerMgr.dropWeapon(bot.shared_from_this(), std::nullopt, std::nullopt, true);
    if (!bot.isDown()) bot.playSequence(bot.withWeapon("stand"));
    bot.attack = false;
    bot.removeSpriteListener("botAttackAnim");
}

void onBotLocalCollision(punchSensor& sensor, const platform::CollisionEvent& event) {
    if (event.other.type() != "player") return;
    if (event.phase == platform::CollisionPhase::began) {
        std::shared_ptr<fighter> f = playerMgr.fighterOf(event.other);
        if (!f || (peMode && f != player)) return;
        sensor.enemy = f;
        sensor.isCollision = 1;
        return;
    }
    sensor.isCollision = 0;
    sensor.enemy = nullptr;
    if (auto owner = ownerOf(sensor)) owner->nextAttack.reset();
}

void usePowerup(fighter& bot) {
    if (bot.powerup == "tornado") {
        spinTornadoes(bot);
    } else if (bot.powerup == "light") {
        bot.powerup.reset();
        playSound(soundLight);
        afterDelay(lightDelay, bot, botLightningStrike);
    }
}

void botLightningStrike(fighter& bot) {
    if (peMode) {
        if (player && players.get(player->id) == player) playerMgr.strikeWithLightning(*player);
        return;
    }
    for (const auto& [id, f] : players.snapshot())
        if (f && f.get() != &bot) playerMgr.strikeWithLightning(*f);
}

}  // namespace botAi
