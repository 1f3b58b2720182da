#pragma once
// The player manager: fighters and everything that happens to them (walking, jumps, blows, items,
// bullets, bombs, deaths, tornadoes, lightning). Records are shared_ptr-held; every display object,
// body, timer and listener they hold is a platform handle, inert once removed, so a record may be
// touched by any late callback. Callers test `botMode` before any hub send; these operations do it
// themselves where a send is theirs.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/display.h"
#include "platform/physics.h"
#include "platform/runtime.h"
#include "platform/sprite.h"
#include "platform/timer.h"
#include "shared/vector2d.h"

// ---- Collision filters --------------------------------------------------------------------------
using collisionFilter = platform::CollisionFilter;
inline const collisionFilter playerCollisionFilter{1, 572};
inline const collisionFilter playerBulletCollisionFilter{2, 552};
inline const collisionFilter bombCollisionFilter{4, 73};
inline const collisionFilter enemyCollisionFilter{8, 679};
inline const collisionFilter weaponsCollisionFilter{16, 1};
inline const collisionFilter enemyBulletCollisionFilter{32, 523};
inline const collisionFilter dummyExplosionCollisionFilter{64, 4};
inline const collisionFilter dummyCollisionFilter{128, 8};
inline const collisionFilter dummyCircleCollisionFilter{256, 0};
inline const collisionFilter wallsCollisionFilter{512, 43};

struct fighter;
struct pickup;

/// A bot's AI state; absent means not yet chosen.
enum class BotState { none = 0, idle = 2, wander = 3, fetch = 4, fight5 = 5, fight6 = 6, hit, kick };

/// The invisible circle that finds a fighter within reach of a blow.
struct punchSensor {
    platform::Shape circle;  ///< radius 10, alpha 0, with its body
    int isCollision = 0;
    std::shared_ptr<fighter> enemy;
    std::string myName = "botCollision";
    platform::Listener collision;  ///< the bot sensor's contact listener
};

/// One combatant: an animated sprite with a circular sensor body and the fields below.
struct fighter : std::enable_shared_from_this<fighter> {
    platform::Sprite sprite;  ///< x, y, xScale, sequence, frame, velocity, gravity scale
    std::string id;
    std::optional<std::string> country;
    int health = 100;
    int gettingHit = 1;  ///< 1 busy, 0 free
    bool alive = true;
    std::optional<std::string> weapon;  ///< "gun", "pistol", "stick", "bomb"
    int bullets = 0;
    std::optional<std::string> powerup;  ///< "light", "tornado"
    std::shared_ptr<pickup> weaponFound;
    int moving = 0;
    bool inAir = false;  ///< the local fighter's own jump, from take-off to landing
    double ground = 0;
    bool attack = false;
    std::optional<std::string> nextAttack;  ///< absent (step 1), "attack2" .. "attack4"
    double walkSpeed = 200;
    std::string type = "player";
    std::optional<int> escape;
    platform::Shape healthBar;
    platform::Shape shadow;
    platform::Text title;

    // Bot fields (createBot).
    bool isBot = false;
    std::optional<BotState> botState;
    bool stateChange = true;
    std::shared_ptr<fighter> enemy;
    int rndEnemy = 0;
    int rnd = 0;
    bool fire = false;
    double tempPos = 0;
    int escPos = 0;
    platform::Shape rndLoc;
    std::shared_ptr<punchSensor> botCollision;

    // Sprite state, read through the sprite (neutral answers once it is removed).
    double x() const { return sprite.x(); }
    double y() const { return sprite.y(); }
    double xScale() const { return sprite.xScale(); }
    std::string sequence() const { return sprite.sequence(); }
    /// Lying down: knocked down ("hit4") or shown down ("hit3").
    bool isDown() const {
        const std::string s = sequence();
        return s == "hit3" || s == "hit4";
    }
    int frame() const { return sprite.frame(); }
    platform::Body body() const { return sprite.body(); }
    /// Stops it where it is, out of gravity's pull (the end of a jump or a flight).
    void halt() const {
        if (platform::Body b = body()) {
            b.setLinearVelocity(0, 0);
            b.setGravityScale(0);
        }
    }
    /// On its way up the screen (a jump before its top).
    bool rising() const {
        const platform::Body b = body();
        return b && b.velocityY() < 0;
    }
    /// The weapon-prefixed name of a base sequence: ("stand") -> "gunstand" with a gun, "stand" without.
    std::string withWeapon(const std::string& base) const { return weapon.value_or("") + base; }
    /// Sets a sequence and plays it.
    void playSequence(const std::string& name);

