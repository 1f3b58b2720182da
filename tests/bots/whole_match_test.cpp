// Whole matches fought by the bots through the real match scene, for every tile of the
// player-count screen, with the local fighter still and with a plan of touches; determinism; and
// the bots' tornadoes through the scene's collision handler.
#include <gtest/gtest.h>

#include "fighters/player.h"
#include "match/bots.h"
#include "match_run.h"
#include "shared/globals.h"

namespace {

// Every match below is decided within this much simulated time (the slowest of 40 seeds per tile
// took under 7 minutes).
constexpr int boundFrames = 60 * 60 * 10;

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
    plan.maxFrames = boundFrames;
    plan.digests = false;
    const MatchRecord r = runWholeMatch(plan);
    ASSERT_TRUE(r.decided) << "not decided in " << boundFrames / 60 << " s";
    const int fighters = t.bots + 1;
    if (!t.pe) {
        // One left; the last two to fall are second and third.
        EXPECT_EQ(r.fightersLeft, 1);
        EXPECT_FALSE(r.winner.empty());
        EXPECT_EQ(r.deaths, fighters - 1);
        EXPECT_FALSE(r.second.empty());
        EXPECT_EQ(r.third.empty(), fighters < 3);
        EXPECT_NE(r.second, r.winner);
        EXPECT_NE(r.third, r.winner);
    } else if (r.playerWon) {
        EXPECT_EQ(r.fightersLeft, 1);
        EXPECT_EQ(r.winner, "me");
    } else {
        // The fallen player's results, whatever number of bots is left.
        EXPECT_GE(r.fightersLeft, 1);
        EXPECT_GE(r.deaths, 1);
    }
    EXPECT_TRUE(r.misplaced.empty()) << r.misplaced.front();
    // After leaving.
    EXPECT_EQ(r.liveFighterParts, 0);
    EXPECT_EQ(r.pendingBotWork, 0);
    EXPECT_EQ(r.liveBodies, 0) << r.liveBodyNames;
    EXPECT_FALSE(r.matchTimersActive);
    EXPECT_FALSE(r.somethingMovedAfter);
}

INSTANTIATE_TEST_SUITE_P(Tiles, WholeMatch,
                         ::testing::Values(Tile{1, false, false}, Tile{3, false, false}, Tile{5, false, false},
                                           Tile{7, false, false}, Tile{2, true, false}, Tile{3, true, false},
                                           Tile{4, true, false}, Tile{1, false, true}, Tile{3, false, true},
                                           Tile{5, false, true}, Tile{7, false, true}, Tile{2, true, true},
                                           Tile{3, true, true}, Tile{4, true, true}),
                         tileName);

// The same seed and the same touches give the same match, frame by frame; the touches do reach it.
TEST(Determinism, SameSeedSameTouchesSameMatch) {
    for (const Tile t : {Tile{7, false, true}, Tile{3, true, true}, Tile{1, false, true}}) {
        MatchPlan plan;
        plan.bots = t.bots;
        plan.pe = t.pe;
        plan.touches = true;
        plan.seed = 5;
        plan.maxFrames = boundFrames;
        plan.leave = false;
        const MatchRecord a = runWholeMatch(plan);
        const MatchRecord b = runWholeMatch(plan);
        ASSERT_TRUE(a.decided);
        ASSERT_EQ(a.digests.size(), b.digests.size()) << t.bots;
        for (std::size_t i = 0; i < a.digests.size(); ++i)
            ASSERT_EQ(a.digests[i], b.digests[i]) << t.bots << " bots: the runs part at frame " << i + 1;
        plan.touches = false;
        const MatchRecord still = runWholeMatch(plan);
        EXPECT_NE(still.digests, a.digests) << t.bots << " bots: the touches changed nothing";
    }
}

// Through the scene's collision handler: in peMode a bot's tornado passes over the other bots and
// strikes the local fighter; without peMode it strikes every fighter but its creator.
class BotTornado : public ::testing::TestWithParam<bool> {};

TEST_P(BotTornado, StrikesWhomTheModeSays) {
    const bool pe = GetParam();
    RunningMatch m(3, pe, 3);
    m.frames(60 * 3 + 2);  // past the bell
    ASSERT_EQ(gameStarted, 1);
    std::shared_ptr<fighter> caster = players.get("bot1"), other = players.get("bot2");
    ASSERT_TRUE(caster && other);
    for (auto& [id, f] : players) f->gettingHit = 1;  // everyone held still
    caster->powerup = "tornado";
    botAi::usePowerup(*caster);
    const auto tornadoes = m.harness().findAll("tornado");
    ASSERT_EQ(tornadoes.size(), 2u);
    auto over = [&](fighter& f) {
        for (int i = 0; i < 10; ++i) {
            for (auto t : tornadoes) t.setPosition(f.x(), f.y());
            m.frames(1);
        }
    };
    over(*caster);
    EXPECT_NE(caster->sequence(), "hit3") << "a tornado never strikes its creator";
    over(*other);
    EXPECT_EQ(other->sequence() == "hit3", !pe);
    over(*player);
    EXPECT_EQ(player->sequence(), "hit3");
}

INSTANTIATE_TEST_SUITE_P(Modes, BotTornado, ::testing::Bool());

}  // namespace
