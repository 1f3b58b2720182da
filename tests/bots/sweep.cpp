// The sweep: whole matches through the real match scene for every tile of the player-count screen,
// with the local fighter still and on the plan of touches, over a range of seeds. Every match is
// decided, and from the bell to the decision no living bot stands still without acting, stays
// busy or keeps one state longer than that kind's bound (stuckBound in match_run.cpp: derived
// from the longest legitimate waits).
//
// Each tile and mode is one test; CMake runs each as its own ctest entry so that they run in
// parallel. The seeds come from KOLVANE_BOT_SWEEP_SEEDS ("first:count", default "1:60").
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "match_run.h"

namespace {

std::string modeName(const ::testing::TestParamInfo<SweepMode>& i) { return sweepModeName(i.param); }

std::pair<std::uint64_t, int> seeds() {
    std::uint64_t first = 1;
    int count = 60;
    if (const char* s = std::getenv("KOLVANE_BOT_SWEEP_SEEDS")) {
        unsigned long long f = 0;
        int n = 0;
        if (std::sscanf(s, "%llu:%d", &f, &n) == 2) {
            first = f;
            count = n;
        }
    }
    return {first, count};
}

class Sweep : public ::testing::TestWithParam<SweepMode> {};

TEST_P(Sweep, EveryMatchDecidedNoBotStuck) {
    const auto [first, count] = seeds();
    std::map<std::string, std::pair<StuckRun, std::uint64_t>> longest;
    int slowest = 0;
    for (std::uint64_t seed = first; seed < first + static_cast<std::uint64_t>(count); ++seed) {
        const MatchPlan plan = sweepPlan(GetParam(), seed);
        const MatchRecord r = runWholeMatch(plan);
        EXPECT_TRUE(r.decided) << "seed " << seed << ": not decided in " << plan.maxFrames / 60 << " s\n" << r.lastState;
        for (const std::string& line : overBounds(r)) ADD_FAILURE() << "seed " << seed << ": " << line;
        slowest = std::max(slowest, r.decidedFrame);
        for (const auto& [kind, run] : r.longest)
            if (run.frames > longest[kind].first.frames) longest[kind] = {run, seed};
    }
    std::printf("%d seeds from %llu; slowest decision %.1f s; longest runs:\n", count,
                static_cast<unsigned long long>(first), slowest / 60.0);
    for (const auto& [kind, best] : longest)
        std::printf("  %-9s %6.2f s (bound %2.0f s), seed %llu, %s\n", kind.c_str(), best.first.frames / 60.0,
                    stuckBound(kind), static_cast<unsigned long long>(best.second), best.first.bot.c_str());
}

INSTANTIATE_TEST_SUITE_P(Tiles, Sweep, ::testing::ValuesIn(sweepModes()), modeName);

}  // namespace