    /// The fighter's own per-frame listener slot: one handler, a new one replaces the old.
    void setEnterFrame(std::function<void(fighter&, const platform::FrameEvent&)> fn);
    void removeEnterFrame();
    bool hasEnterFrame() const { return enterFrame_.active(); }

    /// Named sprite-listener slots ("playerStandAnim", "playerHitAnim"): attaching under a name
    /// that is already attached replaces that listener, so one reaction never runs twice.
    void setSpriteListener(const std::string& name, std::function<void(fighter&, const platform::SpriteEvent&)> fn);
    void removeSpriteListener(const std::string& name);
    bool hasSpriteListener(const std::string& name) const;

private:
    platform::Listener enterFrame_;
    std::vector<std::pair<std::string, platform::Listener>> spriteListeners_;
};

/// An item lying on the arena.
struct pickup {
    platform::DisplayObject image;  ///< with its static sensor body; type "weapon"
    std::string name;               ///< its kind
    std::string type = "weapon";
    std::string id;
    std::optional<int> bullets;  ///< weapon kinds only
    platform::Shape shadow;
};

/// A weapon image flying out of a fighter's hands.
struct droppedWeapon {
    platform::DisplayObject image;
    std::string weapon;
    std::optional<int> bullets;
    bool player = false;  ///< the dropper was `player` or `bot`
    platform::Transition flight;
};

/// A thrown bomb. Each keeps its own landing line and explosion sprite, so several in the air at
/// once each explode once and leave nothing behind.
struct bomb {
    platform::DisplayObject image;  ///< 64 x 64 with its body; type "bombExplode"
    std::string type = "bombExplode";
    std::string id;
    std::string by;  ///< thrower's id
    platform::Shape surface;     ///< its landing line (type "bombSurface")
    platform::Sprite explosion;  ///< its explosion sprite (type "explosion")
    std::optional<int> dropSound;
    bool exploded = false;
};

/// A roaming tornado.
struct tornado : std::enable_shared_from_this<tornado> {
    platform::DisplayObject image;  ///< with its sensor body; type "tornado"
    platform::Shape rndLoc;         ///< its destination marker
    bool alive = true;
    double walkSpeed = 500;
    std::string type = "tornado";
    std::shared_ptr<fighter> creator;
    std::optional<int> id;  ///< 1 or 2; none for a bot's
    int reached = 0;
    int count = 0;
    platform::Listener steering;
    platform::Timer removal;

    double x() const { return image.x(); }
    double y() const { return image.y(); }
    double xScale() const { return image.xScale(); }
    platform::Body body() const { return image.body(); }
};

/// One line of a bolt with its end points.
struct boltLine {
    platform::Shape shape;
    Vector2D a, b;
    double width = 3;
};

/// One bolt of lightning, redrawn on every frame while it lasts.
struct lightningBolt {
    platform::Group group;
    Vector2D from, to;
    int counter = 0;
    bool done = false;
    std::vector<boltLine> lines;
    platform::Listener frame;
};

struct PlayerMgr {
    // ---- Fighters --------------------------------------------------------------------------------
    /// The local fighter (no id: `myId`, announced online) or a remote one (id given). orientation
    /// is accepted and not used.
    std::shared_ptr<fighter> create(double x, double y, double orientation = 1,
                                    const std::optional<std::string>& id = std::nullopt,
                                    const std::optional<std::string>& country = std::nullopt);
    /// A bot from bots[index - 1], with its punch sensor, destination marker and AI hook.
    std::shared_ptr<fighter> createBot(double x, double y, int index);
    /// Ends a fighter's part when a match is left: its listeners stop, its sprite, bar, shadow, tag,
    /// marker and sensor go, and the references it holds are let go.
    void removeFighter(fighter& f);
    /// The fighter whose sprite this is (searched in `players`, then every fighter still on screen).
    std::shared_ptr<fighter> fighterOf(const platform::DisplayObject& o) const;

