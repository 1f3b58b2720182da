/*
 * Gives each test a headless game world and takes it down again. SetUp signs a player up with the
 * test web service and keeps the returned token in the logged user; a start helper then enters the
 * game scene and notes the clock, from which sinceBuilt and runTo measure. Online matches send
 * through the recorder, which tests read back. TearDown leaves a match still running before it
 * resets the globals and drops the harness.
 */
#include "fixture.h"

#include <chrono>
#include <thread>

#include "platform/audio.h"
#include "platform/device.h"
#include "platform/files.h"
#include "platform/http.h"
#include "platform/scene.h"
#include "screens/webService.h"
#include "shared/startup.h"

void GameTest::SetUp() {
    WebServiceTest::SetUp();
    // SDL reads these when it starts, so they are set before the harness exists; no display or
    // sound device is then needed.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    platform::overrideDocumentsDirectory(dir.path / "documents");
    harness = std::make_unique<platform::Harness>();
    registerScreens();
    globalsSetup();
    platform::seed(7);
    webService.setBaseUrl(base());
    auto reg = registerPlayer("me", "me@example.org");
    ASSERT_TRUE(reg.is_object());
    myId = "me";
    loggedUser = userRecord{"me", "", std::string("Chad"), 0, 0, 0, std::nullopt, reg.value("token", std::string())};
    recorder = std::make_shared<RecordingHub>();
    platform::clearAudioLog();
}

void GameTest::TearDown() {
    if (platform::currentSceneName() == std::optional<std::string>("game")) leaveMatch();
    harness->frames(20);
    resetGlobals();
    hub = nullptr;
    harness.reset();
    platform::overrideDocumentsDirectory({});
    webService.setBaseUrl("");
}

void GameTest::startBotMatch(int n) {
    botMode = true;
    numBots = n;
    bots.clear();
    for (int i = 1; i <= n; ++i) bots.push_back(botProfile{"bot" + std::to_string(i), std::string("Peru")});
    ASSERT_TRUE(platform::gotoScene("game", 0));
    builtAt = platform::getTimer();
    // The bots stand passive: their minds are tested on their own.
    botEnterFrame = {};
    onBotLocalCollision = {};
}

void GameTest::startOnlineMatch() {
    botMode = false;
    hub = recorder;
    ASSERT_TRUE(platform::gotoScene("game", 0));
    builtAt = platform::getTimer();
}

double GameTest::sinceBuilt() const { return platform::getTimer() - builtAt; }

// The 1e-9 of slack keeps a clock that lands a rounding error short of ms from costing one more
// frame.
void GameTest::runTo(double ms) {
    while (sinceBuilt() + 1e-9 < ms) harness->frames(1);
}

nlohmann::json GameTest::account() { return loginByName("me", "pw"); }

bool GameTest::waitAccount(const std::function<bool(const nlohmann::json&)>& until) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        harness->frames(1);
        if (platform::httpPending() == 0 && until(account())) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // One last look, so a change that arrives just as the deadline passes still counts.
    return until(account());
}

bool GameTest::tapObject(const std::string& name) {
    auto o = harness->find(name);
    if (!o) return false;
    const auto b = o.contentBounds();
    harness->tap((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
    return true;
}

int GameTest::plays(const platform::Sound& s) const {
    int n = 0;
    // Counted by file name, so sounds sharing a file share a count; an empty sound counts zero.
    for (const auto& r : platform::audioLog())
        if (r.kind == platform::AudioRecord::Kind::played && s && r.file == s.file()) ++n;
    return n;
}

std::string GameTest::png(const std::string& name) {
    const std::string path = std::string(KOLVANE_MATCH_PNG_DIR) + "/" + name + ".png";
    EXPECT_TRUE(harness->renderPng(path));
    return path;
}
