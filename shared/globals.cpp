#include "shared/globals.h"

#include <charconv>
#include <chrono>
#include <cstdio>

#include "fighters/player.h"
#include "platform/device.h"
#include "platform/md5.h"
#include "platform/settings.h"
#include "shared/dpad_mgr.h"

std::string serverIP;
std::string myId;
std::optional<userRecord> loggedUser;
std::optional<serverSettings> settings;

bool botMode = false;
bool peMode = false;
int numBots = 1;

OrderedTable<std::string, std::shared_ptr<fighter>> players;
std::vector<botProfile> bots;
OrderedTable<std::string, std::shared_ptr<pickup>> weapons;
OrderedTable<std::string, std::shared_ptr<bomb>> bombs;
OrderedTable<int, std::shared_ptr<tornado>> tornados;
OrderedTable<std::string, int> alivePlayers;

int gameStarted = 0;
std::shared_ptr<fighter> secondPosition;
std::shared_ptr<fighter> thirdPosition;
gameStates currentState = gameStates::menu;

OrderedTable<std::string, std::string> clients;
OrderedTable<std::string, std::string> clientsReady;
int clients_num = 0;
int clients_deal = 0;
int clients_numDeals = 0;
int newChannelReceived = 0;
int listUpdate = 0;
std::optional<std::string> newChannel;
int map1 = 0, map2 = 0;
bool Con = false;

int map1Vote = 0, map2Vote = 0;
double TextPosY = 150;
platform::Group textGroup;
platform::Group chatGroup;
std::vector<std::string> allmessages;

platform::Sound soundBombDrop, soundExplosion, soundPistolFire, soundStickHit, soundPunch;
platform::Sound soundAttack1, soundAttack2, soundAttack3, soundAttack4;
platform::Sound soundHit1, soundHit2, soundHit3, soundHit4;
platform::Sound soundBell, soundTornado, soundLight, soundClick, soundBack, soundSuccess;
platform::Sound backgroundMusic;
bool soundMute = false;
std::optional<int> backgroundMusicChannel;
bool adsDisplay = false;

std::shared_ptr<directionPad> dpad;
std::shared_ptr<fighter> player;
std::shared_ptr<fighter> bot;
std::shared_ptr<punchSensor> dummyCollision;
platform::Group weaponsGroup, playersGroup, objectsGroup;
platform::DisplayObject dummyCircle;
platform::Sprite explosionSprite;
platform::Shape bombExplosionSurface;
std::optional<int> handleBombDrop;
std::shared_ptr<droppedWeapon> dropWeapon;
platform::Timer weaponTimer;
std::function<void()> weaponEvent;
std::function<void(fighter&, const platform::SpriteEvent&)> playerStandAnim;
std::function<void(fighter&)> botEnterFrame;
std::function<void(punchSensor&, const platform::CollisionEvent&)> onBotLocalCollision;
std::shared_ptr<HubLink> hub;
platform::Timer botTimer;
platform::Listener onKeyEvent;
platform::Timer joinTimer;
platform::DisplayObject titles;
platform::Text mapAtext, mapBtext;

void showAd(const std::string& kind) {
    const auto& s = platform::settings();
    platform::adsHide();
    if (kind == "banner") {
        platform::adsShow(platform::AdKind::banner, 0, 0, s.adBannerId);
    } else {
        platform::adsShow(platform::AdKind::interstitial, 0, 0, s.adInterstitialId);
    }
}

void adListener(const platform::AdEvent&) {}

namespace {
const auto programStart = std::chrono::steady_clock::now();
}  // namespace

std::string freshIdText(double ms, double fraction) {
    char timer[32];
    std::snprintf(timer, sizeof timer, "%.3f", ms);
    // Shortest exact digits in positional form; %g would write a fraction below 0.0001 with an
    // exponent.
    char digits[400];
    auto end = std::to_chars(digits, digits + sizeof digits, fraction, std::chars_format::fixed).ptr;
    return std::string(timer) + std::string(digits, end);
}

