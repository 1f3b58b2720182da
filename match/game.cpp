// The match scene's lifecycle: building the arena, the HUD, the fighters and the timers; the map
// choice and its download; the exit confirmation; and leaving, which undoes all of it.
#include "match/game.h"

#include <cassert>
#include <cctype>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "fighters/player.h"
#include "match/bots.h"
#include "match/controls.h"
#include "net/sck.h"
#include "platform/audio.h"
#include "platform/device.h"
#include "platform/files.h"
#include "platform/http.h"
#include "platform/scene.h"
#include "screens/webService.h"
#include "shared/dpad_mgr.h"
#include "shared/globals.h"

bool exitAlertOpen = false;
bool matchOver = false;
std::optional<int> resultsSoundChannel;
bool buttonAHeld = false, buttonBHeld = false;

platform::Group screenGroup, bgGroup, overlayGroup;
platform::DisplayObject background2, background;
std::string currentMap;
platform::Text downloadText;
hudButton buttonB;
platform::DisplayObject buttonClose, buttonA, buttonC, buttonChat;
platform::TextField chatField;
std::optional<int> dpadActive;
platform::Timer gameStartTimer, playerWonTimer, aliveTimer, checkAliveTimer;
platform::Shape bgButtonFix;
platform::Alert exitAlert;

namespace {

platform::Listener frameListener, keyListener, globalCollision, playerCollision;
// Every fighter this scene made (dead ones too), so that leaving ends all of them.
std::vector<std::shared_ptr<fighter>> madeHere;
// From building to leaving; a late download must not draw on a view that is fading out.
bool matchLive = false;

const std::string defaultMapNames = "bg_road bg_hotel";

std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

platform::DisplayObject centredPicture(const std::string& file, platform::BaseDir dir) {
    auto pic = platform::newImage(bgGroup, file, 0, 0, dir);
    if (pic) {
        pic.setName("background");
        pic.setPosition(centerX, centerY);
    }
    return pic;
}

// Shows the arena from the documents directory; a file that is no picture is not kept under the
// map's name, so a later match downloads it again.
bool showDownloadedMap(const std::string& file) {
    background = centredPicture(file, platform::BaseDir::documents);
    if (!background) {
        platform::removeFile(file);
        return false;
    }
    background2.removeSelf();
    return true;
}

void chooseMap() {
    std::vector<std::string> names;
    if (settings && !settings->map_names.empty()) {
        for (const auto& entry : settings->map_names)
            for (auto& w : words(entry)) names.push_back(w);
    }
    if (names.empty()) names = words(defaultMapNames);
    // A single name is both maps of the vote.
    if (names.size() < 2) names.push_back(names.front());
    currentMap = (map1Vote > map2Vote ? names[0] : names[1]) + ".jpg";

    if (currentMap == "bg_hotel.jpg" || currentMap == "bg_road.jpg" || ::fileExists("images/" + currentMap)) {
        currentMap = "images/" + currentMap;
        background = centredPicture(currentMap, platform::BaseDir::resource);
        background2.removeSelf();
        return;
    }
    if (::fileExists(currentMap, platform::BaseDir::documents) && showDownloadedMap(currentMap)) return;

    platform::TextOptions t;
    t.text = "Downloading Map...";
    t.fontSize = 30;
    t.left = 200;
    t.top = centerY;
    t.width = 1000;
    t.height = 400;
    downloadText = platform::newText(bgGroup, t);
    downloadText.setName("downloadText");
    platform::logLine("Map download began: " + currentMap);
    webService.downloadMap(currentMap, onMapDownload);
}

platform::DisplayObject hudImage(const std::string& file, double x, double y, const std::string& name,
                                 std::optional<double> size = std::nullopt) {
    auto img = size ? platform::newImageRect(objectsGroup, file, *size, *size) : platform::newImage(objectsGroup, file);
    img.setPosition(x, y);
    img.setName(name);
    return img;
}

void showExitAlert() {
    // One exit alert at a time: while it shows it takes every touch and the back key.
    if (exitAlert.isOpen()) return;
    exitAlert = platform::showAlert("Exit", "Are you sure, you want to leave the match?\nYou will lose the match!",
                                    {"Yes", "No"}, onExitAlert);
}

void makeChatLines() {
    const double tops[] = {screenH - 35, screenH - 60, screenH - 85, screenH - 110};
    for (std::size_t i = chatGroup.numChildren(); i < 4; ++i) {
        platform::TextOptions t;
        t.fontSize = 20;
        t.left = 10;
        t.top = tops[i];
        t.width = screenW;
        t.height = 35;
        auto line = platform::newText(chatGroup, t);
        line.setName("chatLine" + std::to_string(i + 1));
    }
}

// The keys of the pad's four directions, and of the buttons A, B and C with their points.
constexpr double padX = 150, padY = screenH - 150, padReach = 50;
const std::vector<platform::PadKey> padKeys = {{"Up", 0, -1},   {"W", 0, -1}, {"Down", 0, 1},  {"S", 0, 1},
                                               {"Left", -1, 0}, {"A", -1, 0}, {"Right", 1, 0}, {"D", 1, 0}};
struct ButtonKey {
    const char* key;
    platform::DisplayObject* button;
};
const ButtonKey buttonKeys[] = {{"J", &buttonA}, {"K", &buttonB.image}, {"L", &buttonC}};

class GameScene : public platform::Scene {
public:
    void create(platform::Group& view) override { buildMatchScene(view); }
    void enter(platform::Group& view) override { screenGroup = view; }
    void exit(platform::Group& view) override { screenGroup = view; }
    void destroy(platform::Group&) override { screenGroup = {}; }
};

}  // namespace

