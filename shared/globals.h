#pragma once
// The game's shared state: every global, with its first value. globalsSetup() (start-up) gives
// them these values in order and loads the modules, sounds and music. Module objects (playerMgr,
// Sck, dpadMgr) live in their own headers.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/hub_link.h"
#include "platform/ads.h"
#include "platform/audio.h"
#include "platform/display.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/sprite.h"
#include "platform/timer.h"
#include "shared/ordered_table.h"

struct fighter;
struct pickup;
struct bomb;
struct tornado;
struct punchSensor;
struct droppedWeapon;
struct directionPad;

// ---- Records of the other subsystems that the shared state holds ------------------------------

/// The signed-in user as the web service gives it (absent fields are absent, not 0 or "").
struct userRecord {
    std::string playername;
    std::string password;
    std::optional<std::string> country;
    std::optional<double> wins, losts, points;
    std::optional<double> result;
    /// The session token of the sign-in reply, for the result requests; kept in memory only.
    std::optional<std::string> token{};
};

/// The web service's settings.
struct serverSettings {
    std::optional<double> minVersion, version, numPlayers, maps;
    std::vector<std::string> map_names;
};

/// Name and country of one bot of the coming bot match.
struct botProfile {
    std::string name;
    std::optional<std::string> country;
};

// ---- Screen ------------------------------------------------------------------------------------
inline constexpr double W = 1024, H = 768;
inline constexpr double screenW = W, screenH = H;
inline constexpr double centerX = W / 2, centerY = H / 2;
/// How near the screen's edges the per-frame update lets a fighter come.
inline constexpr double arenaMargin = 80;

// ---- Identity, server and account --------------------------------------------------------------
extern std::string serverIP;
/// A fresh 32-hex id at start-up; the player name after sign-in.
extern std::string myId;
extern std::optional<userRecord> loggedUser;
extern std::optional<serverSettings> settings;
inline constexpr int myVersion = 1;

// ---- Kind of match ------------------------------------------------------------------------------
extern bool botMode;  // false
extern bool peMode;   // false
extern int numBots;   // 1

// ---- Registries of the match (walked in insertion order) -----------------------------------------
extern OrderedTable<std::string, std::shared_ptr<fighter>> players;
/// Bot profiles of the coming bot match; bots[0] is bot 1 (createBot takes the 1-based index).
extern std::vector<botProfile> bots;
extern OrderedTable<std::string, std::shared_ptr<pickup>> weapons;
extern OrderedTable<std::string, std::shared_ptr<bomb>> bombs;
/// A peer's two tornadoes under 1 and 2.
extern OrderedTable<int, std::shared_ptr<tornado>> tornados;
/// Fighter id to presence state.
extern OrderedTable<std::string, int> alivePlayers;

// ---- Progress of the match ----------------------------------------------------------------------
extern int gameStarted;  // 0
extern std::shared_ptr<fighter> secondPosition;
extern std::shared_ptr<fighter> thirdPosition;

/// Names of the values of currentState; only menu, lightning and inGame occur.
enum class gameStates { menu = 0, pause = 1, gameOver = 2, levelSelection = 3, lightning = 4, inGame = 5 };
extern gameStates currentState;  // menu

// ---- Matchmaking ---------------------------------------------------------------------------------
extern OrderedTable<std::string, std::string> clients;
extern OrderedTable<std::string, std::string> clientsReady;
extern int clients_num;         // 0
extern int clients_deal;        // 0
extern int clients_numDeals;    // 0
extern int newChannelReceived;  // 0
extern int listUpdate;          // 0
extern std::optional<std::string> newChannel;
extern int map1, map2;  // 0, 0
/// Result of the last subscription to the main channel (false until one is made).
extern bool Con;

// ---- Map vote, pre-match table and chat ------------------------------------------------------------
extern int map1Vote, map2Vote;  // 0, 0
extern double TextPosY;         // 150
/// Made at start-up on the top level, above every scene.
extern platform::Group textGroup;
extern platform::Group chatGroup;
/// Chat lines, newest first, at most 4.
extern std::vector<std::string> allmessages;

