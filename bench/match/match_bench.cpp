// One frame of the match scene with the local fighter and 7 bots standing (their minds idle), 6
// items, 4 bullets and a bomb in flight. Targets: under 0.25 ms without the render and under 6 ms
// with the software render of the whole 1024 x 768 frame.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "fighters/player.h"
#include "match/game.h"
#include "platform/harness.h"
#include "platform/physics.h"
#include "platform/scene.h"
#include "shared/globals.h"
#include "shared/startup.h"

namespace {

// Projectiles that stay on screen: they drift slowly and meet nothing, so that every frame
// carries them.
void park(const platform::DisplayObject& o, double vx) {
    if (auto b = o.body()) {
        b.setGravityScale(0);
        b.setLinearVelocity(vx, 0);
    }
}

void buildMatch() {
    registerScreens();
    globalsSetup();
    myId = "me";
    loggedUser = userRecord{"me", "", std::string("Chad"), 0, 0, 0, std::nullopt, std::nullopt};
    botMode = true;
    numBots = 7;
    bots.clear();
    for (int i = 1; i <= 7; ++i) bots.push_back(botProfile{"bot" + std::to_string(i), std::string("Peru")});
    platform::gotoScene("game", 0);
    botEnterFrame = {};
    // The match goes on for the whole measurement.
    gameStartTimer.cancel();
    endCheckStarter.cancel();
    weaponTimer.cancel();
    int i = 0;
    for (auto& [id, f] : players) {
        f->sprite.setPosition(120 + 110 * i, 300 + 40 * (i % 4));
        ++i;
    }
    for (int k = 1; k <= 6; ++k) playerMgr.createWeapon(100 + 140 * k, 650, std::nullopt, k);
}

// After the first frame's step, so that the shot's push has been spent.
void parkProjectiles(platform::Harness& harness) {
    std::vector<platform::DisplayObject> shots;
    for (int k = 0; k < 4; ++k) shots.push_back(playerMgr.createBullet(330 + 150 * k, 110, 1));
    auto b = playerMgr.createBomb(850, 200, 0, 0, 900, 300, 1, std::string("bomb1"), std::string("ghost"));
    harness.frames(1);
    for (auto& s : shots) park(s, 0.01);
    park(b->image, 0.01);
}

void frameBench(benchmark::State& state, bool render) {
    platform::HarnessOptions o;
    o.renderEveryFrame = render;
    platform::Harness harness(o);
    buildMatch();
    parkProjectiles(harness);
    harness.frames(10);
    for (auto _ : state) harness.frames(1);
    state.counters["fighters"] = static_cast<double>(players.size());
    state.counters["items"] = static_cast<double>(weapons.size());
    state.counters["bullets"] = static_cast<double>(
        platform::findObjects([](const platform::DisplayObject& d) { return d.type() == "bullet"; }).size());
    state.counters["bombs"] = static_cast<double>(
        platform::findObjects([](const platform::DisplayObject& d) { return d.type() == "bombExplode"; }).size());
    if (platform::currentSceneName() == std::optional<std::string>("game")) leaveMatch();
    harness.frames(20);
    resetGlobals();
}

void BM_MatchFrame(benchmark::State& state) { frameBench(state, false); }
void BM_MatchFrameRendered(benchmark::State& state) { frameBench(state, true); }

}  // namespace

BENCHMARK(BM_MatchFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MatchFrameRendered)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