bool fileExists(const std::string& fileName, platform::BaseDir dir) {
    if (fileName.empty()) throw std::invalid_argument("fileName is missing");
    return platform::fileExists(fileName, dir);
}

void bindMatchKeys() {
    // Each key presses its control only while that control shows (the pad hides under the results).
    if (dpad) platform::bindKeysToPad(padKeys, dpad->x(), dpad->y(), padReach, dpad->image);
    for (const auto& k : buttonKeys) platform::bindKeyToPoint(k.key, k.button->x(), k.button->y(), *k.button);
}

void unbindMatchKeys() {
    for (const auto& k : padKeys) platform::unbindKey(k.keyName);
    for (const auto& k : buttonKeys) platform::unbindKey(k.key);
}

void buildMatchScene(platform::Group& view) {
    // 1. The view and its five layers.
    matchLive = true;
    screenGroup = view;
    bgGroup = platform::newGroup(view);
    weaponsGroup = platform::newGroup(view);
    playersGroup = platform::newGroup(view);
    overlayGroup = platform::newGroup(view);
    objectsGroup = platform::newGroup(view);
    bgGroup.setName("bgGroup");
    weaponsGroup.setName("weaponsGroup");
    playersGroup.setName("playersGroup");
    overlayGroup.setName("overlayGroup");
    objectsGroup.setName("objectsGroup");

    // 2.
    exitAlertOpen = false;
    matchOver = false;
    adsDisplay = false;
    explosionPending = false;
    buttonAHeld = buttonBHeld = false;

    // 3. The placeholder.
    background2 = platform::newImage(bgGroup, "images/kv_menu2.jpg");
    background2.setName("background2");
    background2.setPosition(centerX, centerY);

    // 4. The touch catcher over the whole screen.
    bgButtonFix = platform::newRect(overlayGroup, 0, 0, screenW, screenH);
    bgButtonFix.setName("bgButtonFix");
    bgButtonFix.setVisible(false);
    bgButtonFix.setHitTestable(true);
    bgButtonFix.addTouch(onOverlayTouch);

    // 5.
    chooseMap();

    // 6 to 8. Buttons A, B and C.
    buttonA = hudImage("images/buttonA.png", screenW - 150, screenH - 150, "buttonA");
    buttonA.setAlpha(0.3);
    buttonA.addTouch(onButtonA);
    buttonB = hudButton{hudImage("images/buttonB.png", buttonA.x() - 250, screenH - 150, "buttonB"), 0};
    buttonB.image.setAlpha(0.3);
    buttonB.image.addTouch(onButtonB);
    buttonC = hudImage("images/buttonC.png", 750, 425, "buttonC");
    buttonC.setAlpha(0.3);
    buttonC.addTouch(onButtonC);

    // 9. The first item comes after 25 to 40 s.
    weaponTimer = platform::performWithDelay(static_cast<double>(platform::random(rand1, rand2)),
                                             [](const platform::TimerEvent&) {
                                                 if (weaponEvent) weaponEvent();
                                             });

    // 10 to 13. Close, the chat field above the screen, the chat button and the chat lines.
    buttonClose = hudImage("images/close.png", screenW - 60, 110, "buttonClose", 64);
    buttonClose.addTouch(onCloseButton);
    platform::TextFieldOptions field;
    field.id = "chatField";
    field.left = 0;
    field.top = -200;
    field.width = 300;
    field.height = 80;
    field.font = platform::systemFontBold;
    field.fontSize = 14;
    field.onEvent = onChatField;
    chatField = platform::newTextField(objectsGroup, field);
    buttonChat = hudImage("images/chat.png", 60, 110, "buttonChat", 64);
    buttonChat.addTouch(onChatButton);
    makeChatLines();

    // 14. The pad.
    dpadActive.reset();
    dpad = dpadMgr.create(padX, padY);
    dpad->image.setVisible(true);
    dpad->image.addTouch(onDpadTouch);

    // 15, 16. The local fighter and the bots.
    madeHere.clear();
    const auto x0 = static_cast<double>(platform::random(50, static_cast<std::int64_t>(W)));
    const auto y0 = static_cast<double>(platform::random(50, static_cast<std::int64_t>(H)));
    player = playerMgr.create(x0, y0);
    madeHere.push_back(player);
    if (botMode) {
        installBots();
        for (int i = 1; i <= numBots; ++i) {
            const auto x = static_cast<double>(platform::random(50, static_cast<std::int64_t>(W)));
            const auto y = static_cast<double>(platform::random(50, static_cast<std::int64_t>(H)));
            bot = playerMgr.createBot(x, y, i);
            if (bot) madeHere.push_back(bot);
        }
    }

    // 17, 18. The start and the end check, 3000 ms from now.
    if (botMode) {
        gameStartTimer = platform::performWithDelay(3000, [](const platform::TimerEvent&) { ringStartBell(); });
    } else {
        gameStartTimer = platform::performWithDelay(3000, [](const platform::TimerEvent&) { Sck.sendGameStart(); });
    }
    endCheckStarter = platform::performWithDelay(3000, [](const platform::TimerEvent&) { startEndCheck(); });

    // 19. The local punch sensor.
    dummyCollision = std::make_shared<punchSensor>();
    dummyCollision->myName = "dummyCollision";
    dummyCollision->circle = platform::newCircle(playersGroup, player->x() + punchDistance, player->y(), 10);
    dummyCollision->circle.setAlpha(0);
    dummyCollision->circle.setName("dummyCollision");
    {
        platform::FixtureDef fix;
        fix.density = 0;
        fix.friction = 0;
        fix.bounce = 0;
        fix.radius = 10;
        if (!botMode) fix.filter = dummyCollisionFilter;
        platform::BodyDef def;
        def.fixtures = {fix};
        def.fixedRotation = true;
        // Placed every frame: it must not fall (or gather speed) between two placements.
        def.gravityScale = 0;
        if (auto b = platform::addBody(dummyCollision->circle, def)) dummyCollision->collision = b.addCollision(onPunchSensorCollision);
    }

    // 20. The per-frame update and the collision handlers; the global one only once per run.
    frameListener = platform::addEnterFrame(onMatchFrame);
    if (auto b = player->body()) playerCollision = b.addCollision(onPlayerCollision);
    if (!globalCollision.active()) globalCollision = platform::addCollisionListener(onMatchCollision);

    // 21. Presence, online only.
    if (!botMode) {
        aliveTimer = platform::performWithDelay(1000, [](const platform::TimerEvent&) { sendHeartbeat(); }, 0);
        checkAliveTimer = platform::performWithDelay(1500, [](const platform::TimerEvent&) { checkSilence(); }, 0);
    }

    // 22. The hardware keys are the match's now.
    onKeyEvent.remove();
    keyListener = platform::addKeyListener(onMatchKeyEvent);

    installControls();
    bindMatchKeys();
}