// ---- Tunables --------------------------------------------------------------------------------------
inline constexpr double punchDistance = 90;
inline constexpr int lowHurt = 2;
inline constexpr int mediumHurt = 4;
inline constexpr int rand1 = 25000, rand2 = 40000;
inline constexpr double hitImageDist = 40;
inline constexpr double hitImageTime = 500;
inline constexpr double hitImageScale = 1.5;
/// Pickup kinds online, in wire order (the CreateWeapon `rnd` counts from 1 into this list).
inline const std::vector<std::string> objects = {"gun", "bomb", "stick", "pistol", "aid", "light", "tornado"};
/// Pickup kinds against bots (no bomb).
inline const std::vector<std::string> objects2 = {"gun", "stick", "pistol", "aid", "light", "tornado"};

// ---- Audio and ads -----------------------------------------------------------------------------------
extern platform::Sound soundBombDrop, soundExplosion, soundPistolFire, soundStickHit, soundPunch;
extern platform::Sound soundAttack1, soundAttack2, soundAttack3, soundAttack4;
extern platform::Sound soundHit1, soundHit2, soundHit3, soundHit4;
extern platform::Sound soundBell, soundTornado, soundLight, soundClick, soundBack, soundSuccess;
extern platform::Sound backgroundMusic;
extern bool soundMute;                             // false
extern std::optional<int> backgroundMusicChannel;  // absent
extern bool adsDisplay;                            // false

/// Hides any ad, then asks for one of the kind: "banner" takes the banner unit id, any other kind
/// the interstitial one.
void showAd(const std::string& kind);
/// The ad service's listener; ignores every event.
void adListener(const platform::AdEvent& event);

// ---- Globals other parts make (null/empty until they do) --------------------------------------------
extern std::shared_ptr<directionPad> dpad;
extern std::shared_ptr<fighter> player;
extern std::shared_ptr<fighter> bot;
extern std::shared_ptr<punchSensor> dummyCollision;
extern platform::Group weaponsGroup, playersGroup, objectsGroup;
/// The bomb-aim marker.
extern platform::DisplayObject dummyCircle;
/// The latest bomb's explosion sprite, landing line and flight-sound channel. (The sprite is not
/// called `explosion`: that name is the explosion sheet's frame-data module.)
extern platform::Sprite explosionSprite;
extern platform::Shape bombExplosionSurface;
extern std::optional<int> handleBombDrop;
/// The latest weapon image flying out of a fighter's hands.
extern std::shared_ptr<droppedWeapon> dropWeapon;
extern platform::Timer weaponTimer;
/// The match scene's item spawner.
extern std::function<void()> weaponEvent;
/// The match scene's recovery from a light hit, attached to the local fighter's sprite under the
/// name "playerStandAnim" (fighter::setSpriteListener); it detaches itself with
/// removeSpriteListener("playerStandAnim").
extern std::function<void(fighter&, const platform::SpriteEvent&)> playerStandAnim;
/// A bot's per-frame behaviour.
extern std::function<void(fighter&)> botEnterFrame;
/// A bot punch sensor's contact handler.
extern std::function<void(punchSensor&, const platform::CollisionEvent&)> onBotLocalCollision;
/// The current hub connection, or null.
extern std::shared_ptr<HubLink> hub;
extern platform::Timer botTimer;
extern platform::Listener onKeyEvent;
extern platform::Timer joinTimer;
extern platform::DisplayObject titles;
extern platform::Text mapAtext, mapBtext;

// ---- Helpers ------------------------------------------------------------------------------------------
/// A fresh id: the MD5 hex digest of the ms timer followed by a random fraction, both as decimals.
std::string freshId();
/// The text freshId digests: ms (to the microsecond) then the fraction, both in plain decimals.
std::string freshIdText(double ms, double fraction);

/// The global set-up, once per run: modules, devices, physics, the random seed, every first value,
/// the fighters' sheets, the sounds and the music. Needs a runtime.
void globalsSetup();
/// Puts every global back to its first value (tests use it between cases); loads nothing.
void resetGlobals();