    // ---- Movement, jumps, blows ------------------------------------------------------------------
    /// Faces the way of angle and walks at walkSpeed; an absent or 0 angle stops.
    void move(fighter& f, std::optional<double> angle);
    void move(tornado& t, std::optional<double> angle);
    /// Moves the bomb-aim marker `dummyCircle` the same way.
    void movePrediction(fighter& f, std::optional<double> angle);
    /// A peer's updatePlayer. play: 1 (or true) plays; sound "punch" or "attack1".."attack4".
    void move2(fighter& f, double x, double y, double orientation, const std::string& sequence, int frame,
               std::optional<int> play, const std::optional<std::string>& sound);
    /// A peer's jump (moving 1 or 0, weapon kind or absent).
    void jump(fighter& f, int moving, const std::optional<std::string>& weapon);
    /// Plays the (weapon) jump-kick sequence; null does nothing.
    void jumpKick(fighter* f);
    /// One blow: kind "hit1", "hit2", "hit3" (light), "hit4" (knock-down) or "stand" (release).
    /// direction: exactly 1 or -1 is a facing sign (-1 throws right), else an x to fly away from.
    void gotHit(fighter& f, int gettingHit, double direction, const std::string& kind, int frame = 1);
    /// Gets a fighter up at the end of its "hit4". Attached under the name "playerHitAnim":
    /// f.setSpriteListener("playerHitAnim", [](fighter& f, const platform::SpriteEvent& e) {
    ///     playerMgr.playerHitAnim(f, e); });
    void playerHitAnim(fighter& f, const platform::SpriteEvent& event);
    /// A comic hit picture near the fighter, growing for hitImageTime ms, in `objectsGroup`.
    platform::DisplayObject hitImage(const fighter& f, const std::string& file);

    // ---- Items, projectiles, explosions, deaths (items) -------------------------------------------
    /// An item. kindIndex counts from 1 in the mode's kind list (drawn when absent); an index outside
    /// the list makes nothing (null). Without id: a fresh id, announced online.
    std::shared_ptr<pickup> createWeapon(double x, double y, const std::optional<std::string>& id = std::nullopt,
                                         std::optional<int> kindIndex = std::nullopt,
                                         std::optional<int> bullets = std::nullopt);
    void deleteWeapon(const std::string& id);
    /// Drops a weapon from a fighter (default `player`, its weapon and uses); keepSequence leaves
    /// its sequence alone.
    void dropWeapon(std::shared_ptr<fighter> f = nullptr, const std::optional<std::string>& weapon = std::nullopt,
                    std::optional<int> bullets = std::nullopt, bool keepSequence = false);
    platform::DisplayObject createBullet(double x, double y, double xScale);
    platform::DisplayObject createEnemyBullet(double x, double y, double xScale);
    std::shared_ptr<bomb> createBomb(double x, double y, double vx, double vy, double landX, double landY,
                                     double orientation, const std::optional<std::string>& id,
                                     const std::optional<std::string>& by);
    /// A new explosion sprite, parked above the screen.
    platform::Sprite bombAddPhysics();
    /// A peer's death; null does nothing.
    void die(fighter* f);
    int playersAlive() const;
    /// Mode 1: nearest free enemy; mode 2: the last met; else null.
    std::shared_ptr<fighter> nearestEnemy(const fighter& botF, int mode);

    // ---- Power-ups (items) ----------------------------------------------------------------------------
    /// A peer's power-up: "light" or "tornado".
    void powerup(fighter& caster, const std::string& power,
                 const std::optional<std::string>& tornadoId = std::nullopt);
    /// A tornado at its creator's place with its marker at (100, 100), body and 5000 ms life. A peer's
    /// (peer true) walks to its marker and is filed in `tornados` under id; the match scene's own
    /// and bots' (peer false) draw destinations by `reached`, each new one given to onDestination.
    std::shared_ptr<tornado> createTornado(const std::shared_ptr<fighter>& creator, std::optional<int> id, bool peer,
                                           std::function<void(tornado&, double, double)> onDestination = {});
    void updateTornado(tornado* t, std::optional<double> x, std::optional<double> y);
    /// The tornado whose picture this is (a peer's or a live own or bot's one), or null.
    std::shared_ptr<tornado> tornadoOf(const platform::DisplayObject& image) const;
    std::shared_ptr<lightningBolt> createLightning(double x1, double y1, double x2, double y2,
                                                   const platform::Group& group = {});
    /// One victim of a light: its bolt from the top of the screen, then a knock-down backwards.
    void strikeWithLightning(fighter& f);

    // ---- Chat (the match scene) ------------------------------------------------------------------------
    /// Puts name + ": " + text first in `allmessages` (at most 4) and shows them on the chat lines.
    void chatUpdate(const std::string& name, const std::string& text);

    // ---- Loaded at start-up -----------------------------------------------------------------------------
    /// Builds the two fighter sheets and the sequence list; called by the global set-up.
    void load();
    platform::ImageSheet sheet1, sheet2;
    std::vector<platform::SequenceData> sequences;
};

extern PlayerMgr playerMgr;
