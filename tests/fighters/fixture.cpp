/*
 * Builds a bare match without entering a scene: three empty layers, a recording hub and
 * gameStarted already at 1. Tests then make fighters through local, which also sets the global
 * `player`, or through remote, which passes an id and a country.
 */
#include "fixture.h"

#include "platform/device.h"

void MatchTest::SetUp() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    harness = std::make_unique<platform::Harness>();
    globalsSetup();
    platform::seed(1);
    myId = "me";
    loggedUser = userRecord{"me", "", std::string("Norway"), 0, 0, 0, std::nullopt};
    weaponsGroup = platform::newGroup();
    playersGroup = platform::newGroup();
    objectsGroup = platform::newGroup();
    recorder = std::make_shared<RecordingHub>();
    hub = recorder;
    gameStarted = 1;
    clearAudio();
}

void MatchTest::TearDown() {
    // The loop walks a snapshot, so removing fighters cannot disturb it, and skips null entries.
    // It runs before the globals, layers and harness go.
    for (auto& [id, f] : players.snapshot())
        if (f) playerMgr.removeFighter(*f);
    resetGlobals();
    hub = nullptr;
    playerStandAnim = {};
    botEnterFrame = {};
    onBotLocalCollision = {};
    weaponsGroup = {};
    playersGroup = {};
    objectsGroup = {};
    harness.reset();
}

std::shared_ptr<fighter> MatchTest::local(double x, double y) {
    player = playerMgr.create(x, y);
    return player;
}

std::shared_ptr<fighter> MatchTest::remote(const std::string& id, double x, double y) {
    return playerMgr.create(x, y, 1, id, std::string("Peru"));
}

int MatchTest::plays(const platform::Sound& s) const {
    int n = 0;
    for (const auto& r : platform::audioLog())
        if (r.kind == platform::AudioRecord::Kind::played && s && r.file == s.file()) ++n;
    return n;
}
