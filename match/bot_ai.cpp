// The bots' per-frame driver: sensor placement, death with the places, release, knock-down
// landing, the draw of states, idle, wander and fetching items.
#include <algorithm>
#include <vector>

#include "fighters/player.h"
#include "match/bots.h"
#include "match/game.h"
#include "platform/device.h"
#include "shared/dpad_mgr.h"
#include "shared/geometry.h"
#include "shared/globals.h"

namespace {

constexpr double arrival = 10;

// The match the bots' timers and tornadoes belong to. A new number at every install and leave, so
// a timer armed in one match never acts in a later one; the layer it was armed under going away
// (a match left without leaveBots) stops it as well.
unsigned matchNumber = 0;
std::vector<platform::Timer> pendingTimers;
std::vector<std::shared_ptr<tornado>> botTornadoes;

void forgetFinished() {
    std::erase_if(pendingTimers, [](const platform::Timer& t) { return !t.active(); });
    std::erase_if(botTornadoes, [](const std::shared_ptr<tornado>& t) { return !t->removal.active(); });
}

void endTornado(tornado& t) {
    t.steering.remove();
    t.removal.cancel();
    platform::removeBody(t.image);
    t.rndLoc.removeSelf();
    t.image.removeSelf();
    t.creator = nullptr;
}

std::int64_t whole(double v) { return static_cast<std::int64_t>(v); }

}  // namespace

void installBots() {
    leaveBots();
    botEnterFrame = [](fighter& bot) { botAi::botEnterFrame(bot); };
    onBotLocalCollision = [](punchSensor& s, const platform::CollisionEvent& e) { botAi::onBotLocalCollision(s, e); };
}

void leaveBots() {
    ++matchNumber;
    for (const platform::Timer& t : pendingTimers) t.cancel();
    pendingTimers.clear();
    for (const auto& t : botTornadoes) endTornado(*t);
    botTornadoes.clear();
}

int pendingBotWork() {
    forgetFinished();
    return static_cast<int>(pendingTimers.size() + botTornadoes.size());
}

