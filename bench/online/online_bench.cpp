// The match channel's handler per message, with the local fighter and three peers on screen.
// Target: a flood of 10,000 messages a second costs under a fifth of the frame, so one message
// of any kind stays under 3 us (167 of them per 16.7 ms frame).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "fighters/player.h"
#include "net/hub_link.h"
#include "net/sck.h"
#include "platform/harness.h"
#include "shared/globals.h"

namespace {

using nlohmann::json;

class NullHub : public HubLink {
public:
    bool publish(const json&) override { return true; }
    void unsubscribe() override {}
};

std::unique_ptr<platform::Harness> harness;

void setUp() {
    if (harness) return;
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    harness = std::make_unique<platform::Harness>();
    globalsSetup();
    myId = "me";
    loggedUser = userRecord{};
    loggedUser->playername = "me";
    weaponsGroup = platform::newGroup();
    playersGroup = platform::newGroup();
    objectsGroup = platform::newGroup();
    hub = std::make_shared<NullHub>();
    Sck.logSink = [](const std::string&) {};
    gameStarted = 1;
    player = playerMgr.create(500, 400);
    for (const char* id : {"p1", "p2", "p3"}) playerMgr.create(300, 400, 1, std::string(id));
}

void run(benchmark::State& state, const json& m) {
    setUp();
    for (auto _ : state) onMatchChannelMessage(m);
    state.SetItemsProcessed(state.iterations());
}

void BM_UpdatePlayer(benchmark::State& state) {
    run(state, {{"action", "updatePlayer"}, {"posX", 320}, {"posY", 410}, {"orientation", -1}, {"seq", "walk"},
                {"frame", 2}, {"id", "p3"}});
}
void BM_Release(benchmark::State& state) {
    run(state, {{"action", "hitUpdate"}, {"gettingHit", 0}, {"hitDirection", 0}, {"seq", "stand"}, {"frame", 1},
                {"id", "p2"}});
}
void BM_HostileDropped(benchmark::State& state) {
    run(state, {{"action", "updatePlayer"}, {"posX", 320}, {"posY", 410}, {"orientation", -1},
                {"seq", std::string(200, 'x')}, {"frame", 2}, {"id", "p3"}});
}
void BM_AliveOfAKnownId(benchmark::State& state) { run(state, {{"action", "IamAlive"}, {"id", "p1"}}); }

BENCHMARK(BM_UpdatePlayer);
BENCHMARK(BM_Release);
BENCHMARK(BM_HostileDropped);
BENCHMARK(BM_AliveOfAKnownId);

}  // namespace

BENCHMARK_MAIN();