std::string freshId() {
    // The program's own running time, to the microsecond: the frame clock still reads 0 during the
    // start-up and the generator is seeded with whole seconds, so two starts within one second
    // would otherwise make the same id.
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - programStart).count();
    return platform::md5Hex(freshIdText(ms, platform::randomFraction()));
}

void resetGlobals() {
    botMode = false;
    peMode = false;
    numBots = 1;
    secondPosition = nullptr;
    thirdPosition = nullptr;
    alivePlayers.clear();
    players.clear();
    bots.clear();
    tornados.clear();
    weapons.clear();
    bombs.clear();
    clients.clear();
    clientsReady.clear();
    clients_num = 0;
    clients_deal = 0;
    clients_numDeals = 0;
    newChannelReceived = 0;
    listUpdate = 0;
    TextPosY = 150;
    map1Vote = 0;
    map2Vote = 0;
    map1 = 0;
    map2 = 0;
    gameStarted = 0;
    settings.reset();
    loggedUser.reset();
    allmessages.clear();
    newChannel.reset();
    currentState = gameStates::menu;
    Con = false;
    soundMute = false;
    backgroundMusicChannel.reset();
    adsDisplay = false;
    dpad = nullptr;
    player = nullptr;
    bot = nullptr;
    dummyCollision = nullptr;
    dropWeapon = nullptr;
    handleBombDrop.reset();
}

namespace {
platform::Sound effect(const char* file) { return platform::loadSound(file); }
}  // namespace

void globalsSetup() {
    // G1, G2: the vector type and the geometry functions are plain code; G3: Sck is a module object.
    // G4: ads.
    adsDisplay = false;
    const auto& s = platform::settings();
    if (!s.adBannerId.empty()) platform::adsInit(s.adProvider, s.adBannerId, adListener);
    // G5: the pad and a button are held at the same time.
    platform::setMultitouch(true);
    // G6: physics never sleeps; gravity down the screen.
    platform::setGravity(0, 9.8);
    // G7.
    platform::setIdleTimer(false);
    // G8: dpadMgr is a module object.
    dpad = nullptr;
    // G9 to G11.
    platform::seed(static_cast<std::uint64_t>(platform::clockSeconds()));
    serverIP = s.serverAddress;
    myId = freshId();
    // G12.
    resetGlobals();
    textGroup = platform::newGroup();
    chatGroup = platform::newGroup();
    // G13.
    playerMgr.load();
    // G14, G15: the screen sizes are constants; Con, soundMute and the music channel were reset.
    // G16: the effects, in this order.
    soundBombDrop = effect("sounds/bombDrop.mp3");
    soundExplosion = effect("sounds/bombExplosion.mp3");
    soundPistolFire = effect("sounds/pistolFire.mp3");
    soundStickHit = effect("sounds/stickHit.mp3");
    soundPunch = effect("sounds/punch.mp3");
    soundAttack1 = effect("sounds/hi yah.mp3");
    soundAttack2 = effect("sounds/ho.mp3");
    soundAttack3 = effect("sounds/ha.mp3");
    soundAttack4 = effect("sounds/heya ho.mp3");
    soundHit1 = effect("sounds/Right Hook.mp3");
    soundHit2 = effect("sounds/Left Hook.mp3");
    soundHit3 = effect("sounds/Batman Punch.mp3");
    soundHit4 = effect("sounds/Upper Cut.mp3");
    soundBell = effect("sounds/bell.mp3");
    soundTornado = effect("sounds/tornado.mp3");
    soundLight = effect("sounds/light.mp3");
    soundClick = effect("sounds/click.mp3");
    soundBack = effect("sounds/back.mp3");
    soundSuccess = effect("sounds/success.mp3");
    // G17.
    backgroundMusic = platform::loadStream("sounds/Tovik-AngryMod.mp3");
}