void onMapDownload(const platform::DownloadEvent& event) {
    const std::string file = event.path.filename().string();
    // A download that an earlier match started ends in whatever match is on now: only the current
    // map's own download may touch the arena and its text.
    const bool ours = matchLive && bgGroup.valid() && file == currentMap;
    const bool shown = ours && downloadText.valid();
    switch (event.phase) {
        case platform::DownloadEvent::Phase::failed:
            platform::logLine("Map download failed: " + event.error);
            if (ours) downloadText.setText("Download failed! network error");
            break;
        case platform::DownloadEvent::Phase::progress: {
            std::string text = "Map Download progress: " + std::to_string(event.bytes);
            if (event.total && *event.total > 0) text += " of estimated: " + std::to_string(*event.total);
            if (ours) downloadText.setText(text);
            break;
        }
        case platform::DownloadEvent::Phase::completed:
            platform::logLine("Map download ended: " + file);
            if (shown) {
                if (showDownloadedMap(file)) {
                    downloadText.removeSelf();
                } else {
                    downloadText.setText("Download failed! network error");
                }
            } else {
                // Not this match's: only check that the file is a picture before keeping it.
                auto probe = platform::newImage(platform::stage(), file, 0, 0, platform::BaseDir::documents);
                if (probe) {
                    probe.removeSelf();
                } else {
                    platform::removeFile(file);
                }
            }
            break;
    }
}

