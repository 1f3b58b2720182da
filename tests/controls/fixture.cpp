/*
 * Runs a headless match for the controls tests by playing the real "game" scene rather than a mock
 * of it. SetUp boots the harness, screens and globals; startMatch then enters the scene and puts
 * it into a known state, so it must come before helpers that use the player, bots or items. The
 * touch helpers feed a pointer event and run one frame, so the game has handled the touch when
 * they return.
 */
#include "fixture.h"

#include <cstdlib>

#include "platform/audio.h"
#include "platform/device.h"
#include "platform/scene.h"
#include "screens/webService.h"
#include "shared/startup.h"

void ControlsTest::SetUp() {
    // SDL reads its driver names from the environment when it initialises, so both are set before
    // the harness is built.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    harness = std::make_unique<platform::Harness>();
    registerScreens();
    globalsSetup();
    // No web service: a loss reported on leaving is refused at once and dropped.
    webService.setBaseUrl("http://127.0.0.1:9");
    platform::seed(1);
    myId = "me";
    loggedUser = userRecord{"me", "", std::string("Norway"), 0, 0, 0, std::nullopt};
    recorder = std::make_shared<RecordingHub>();
    hub = recorder;
    buttonAHeld = buttonBHeld = false;
}

void ControlsTest::TearDown() {
    leave();
    harness->frames(2);
    resetGlobals();
    hub = nullptr;
    harness.reset();
    webService.setBaseUrl("");
}

void ControlsTest::startMatch(bool bots, int botCount, double x, double y, bool started) {
    botMode = bots;
    numBots = botCount;
    ::bots.clear();
    // The parameter hides the global list, hence the `::`. Ids run from "bot1", the same names
    // botAt builds.
    for (int i = 1; i <= botCount; ++i) ::bots.push_back(botProfile{"bot" + std::to_string(i), std::string("Chile")});
    hub = bots ? nullptr : recorder;
    ASSERT_TRUE(platform::gotoScene("game", 0));
    // The bell is rung here rather than by its timer, and the end check is held off, so that a
    // test of several seconds is not ended by them; the bots stand passive.
    gameStartTimer.cancel();
    endCheckStarter.cancel();
    botEnterFrame = {};
    onBotLocalCollision = {};
    player->sprite.setPosition(x, y);
    player->sprite.setXScale(-1);
    for (int i = 1; i <= botCount; ++i)
        if (auto b = botAt(i)) b->sprite.setPosition(100.0 * i, 150);
    if (started) {
        if (bots) {
            ringStartBell();
        } else {
            gameStarted = 1;
            player->gettingHit = 0;
        }
    }
    frames(1);
    // Whatever entering the scene sent or played is dropped, so a test counts only what it causes
    // itself.
    recorder->sent.clear();
    platform::clearAudioLog();
}

void ControlsTest::leave() {
    if (platform::currentSceneName() == std::optional<std::string>("game")) leaveMatch();
    harness->frames(1);
}

std::shared_ptr<fighter> ControlsTest::botAt(int i) const { return players.get("bot" + std::to_string(i)); }

void ControlsTest::place(const std::shared_ptr<fighter>& f, double x, double y) {
    f->sprite.setPosition(x, y);
    frames(2);
}

std::shared_ptr<pickup> ControlsTest::itemUnderPlayer(const std::string& kind) {
    const auto& list = botMode ? objects2 : objects;
    // Indices start at 1: the first entry gives 1. The kind must be in the list, since a miss
    // gives size + 1.
    const int index = static_cast<int>(std::find(list.begin(), list.end(), kind) - list.begin()) + 1;
    auto item = playerMgr.createWeapon(player->x(), player->y(), std::nullopt, index);
    frames(1);
    return item;
}

void ControlsTest::press(ScreenPoint at, platform::TouchId id) {
    harness->touchBegan(id, at.x, at.y);
    frames(1);
}

void ControlsTest::release(ScreenPoint at, platform::TouchId id) {
    harness->touchEnded(id, at.x, at.y);
    frames(1);
}

void ControlsTest::holdPad(double dx, double dy) {
    // The first call puts the finger down; later ones slide the same touch until releasePad lifts
    // it.
    if (!dpadActive)
        harness->touchBegan(idPad, padPoint.x + dx, padPoint.y + dy);
    else
        harness->touchMoved(idPad, padPoint.x + dx, padPoint.y + dy);
    frames(1);
}

void ControlsTest::releasePad() {
    harness->touchEnded(idPad, padPoint.x, padPoint.y);
    frames(1);
}

bool ControlsTest::untilSequence(const fighter& f, const std::string& seq, int maxFrames) {
    return harness->runUntil([&] { return f.sequence() == seq; }, maxFrames);
}

int ControlsTest::plays(const platform::Sound& s) const {
    int n = 0;
    for (const auto& r : platform::audioLog())
        if (r.kind == platform::AudioRecord::Kind::played && s && r.file == s.file()) ++n;
    return n;
}
