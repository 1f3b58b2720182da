// The fighter record, its sprite sequences and the making of fighters and bots.
#include "fighters/player.h"

#include <algorithm>

#include "net/sck.h"
#include "platform/device.h"
#include "shared/globals.h"
#include "shared/text.h"

#include "shared/cat1.h"
#include "shared/cat2.h"

PlayerMgr playerMgr;

namespace {

struct SequenceRow {
    const char* name;
    int sheet;
    int start;
    int count;
    double time;
    bool loops;
};

// name, sheet, first frame, frames, ms of one run, loops (else plays once)
constexpr SequenceRow sequenceRows[] = {
#include "fighters/sequences.inc"
};

// Every fighter made in this run that may still be on screen, to find one by its sprite.
std::vector<std::weak_ptr<fighter>> madeFighters;

platform::FixtureDef fighterFixture(std::optional<collisionFilter> filter) {
    platform::FixtureDef fix;
    fix.density = 1;
    fix.friction = 0.3;
    fix.bounce = 0;
    fix.isSensor = true;
    fix.radius = 70;
    fix.filter = filter;
    return fix;
}

void addFighterBody(fighter& f, std::optional<collisionFilter> filter) {
    platform::BodyDef def;
    def.fixtures = {fighterFixture(filter)};
    def.fixedRotation = true;
    def.gravityScale = 0;
    platform::addBody(f.sprite, def);
}

std::shared_ptr<fighter> newFighterSprite(double x, double y) {
    auto f = std::make_shared<fighter>();
    f->sprite = platform::newSprite(playersGroup, playerMgr.sheet1, playerMgr.sequences);
    f->sprite.setPosition(x, y);
    f->sprite.setAlpha(1);
    madeFighters.erase(std::remove_if(madeFighters.begin(), madeFighters.end(),
                                      [](const std::weak_ptr<fighter>& w) { return w.expired(); }),
                       madeFighters.end());
    madeFighters.push_back(f);
    return f;
}

// Health bar, shadow and name tag, into playersGroup after the sprite. The per-frame update
// places them.
void addDecorations(fighter& f) {
    f.healthBar = platform::newRect(playersGroup, 0, 0, 100, 10);
    f.healthBar.setFillColor({0, 255, 0, 255});
    f.shadow = platform::newRoundedRect(playersGroup, 0, 0, 80, 50, 25);
    f.shadow.setFillColor({0, 0, 0, 255});
    f.shadow.setAlpha(0.25);
    platform::TextOptions t;
    t.text = firstChars(f.id, 9);
    t.width = 600;
    t.height = 100;
    t.font = platform::systemFontBold;
    t.fontSize = 20;
    f.title = platform::newText(playersGroup, t);
    f.title.setReferencePoint(platform::ReferencePoint::centerLeft);
}

void setCommonFields(fighter& f) {
    if (auto b = f.body()) {
        b.setFixedRotation(true);
        b.setGravityScale(0);
    }
    f.walkSpeed = 200;
    f.gettingHit = 1;
    f.ground = 0;
    f.moving = 0;
    f.type = "player";
    f.weapon.reset();
    f.weaponFound = nullptr;
    f.inAir = false;
    f.attack = false;
    f.bullets = 0;
    f.health = 100;
    f.alive = true;
    f.powerup.reset();
    f.sprite.setType("player");
}

void standUp(fighter& f) {
    f.sprite.toFront();
    f.playSequence("stand");
}

}  // namespace

// ---- fighter ------------------------------------------------------------------------------------

void fighter::playSequence(const std::string& name) {
    sprite.setSequence(name);
    sprite.play();
}

void fighter::setEnterFrame(std::function<void(fighter&, const platform::FrameEvent&)> fn) {
    enterFrame_.remove();
    std::weak_ptr<fighter> self = weak_from_this();
    enterFrame_ = platform::addEnterFrame([self, fn = std::move(fn)](const platform::FrameEvent& e) {
        if (auto f = self.lock()) fn(*f, e);
    });
}

void fighter::removeEnterFrame() { enterFrame_.remove(); }

void fighter::setSpriteListener(const std::string& name,
                                std::function<void(fighter&, const platform::SpriteEvent&)> fn) {
    removeSpriteListener(name);
    std::weak_ptr<fighter> self = weak_from_this();
    auto l = sprite.addSpriteListener([self, fn = std::move(fn)](const platform::SpriteEvent& e) {
        if (auto f = self.lock()) fn(*f, e);
    });
    spriteListeners_.emplace_back(name, l);
}

void fighter::removeSpriteListener(const std::string& name) {
    for (auto it = spriteListeners_.begin(); it != spriteListeners_.end();) {
        if (it->first == name) {
            it->second.remove();
            it = spriteListeners_.erase(it);
        } else {
            ++it;
        }
    }
}

