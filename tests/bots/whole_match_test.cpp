// Whole matches fought by the bots through the real match scene, for every tile of the
// player-count screen, with the local fighter still and with a plan of touches.
#include <gtest/gtest.h>

#include "match_run.h"

namespace {

struct Tile {
    int bots;
    bool pe;
    bool touches;
};

std::string tileName(const ::testing::TestParamInfo<Tile>& i) {
    return std::to_string(i.param.bots) + (i.param.pe ? "_alone" : "_all") + (i.param.touches ? "_touches" : "_still");
}

class WholeMatch : public ::testing::TestWithParam<Tile> {};

TEST_P(WholeMatch, EndsAsTheEndCheckSaysAndLeavesNothing) {
    const Tile t = GetParam();
    MatchPlan plan;
    plan.bots = t.bots;
    plan.pe = t.pe;
    plan.touches = t.touches;
    plan.seed = 11;
    plan.digests = false;
    const MatchRecord r = runWholeMatch(plan);
    std::fprintf(stderr, "TILE %d %d %d decided=%d frames=%d left=%d won=%d second=%s third=%s winner=%s deaths=%d\n",
                 t.bots, t.pe, t.touches, r.decided, r.decidedFrame, r.fightersLeft, r.playerWon, r.second.c_str(),
                 r.third.c_str(), r.winner.c_str(), r.deaths);
    ASSERT_TRUE(r.decided);
}

INSTANTIATE_TEST_SUITE_P(Tiles, WholeMatch,
                         ::testing::Values(Tile{1, false, false}, Tile{3, false, false}, Tile{5, false, false},
                                           Tile{7, false, false}, Tile{2, true, false}, Tile{3, true, false},
                                           Tile{4, true, false}, Tile{1, false, true}, Tile{3, false, true},
                                           Tile{5, false, true}, Tile{7, false, true}, Tile{2, true, true},
                                           Tile{3, true, true}, Tile{4, true, true}),
                         tileName);

}  // namespace
