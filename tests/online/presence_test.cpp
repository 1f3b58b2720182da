// Presence in an online match: every remote fighter is watched from the moment it is made, so that
// a peer never heard from, or a flood of made-up ids, leaves the match again by the silence check.
#include "channel_test.h"
#include "match/game.h"

namespace {

using nlohmann::json;

class Presence : public ChannelTest {
protected:
    static json update(const std::string& id) {
        return {{"action", "updatePlayer"}, {"posX", 400}, {"posY", 400}, {"orientation", 1}, {"seq", "stand"},
                {"frame", 1}, {"id", id}};
    }
    static json create(const std::string& id) {
        return {{"action", "CreatePlayer"}, {"posX", 400}, {"posY", 400}, {"orientation", 1}, {"id", id}};
    }
    // One turn of the presence timers as they ring: the heartbeat, the echoes of the beats of
    // those who still beat, then the silence check.
    void turn(const std::vector<std::string>& beating = {"me"}) {
        sendHeartbeat();
        for (const auto& id : beating) on({{"action", "IamAlive"}, {"id", id}});
        checkSilence();
    }
    // Turns until only `staying` are left in the match; how many it took (or `limit` + 1).
    int turnsUntilOnly(std::size_t staying, const std::vector<std::string>& beating, int limit) {
        for (int t = 1; t <= limit; ++t) {
            turn(beating);
            if (players.size() == staying) return t;
        }
        return limit + 1;
    }
};

// A peer that sends its CreatePlayer and leaves before its first beat, and a fighter made from an
// update of an id that never beats: both are watched from their first message and go like any
// silent peer, at the third check, and then the end check finds the local fighter alone.
TEST_F(Presence, FightersOfPeersNeverHeardFromAreRemovedAndTheMatchCanBeDecided) {
    on(create("left"));
    on(update("ghost"));
    ASSERT_TRUE(players.contains("left") && players.contains("ghost"));
    EXPECT_EQ(alivePlayers.get("left"), 1) << "watched from the moment it is made";
    EXPECT_EQ(alivePlayers.get("ghost"), 1);

    turn();
    turn();
    EXPECT_EQ(players.size(), 3u);
    turn();
    EXPECT_FALSE(players.contains("left")) << "at the third check, as a peer that fell silent";
    EXPECT_FALSE(players.contains("ghost"));
    EXPECT_EQ(playerMgr.playersAlive(), 1);
    EXPECT_TRUE(players.contains("me"));

    // A peer that comes back with an update starts afresh; it is not taken out at once for the
    // given-up entry it left.
    on(update("ghost"));
    checkSilence();
    EXPECT_TRUE(players.contains("ghost"));
    EXPECT_EQ(alivePlayers.get("ghost"), 1);
}

// Fresh ids by the hundred fill every place of the match; a real peer that beats stays, the made-up
// ones go, and a newcomer refused while the places were full gets in afterwards.
TEST_F(Presence, AFloodOfFreshIdsHoldsThePlacesOnlyUntilTheyAreFoundSilent) {
    auto peer = remote("p1", 300, 400);
    on({{"action", "IamAlive"}, {"id", "p1"}});
    for (int i = 0; i < 200; ++i) on(update("fresh" + std::to_string(i)));
    ASSERT_EQ(players.size(), 32u);
    on(create("newcomer"));
    ASSERT_FALSE(players.contains("newcomer")) << "the places are full";

    EXPECT_EQ(turnsUntilOnly(2, {"me", "p1"}, 100), 3);
    EXPECT_TRUE(players.contains("p1"));
    on(create("newcomer"));
    EXPECT_TRUE(players.contains("newcomer"));
}

// Beats from made-up ids that have no fighter fill the presence table: a peer made afterwards is
// still watched, in the place of one of them, which could take no one out. A peer watched before
// the flood keeps its place: had it given it up, it could go silent and never be taken out.
TEST_F(Presence, BeatsOfMadeUpIdsDoNotCrowdOutTheWatchOfARealPeer) {
    on(create("quiet"));
    for (int i = 0; i < 100; ++i) on({{"action", "IamAlive"}, {"id", "beat" + std::to_string(i)}});
    EXPECT_LE(alivePlayers.size(), 32u);
    EXPECT_TRUE(alivePlayers.contains("quiet"));
    on(create("p2"));
    ASSERT_TRUE(players.contains("p2"));
    EXPECT_EQ(alivePlayers.get("p2"), 1);
    EXPECT_LE(alivePlayers.size(), 32u);
    EXPECT_EQ(turnsUntilOnly(1, {"me"}, 40), 3);
}

// Beats and checks keep different clocks: a peer whose beats arrive after this client's heartbeat
// tick and after its check too is found "not heard" by every check, though it never misses a beat.
// It is never taken out, and a silent peer behind it in the table is taken out all the same.
TEST_F(Presence, APeerCaughtBetweenItsBeatsHoldsUpNoSilentOneBehindIt) {
    auto live = remote("live", 300, 400);
    on({{"action", "IamAlive"}, {"id", "live"}});
    on(create("silent"));
    int removedAt = 0;
    for (int t = 1; t <= 10; ++t) {
        sendHeartbeat();
        on({{"action", "IamAlive"}, {"id", "me"}});
        checkSilence();
        on({{"action", "IamAlive"}, {"id", "live"}});  // late, but every time
        if (!removedAt && !players.contains("silent")) removedAt = t;
    }
    EXPECT_EQ(removedAt, 3) << "as if it were the only silent one";
    EXPECT_TRUE(players.contains("live"));
}

}  // namespace