bool fighter::hasSpriteListener(const std::string& name) const {
    return std::any_of(spriteListeners_.begin(), spriteListeners_.end(),
                       [&](const auto& e) { return e.first == name && e.second.active(); });
}

// ---- PlayerMgr ------------------------------------------------------------------------------------

void PlayerMgr::load() {
    sheet1 = platform::newImageSheet("images/cat1.png", cat1.getSheet());
    sheet2 = platform::newImageSheet("images/cat2.png", cat2.getSheet());
    sequences.clear();
    for (const auto& r : sequenceRows) {
        platform::SequenceData d;
        d.name = r.name;
        d.sheet = r.sheet == 1 ? sheet1 : sheet2;
        d.start = r.start;
        d.count = r.count;
        d.time = r.time;
        d.loopCount = r.loops ? 0 : 1;
        sequences.push_back(d);
    }
}

std::shared_ptr<fighter> PlayerMgr::create(double x, double y, double /*orientation*/,
                                           const std::optional<std::string>& id,
                                           const std::optional<std::string>& country) {
    auto f = newFighterSprite(x, y);
    if (!id) {
        f->id = myId;
        f->country = loggedUser ? loggedUser->country : std::nullopt;
        players.set(myId, f);
        if (!botMode) {
            // Announced before the body exists, so the echo of CreatePlayer finds us complete.
            Sck.sendCreatePlayer(x, y, f->xScale());
            addFighterBody(*f, playerCollisionFilter);
        } else {
            addFighterBody(*f, std::nullopt);
        }
    } else {
        f->id = *id;
        f->country = country;
        players.set(*id, f);
        addFighterBody(*f, botMode ? std::nullopt : std::optional(enemyCollisionFilter));
    }
    addDecorations(*f);
    setCommonFields(*f);
    if (botMode && platform::random(1, 2) == 1) f->sprite.setXScale(-1);
    standUp(*f);
    return f;
}

std::shared_ptr<fighter> PlayerMgr::createBot(double x, double y, int index) {
    if (index < 1 || static_cast<std::size_t>(index) > bots.size()) {
        platform::logLine("createBot: no bot profile " + std::to_string(index));
        return nullptr;
    }
    auto f = newFighterSprite(x, y);
    const botProfile& profile = bots[static_cast<std::size_t>(index) - 1];
    f->id = profile.name;
    f->country = profile.country;
    f->isBot = true;
    players.set(f->id, f);
    addFighterBody(*f, std::nullopt);
    addDecorations(*f);
    setCommonFields(*f);
    f->enemy = nullptr;
    f->rndEnemy = 0;
    f->fire = false;
    if (platform::random(1, 2) == 1) f->sprite.setXScale(-1);
    standUp(*f);
    f->tempPos = 0;
    f->escPos = 0;
    f->rnd = 0;
    f->nextAttack.reset();
    f->attack = false;
    f->botState.reset();
    f->stateChange = true;
    f->rndLoc = platform::newCircle(playersGroup, 100, 100, 10);
    f->rndLoc.setAlpha(0);

    auto sensor = std::make_shared<punchSensor>();
    sensor->myName = "botCollision";
    sensor->circle = platform::newCircle(playersGroup, x + punchDistance, y, 10);
    sensor->circle.setAlpha(0);
    platform::FixtureDef fix;
    fix.density = 0;
    fix.friction = 0;
    fix.bounce = 0;
    fix.radius = 10;
    platform::BodyDef def;
    def.fixtures = {fix};
    def.fixedRotation = true;
    if (auto b = platform::addBody(sensor->circle, def)) {
        std::weak_ptr<punchSensor> ws = sensor;
        sensor->collision = b.addCollision([ws](const platform::CollisionEvent& e) {
            auto s = ws.lock();
            if (s && onBotLocalCollision) onBotLocalCollision(*s, e);
        });
    }
    f->botCollision = sensor;

    f->setEnterFrame([](fighter& self, const platform::FrameEvent&) {
        if (botEnterFrame) botEnterFrame(self);
    });
    return f;
}

void PlayerMgr::removeFighter(fighter& f) {
    f.removeEnterFrame();
    f.removeSpriteListener("playerStandAnim");
    f.removeSpriteListener("playerHitAnim");
    f.shadow.removeSelf();
    f.healthBar.removeSelf();
    f.title.removeSelf();
    f.sprite.removeSelf();
    f.rndLoc.removeSelf();
    if (f.botCollision) {
        f.botCollision->collision.remove();
        f.botCollision->circle.removeSelf();
        f.botCollision->enemy = nullptr;
    }
    f.enemy = nullptr;
    f.weaponFound = nullptr;
}

std::shared_ptr<fighter> PlayerMgr::fighterOf(const platform::DisplayObject& o) const {
    if (!o) return nullptr;
    for (const auto& [id, f] : players)
        if (f && f->sprite == o) return f;
    for (const auto& w : madeFighters)
        if (auto f = w.lock(); f && f->sprite == o) return f;
    return nullptr;
}
