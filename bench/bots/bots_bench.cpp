// One headless frame (no render) of a match of the local fighter, standing still, against 7 bots
// that all fight everyone, while all 8 are still in; and whole 7-bot matches on one core.
#include <optional>

#include <benchmark/benchmark.h>

#include "match_run.h"

namespace {

constexpr int framesToBell = 60 * 3 + 5;

void fullFightFrame(benchmark::State& state) {
    std::optional<RunningMatch> match;
    std::uint64_t seed = 1;
    auto fresh = [&] {
        match.reset();
        match.emplace(7, false, seed++);
        match->frames(framesToBell + 60);  // the bots have met their first targets
    };
    fresh();
    std::int64_t frames = 0;
    for (auto _ : state) {
        match->frames(1);
        ++frames;
        if (match->fightersLeft() < 8) {  // someone fell: no longer the full fight
            state.PauseTiming();
            fresh();
            state.ResumeTiming();
        }
    }
    state.counters["frames"] = static_cast<double>(frames);
    state.SetLabel("7 bots, 8 fighters in");
}
BENCHMARK(fullFightFrame)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void wholeMatch(benchmark::State& state) {
    std::uint64_t seed = 1;
    double simulated = 0;
    for (auto _ : state) {
        MatchPlan plan;
        plan.bots = 7;
        plan.seed = seed++;
        plan.digests = false;
        plan.leave = false;
        const MatchRecord r = runWholeMatch(plan);
        if (!r.decided) state.SkipWithError("a match was not decided");
        simulated += r.decidedFrame;
    }
    // Rates over the wall time: simulated frames a second, and simulated seconds a second (the
    // multiple of real time).
    state.counters["sim_frames_per_s"] = benchmark::Counter(simulated, benchmark::Counter::kIsRate);
    state.counters["x_real_time"] = benchmark::Counter(simulated / 60.0, benchmark::Counter::kIsRate);
}
BENCHMARK(wholeMatch)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