void onExitAlert(const platform::AlertEvent& event) {
    if (event.action == platform::AlertEvent::Action::clicked && event.buttonIndex) {
        if (*event.buttonIndex == 0) {
            showAd("interstitial");
            leaveMatch();
        }
    }
    // Also when the alert is dismissed without a button (leaving dismisses it): a closed alert must
    // never leave the back key waiting for an answer that cannot come.
    exitAlertOpen = false;
}

bool onCloseButton(const platform::TouchEvent& event) {
    if (event.phase != platform::TouchPhase::began) return true;
    if (!matchOver) {
        showExitAlert();
    } else {
        leaveMatch();
    }
    return true;
}

bool onMatchKeyEvent(const platform::KeyEvent& event) {
    platform::logLine(std::string("key ") + (event.phase == platform::KeyPhase::down ? "down " : "up ") + event.keyName);
    if (event.keyName == "back" && event.phase == platform::KeyPhase::up && !exitAlertOpen) {
        exitAlertOpen = true;
        if (!matchOver) {
            showExitAlert();
        } else {
            leaveMatch();
        }
    } else if (event.keyName == "volumeUp" && event.phase == platform::KeyPhase::down) {
        if (platform::volume() < 1) platform::setVolume(platform::volume() + 0.1);
    } else if (event.keyName == "volumeDown" && event.phase == platform::KeyPhase::down) {
        if (platform::volume() > 0) platform::setVolume(platform::volume() - 0.1);
    }
    return true;
}

bool onOverlayTouch(const platform::TouchEvent& event) {
    if (event.phase == platform::TouchPhase::ended) {
        if (buttonBHeld) {
            if (player && player->weapon == std::optional<std::string>("bomb") && bombPressed == std::optional<bool>(true))
                releaseBomb();
            buttonBHeld = false;
        }
        if (buttonAHeld) buttonAHeld = false;
    }
    return true;
}