namespace botAi {

bool knockedDown(const fighter& f) { return f.botState == BotState::hit || f.hasSpriteListener("playerHitAnim"); }

bool shows(const fighter& f, const std::string& base) { return f.sequence() == f.withWeapon(base); }

void switchUnlessShown(fighter& f, const std::string& sequence) {
    if (f.sequence() != sequence) f.playSequence(sequence);
}

void stop(fighter& bot) { playerMgr.move(bot, std::nullopt); }

void walkToward(fighter& bot, double x, double y) {
    playerMgr.move(bot, dpadMgr.getAngle(std::optional<Vector2D>(Vector2D(bot.x(), bot.y())), Vector2D(x, y)));
}

void stateReset(fighter& bot) {
    bot.botState = BotState::none;
    bot.attack = false;
    bot.nextAttack.reset();
    bot.stateChange = true;
}

void targetReset(fighter& bot) {
    stateReset(bot);
    bot.enemy = nullptr;
    bot.rndEnemy = 0;
}

void afterDelay(double ms, fighter& bot, std::function<void(fighter&)> fn) {
    forgetFinished();
    std::weak_ptr<fighter> wb = bot.weak_from_this();
    pendingTimers.push_back(platform::performWithDelay(
        ms, [wb, fn = std::move(fn), armedIn = matchNumber, layer = playersGroup](const platform::TimerEvent&) {
            if (armedIn != matchNumber || !layer.valid()) return;
            if (auto b = wb.lock()) fn(*b);
        }));
}

void keepTornado(const std::shared_ptr<tornado>& t) {
    forgetFinished();
    if (t) botTornadoes.push_back(t);
}

namespace {

// ---- Sensor and death -------------------------------------------------------------------------

void placeSensor(fighter& bot) {
    if (!bot.botCollision) return;
    placePunchSensor(bot, *bot.botCollision);
    // Placed, not thrown: whatever the step did to it last frame is undone.
    if (platform::Body b = bot.botCollision->circle.body()) b.setLinearVelocity(0, 0);
}

void die(fighter& bot) {
    bot.alive = false;
    bot.sprite.setSequence("hit4");
    weaponsGroup.insert(bot.sprite);
    bot.removeEnterFrame();
    platform::removeBody(bot.sprite);
    bot.healthBar.removeSelf();
    bot.healthBar = {};
    bot.shadow.setY(bot.shadow.y() - 20);
    weaponsGroup.insert(bot.shadow);
    weaponsGroup.insert(bot.title);
    if (players.get(bot.id).get() == &bot) players.erase(bot.id);
    const int left = playerMgr.playersAlive();
    if (left == 2) thirdPosition = bot.shared_from_this();
    else if (left == 1) secondPosition = bot.shared_from_this();
    // Its body went without an "ended" contact: the local sensor must not keep punching it.
    if (dummyCollision && dummyCollision->enemy.get() == &bot) {
        dummyCollision->isCollision = 0;
        dummyCollision->enemy = nullptr;
    }
    // Its AI is over: it lets go of the fighters it was after, so no two records hold each other.
    bot.enemy = nullptr;
    if (bot.botCollision) {
        bot.botCollision->enemy = nullptr;
        bot.botCollision->isCollision = 0;
        // The sensor stays where it was until the layers go.
        if (platform::Body b = bot.botCollision->circle.body()) {
            b.setLinearVelocity(0, 0);
            b.setGravityScale(0);
        }
    }
    afterDelay(10, bot, [](fighter& b) { b.sprite.setSequence("hit4"); });
}

// ---- Busy bot ---------------------------------------------------------------------------------

void land(fighter& bot) {
    bot.sprite.setY(bot.ground);
    bot.halt();
    switchUnlessShown(bot, "hit4");
    bot.setSpriteListener("playerHitAnim",
                          [](fighter& f, const platform::SpriteEvent& e) { playerMgr.playerHitAnim(f, e); });
    bot.escPos = 0;
    bot.tempPos = 0;
    stateReset(bot);
}

void knockDownLanding(fighter& bot) {
    const double y = bot.y();
    if (y == bot.tempPos) {
        if (bot.escPos == 1) {
            land(bot);
            return;
        }
        bot.escPos = 1;
    }
    bot.tempPos = y;
    if (y > bot.ground) land(bot);
}

void releaseCheck(fighter& bot) {
    const bool kickOrHit = bot.botState == BotState::hit || bot.botState == BotState::kick;
    if (!bot.isDown() && !kickOrHit && bot.gettingHit == 1) bot.gettingHit = 0;
    bot.rnd = 0;
}

void busySteps(fighter& bot) {
    // Standing up in the air (a blow's reaction ended during a knock-down) is not getting up: freed
    // in "hit" a bot would stay there for good, so the landing keeps it.
    if (bot.gettingHit == 1 && gameStarted == 1 && bot.alive && !bot.fire && shows(bot, "stand") &&
        bot.botState != BotState::hit) {
        bot.gettingHit = 0;
        if (bot.rnd != 10) {
            afterDelay(static_cast<double>(platform::random(100, 1000)), bot, releaseCheck);
            bot.rnd = 10;
        }
    }
    const bool kickOrHit = bot.botState == BotState::hit || bot.botState == BotState::kick;
    if (!bot.isDown() && !kickOrHit) {
        stop(bot);
        // Held busy by contact alone (a fourth step or a kick that gave it no reaction), a bot
        // still in its walk would never show its stand sequence, so nothing would ever free it.
        if (shows(bot, "walk")) bot.playSequence(bot.withWeapon("stand"));
        if (bot.botState != BotState::fight5) {
            bot.botState = BotState::fight5;
            bot.attack = false;
            bot.nextAttack.reset();
            bot.stateChange = false;
        }
    } else if (bot.sequence() == "hit3" && !kickOrHit && !bot.sprite.isPlaying()) {
        // Thrown back by an explosion, which knocks nothing down against bots: once the picture is
        // over nothing else would ever get a held bot up.
        bot.playSequence(bot.withWeapon("stand"));
    } else if (bot.botState == BotState::hit && gameStarted == 1) {
        knockDownLanding(bot);
    } else if (bot.botState == BotState::kick) {
        kickFlight(bot);
    }
}

// ---- Free bot ---------------------------------------------------------------------------------

void idle(fighter& bot) {
    switchUnlessShown(bot, bot.withWeapon("stand"));
    afterDelay(static_cast<double>(platform::random(1000, 3000)), bot, [](fighter& b) {
        if (b.botState == BotState::hit || b.botState == BotState::kick) return;
        b.stateChange = true;
        b.botState = BotState::none;
    });
    bot.botState = BotState::none;
}

void wander(fighter& bot) {
    switchUnlessShown(bot, bot.withWeapon("walk"));
    if (pointDistance(bot.x(), bot.y(), bot.rndLoc.x(), bot.rndLoc.y()) > arrival) {
        walkToward(bot, bot.rndLoc.x(), bot.rndLoc.y());
    } else {
        stop(bot);
        bot.stateChange = true;
        bot.botState = BotState::none;
    }
}

bool isWeaponKind(const std::string& name) { return name == "gun" || name == "pistol" || name == "stick"; }

std::string pickSequence(const fighter& bot) { return bot.weapon ? *bot.weapon + "pick" : "aidpick"; }

// Whether a bot can come within arrival of the item. Drops, spawns and peers' items are put within
// the bounds that hold the fighters, but an item is shown wherever it is made: set out for one
// farther off, a bot would walk into the edge for good.
bool withinReach(const pickup& item) {
    const double x = item.image.x(), y = item.image.y();
    const Vector2D nearest = arenaSpot(x, y);
    return pointDistance(x, y, nearest.x, nearest.y) <= arrival;
}

std::shared_ptr<pickup> chosenItem() {
    std::shared_ptr<pickup> chosen;
    for (const auto& [id, item] : weapons)
        if (item && item->name != "bomb" && withinReach(*item)) chosen = item;
    return chosen;
}

bool waitsForAWeapon(const fighter& bot) {
    if (bot.botState != BotState::fetch || !bot.weapon) return false;
    const std::shared_ptr<pickup> chosen = chosenItem();
    return chosen && isWeaponKind(chosen->name);
}

// Bots waiting, armed, for a weapon item, each with the timer that ends its wait.
std::vector<std::pair<std::weak_ptr<fighter>, platform::Timer>> waits;

// An armed bot waits for its weapon item at most one idle wait: with the items full and the local
// fighter still, nothing else would ever change and the match would never end.
void boundWait(fighter& bot) {
    std::erase_if(waits, [](const auto& w) { return w.first.expired() || !w.second.active(); });
    for (const auto& [w, t] : waits)
        if (w.lock().get() == &bot) return;
    afterDelay(static_cast<double>(platform::random(1000, 3000)), bot, [](fighter& b) {
        if (waitsForAWeapon(b)) stateReset(b);
    });
    waits.emplace_back(bot.weak_from_this(), pendingTimers.back());
}

void fetch(fighter& bot) {
    std::shared_ptr<pickup> chosen = chosenItem();
    if (!chosen) {
        stateReset(bot);
        return;
    }
    if (bot.weapon && isWeaponKind(chosen->name)) {  // waits until something changes
        boundWait(bot);
        return;
    }
    const double ix = chosen->image.x(), iy = chosen->image.y();
    if (pointDistance(bot.x(), bot.y(), ix, iy) > arrival) {
        walkToward(bot, ix, iy);
        switchUnlessShown(bot, bot.withWeapon("walk"));
        return;
    }
    stop(bot);
    bot.gettingHit = 1;
    if (isWeaponKind(chosen->name)) {
        bot.weapon = chosen->name;
        bot.playSequence(pickSequence(bot));
        bot.bullets = chosen->bullets.value_or(0);
    } else {
        bot.playSequence(pickSequence(bot));
        bot.health += 20;
        if (chosen->name == "light" || chosen->name == "tornado") bot.powerup = chosen->name;
    }
    const std::string id = chosen->id;
    playerMgr.deleteWeapon(id);
    bot.setSpriteListener("botPickupAnim", botPickupAnim);
    stateReset(bot);
}

void freeSteps(fighter& bot) {
    if (bot.stateChange) {
        bot.stateChange = false;
        // An attack step cut short by a new state (the idle end fires in any state) is over: left
        // standing, a bot that still counted itself attacking would never approach again.
        bot.attack = false;
        bot.botState = static_cast<BotState>(platform::random(2, 6));
        if (bot.botState == BotState::wander)
            bot.rndLoc.setPosition(static_cast<double>(platform::random(100, whole(W) - 100)),
                                   static_cast<double>(platform::random(100, whole(H) - 100)));
    }
    if (bot.powerup && platform::random(1, 50) == 1 && !bot.isDown()) usePowerup(bot);
    if (!bot.botState) return;
    switch (*bot.botState) {
    case BotState::idle: idle(bot); break;
    case BotState::wander: wander(bot); break;
    case BotState::fetch: fetch(bot); break;
    case BotState::fight5:
    case BotState::fight6: fightStep(bot); break;
    default: break;
    }
}

}  // namespace

void botEnterFrame(fighter& bot) {
    placeSensor(bot);
    if (bot.health < 1 && bot.alive) {
        die(bot);
        return;
    }
    if (bot.botState == BotState::kick && bot.gettingHit == 0) {
        bot.stateChange = true;
        // Freed in mid-flight by another's step: the kick ends where it is. Left under gravity and
        // in the kick's picture, it would sink, and once held again nothing would ever stand it up.
        bot.halt();
        if (shows(bot, "fjumpkick")) bot.playSequence(bot.withWeapon("stand"));
    }
    // Freed during its knock-down (a blow's end frees its victim once the reaction has replaced
    // the flight's picture): it is still the knock-down's until it lands, as no free step leaves
    // "hit".
    if (bot.botState == BotState::hit && bot.gettingHit == 0) bot.gettingHit = 1;
    if (bot.gettingHit == 0) freeSteps(bot);
    else busySteps(bot);
}

void botPickupAnim(fighter& bot, const platform::SpriteEvent& event) {
    if (event.phase != platform::SpritePhase::ended || !bot.alive) return;
    // Knocked down while picking up: the knock-down gets it up, not this. Merely shown down (an
    // explosion's "hit3") nothing else would ever free it.
    if (knockedDown(bot)) {
        bot.removeSpriteListener("botPickupAnim");
        return;
    }
    bot.playSequence(bot.withWeapon("stand"));
    bot.removeSpriteListener("botPickupAnim");
    bot.gettingHit = 0;
    bot.attack = false;
}

}  // namespace botAi