bool leaveMatch() {
    // 1. A loss when the player walks out of a match still being fought.
    if (player && player->alive && playerMgr.playersAlive() > 1 && loggedUser)
        webService.sendLost(loggedUser->playername, loggedUser->token.value_or(""));

    // 2.
    if (resultsSoundChannel) {
        platform::stop(*resultsSoundChannel);
    } else {
        platform::stopAll();
    }

    matchLive = false;

    // 3. Every timer of the match.
    for (auto* t : {&gameStartTimer, &endCheckStarter, &playerWonTimer, &resultsTimer, &weaponTimer, &aliveTimer,
                    &checkAliveTimer}) {
        t->cancel();
        *t = {};
    }
    leaveFrameState();
    leaveControls();
    leaveBots();
    unbindMatchKeys();
    if (exitAlert.isOpen()) exitAlert.dismiss();

    // 4.
    keyListener.remove();
    frameListener.remove();
    playerCollision.remove();

    // 5, 6.
    if (dummyCollision) {
        dummyCollision->collision.remove();
        dummyCollision->circle.removeSelf();
        dummyCollision->enemy = nullptr;
    }
    dummyCollision = nullptr;
    secondPosition = nullptr;
    thirdPosition = nullptr;

    // 7. Every fighter, in the match or fallen.
    for (auto& [id, f] : players.snapshot()) {
        players.erase(id);
        if (f) playerMgr.removeFighter(*f);
    }
    for (auto& f : madeHere)
        if (f) playerMgr.removeFighter(*f);
    madeHere.clear();
    player = nullptr;
    bot = nullptr;

    // 8.
    adsDisplay = false;
    peMode = false;
    exitAlertOpen = false;
    matchOver = false;
    clients_num = clients_deal = clients_numDeals = newChannelReceived = listUpdate = 0;
    TextPosY = 150;
    map1Vote = map2Vote = map1 = map2 = 0;
    gameStarted = 0;

    // 9. The bombs' flights, lines and explosions go with their entries.
    for (auto& [id, b] : bombs.snapshot()) {
        if (!b) continue;
        b->image.removeSelf();
        b->surface.removeSelf();
        b->explosion.removeSelf();
        if (b->dropSound) platform::stop(*b->dropSound);
    }
    alivePlayers.clear();
    weapons.clear();
    bombs.clear();
    tornados.clear();
    clients.clear();
    clientsReady.clear();
    explosionSprite.removeSelf();
    explosionSprite = {};
    bombExplosionSurface.removeSelf();
    bombExplosionSurface = {};
    handleBombDrop.reset();
    for (auto& o : platform::findObjects([](const platform::DisplayObject& o) { return o.type() == "bullet"; }))
        o.removeSelf();
    if (dropWeapon) {
        dropWeapon->flight.cancel();
        dropWeapon->image.removeSelf();
        dropWeapon = nullptr;
    }
    // Earlier drops still flying would file their item in the emptied `weapons` during the fade.
    for (auto& o : platform::findObjects([](const platform::DisplayObject& o) { return o.name() == "droppedWeapon"; }))
        o.removeSelf();
    // Every tornado (the player's, a peer's, a bot's): the player's would go on telling the hub its
    // goals with `botMode` already reset.
    for (auto& o : platform::findObjects([](const platform::DisplayObject& o) { return o.type() == "tornado"; })) {
        if (auto t = playerMgr.tornadoOf(o)) {
            t->steering.remove();
            t->removal.cancel();
            t->rndLoc.removeSelf();
            t->creator = nullptr;
        }
        platform::removeBody(o);
        o.removeSelf();
    }
    // A bolt still being drawn (above the scenes) ends on its next frame, as when a strike ends.
    if (currentState == gameStates::lightning) currentState = gameStates::inGame;

    // 10. The chat lines empty.
    for (std::size_t i = 0; i < allmessages.size(); ++i) platform::Text::from(chatGroup.child(i)).setText("");
    allmessages.clear();

    // 11.
    dpadMgr.destroy(dpad);
    dpad = nullptr;
    dpadMgr.destroyMgr();
    dpadActive.reset();

    // 12, 13. The hub is left for an online match only; the mode is needed until then.
    if (!botMode && hub) hub->unsubscribe();
    botMode = false;

    // 14.
    platform::gotoScene("s_MainMenu", 200);
    return true;
}

void registerGameScene() {
    platform::registerScene("game", [] { return std::make_unique<GameScene>(); });
}
