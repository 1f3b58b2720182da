// Lobby matchmaking on "main-channel": counting, confirming, inviting, accepting and refusing,
// the match-up's completion with its map pair, and the guards against other addressees.
#include "fixture.h"
#include "net/sck.h"
#include "platform/scene.h"

namespace {

using nlohmann::json;

// An empty map-selection scene, enough to see the lobby go there.
class StubScene : public platform::Scene {};

// Feeds messages straight into the lobby's handler and reads the answers from the recording hub,
// so no socket and no real time are involved. In the tests T is the number of opponents a match
// needs, settings->numPlayers.
class Lobby : public MatchTest {
protected:
    void SetUp() override {
        MatchTest::SetUp();
        // The sink holds `this`, so TearDown removes it before the fixture is gone.
        Sck.logSink = [this](const std::string& line) { logged.push_back(line); };
        platform::registerScene("s_MapSelect", [] { return std::make_unique<StubScene>(); });
        settings = serverSettings{};
        settings->numPlayers = 2;
        gameStarted = 0;
    }
    void TearDown() override {
        Sck.logSink = nullptr;
        MatchTest::TearDown();
    }
    // Adds the timestamp that a delivered message carries. The message is taken by value, so the
    // caller can go on using its own copy.
    static void on(json m) {
        m["timestamp"] = 1;
        onMainChannelMessage(m);
    }
    // An addressed message; without a third argument it is meant for the local client.
    static json to(const char* action, const char* from, const char* toId = "me") {
        return {{"action", action}, {"from", from}, {"to", toId}};
    }
    // The addressees in the order of sending, so a comparison with a list also checks the order.
    std::vector<std::string> sentTo(const std::string& action) const {
        std::vector<std::string> out;
        for (const auto& m : recorder->ofAction(action)) out.push_back(m["to"]);
        return out;
    }
    // Counts a and b, confirms them, counts them again and invites them (T = 2).
    void inviteTwo() {
        on({{"action", "Available"}, {"id", "a"}});
        on({{"action", "Available"}, {"id", "b"}});
        // The first full count has emptied `clients`, so a and b count as new here and fill it a
        // second time, which sends the offers.
        on({{"action", "Available"}, {"id", "a"}});
        on({{"action", "Available"}, {"id", "b"}});
    }

    std::vector<std::string> logged;
};

TEST_F(Lobby, TheFirstFullCountConfirmsTheNextInvites) {
    on({{"action", "Available"}, {"id", "me"}});  // the own echo
    on({{"action", "Available"}, {"id", "a"}});
    on({{"action", "Available"}, {"id", "a"}});  // counted already
    // Three messages have come but one counts: the own echo and the repeated id add nothing, and
    // one of two is not yet full.
    EXPECT_EQ(clients_num, 1);
    EXPECT_TRUE(recorder->sent.empty());
    on({{"action", "Available"}, {"id", "b"}});
    EXPECT_EQ(sentTo("ConfirmAvailable"), (std::vector<std::string>{"a", "b"}));
    // listUpdate at 1 marks that the confirming round is over, so the next full count sends offers
    // instead.
    EXPECT_EQ(listUpdate, 1);
    EXPECT_EQ(clients_num, 0);
    EXPECT_TRUE(clients.empty());
    // The newcomers now come in the other order, and the offers follow that order.
    on({{"action", "Available"}, {"id", "b"}});
    on({{"action", "Available"}, {"id", "a"}});
    EXPECT_EQ(sentTo("Offer"), (std::vector<std::string>{"b", "a"}));
    // Entries 0 and 1 are the two ConfirmAvailable messages, so entry 2 is the first Offer.
    EXPECT_EQ(recorder->sent[2]["from"], "me");
}

TEST_F(Lobby, AnInviterWithADealCompletesItsCountWithEachNewcomer) {
    inviteTwo();
    // An acceptance from someone who was invited. The count was emptied when the offers went out,
    // so c stands alone in it below.
    on(to("Deal", "a"));
    EXPECT_EQ(clients_numDeals, 1);
    recorder->sent.clear();
    on({{"action", "Available"}, {"id", "c"}});
    EXPECT_EQ(sentTo("Offer"), (std::vector<std::string>{"c"})) << "1 deal + 1 newcomer = T";
}

TEST_F(Lobby, AnAcceptedInviteeRefusesOthersAndFreesItselfAfter3000Ms) {
    on(to("Offer", "x"));
    // clients_deal at 1 is the waiting state: this client has accepted x and holds itself for x's
    // channel.
    EXPECT_EQ(clients_deal, 1);
    EXPECT_EQ(sentTo("Deal"), (std::vector<std::string>{"x"}));
    on(to("Offer", "y"));
    EXPECT_EQ(sentTo("RejectingOffer"), (std::vector<std::string>{"y"}));
    on(to("ConfirmAvailable", "y"));
    EXPECT_TRUE(recorder->ofAction("Available").empty()) << "no answer while waiting";
    // Two newcomers would fill a match of two, but a client that has promised itself must not
    // invite or confirm others.
    on({{"action", "Available"}, {"id", "a"}});
    on({{"action", "Available"}, {"id", "b"}});
    EXPECT_TRUE(recorder->ofAction("ConfirmAvailable").empty()) << "its full counts send nothing";
    EXPECT_EQ(clients_num, 2) << "but it goes on counting";

    // At 60 frames a second, 179 frames are 2983 ms and the 180th reaches 3000 ms. No frame has
    // run since the Offer, so the wait is counted from it exactly.
    frames(179);
    EXPECT_EQ(clients_deal, 1);
    frames(1);
    EXPECT_EQ(clients_deal, 0);
    // The same question that got no answer during the wait is answered now that the client is
    // free.
    on(to("ConfirmAvailable", "y"));
    EXPECT_EQ(recorder->ofAction("Available").size(), 1u);
}

TEST_F(Lobby, DealCheckKeepsTheWaitOnceTheChannelIsKnown) {
    on(to("Offer", "x"));
    json nc = to("NewChannel", "x");
    nc["channel"] = "abc123";
    nc["map1"] = 4;
    nc["map2"] = 2;
    on(nc);
    EXPECT_EQ(newChannelReceived, 1);
    // The move to the channel ends the wait itself, without the timer.
    EXPECT_EQ(clients_deal, 0);
    EXPECT_EQ(map1, 4);
    EXPECT_EQ(map2, 2);
    EXPECT_EQ(platform::currentSceneName(), std::optional<std::string>("s_MapSelect"));
    // The NewChannel has already cleared the flag, so it is set again by hand: if the pending
    // check still acted, it would bring the flag back to 0.
    clients_deal = 1;
    // 200 frames are about 3333 ms, past the 3000 ms at which the check runs.
    frames(200);
    EXPECT_EQ(clients_deal, 1) << "dealCheck finds the channel and does nothing";
}

// The vote offers the first two maps whatever the pair, so an invitee that drops a NewChannel for
// its numbers would fall back to bots while its inviter waits for it alone: any finite pair moves
// it, and is kept within the numbers a draw can give (1 to 1,000,000, whole).
TEST_F(Lobby, AnyFiniteMapPairTakesTheInviteeToItsChannel) {
    // Each row is the pair sent and the pair kept: 0 and -3 rise to 1, 2.5 loses its fraction and
    // becomes 2, 7e6 comes down to 1,000,000, and the huge values end at the nearer limit.
    struct Case {
        double m1, m2;
        int want1, want2;
    } cases[] = {{0, -3, 1, 1}, {2.5, 7e6, 2, 1000000}, {1e300, -1e300, 1000000, 1}, {3, 4, 3, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.m1) + " " + std::to_string(c.m2));
        // Both flags go back to 0, so that each round has to accept a new Offer and cannot pass on
        // the result of the round before.
        newChannelReceived = 0;
        clients_deal = 0;
        on(to("Offer", "x"));
        json nc = to("NewChannel", "x");
        nc["channel"] = "abc123";
        nc["map1"] = c.m1;
        nc["map2"] = c.m2;
        on(nc);
        EXPECT_EQ(newChannelReceived, 1);
        EXPECT_EQ(map1, c.want1);
        EXPECT_EQ(map2, c.want2);
    }
}

TEST_F(Lobby, TheLastDealDrawsTheMapsNamesTheChannelAndTellsEveryoneFirst) {
    settings->maps = 5;
    // Stands for the timer that falls back to bots; a completed match has to cancel it. Its 5 s do
    // not elapse here, as no frame runs.
    botTimer = platform::performWithDelay(5000, [](const platform::TimerEvent&) {});
    // A second handle on the same timer, so that its state can be read whatever becomes of
    // botTimer.
    auto fallBack = botTimer;
    inviteTwo();
    on(to("Deal", "a"));
    on(to("Deal", "a"));  // twice is once
    EXPECT_EQ(clients_numDeals, 1);
    std::vector<std::string> order;
    recorder->onPublish = [&](const json& m) { order.push_back(m["action"]); };
    on(to("Deal", "b"));
    EXPECT_EQ(sentTo("NewChannel"), (std::vector<std::string>{"a", "b"}));
    auto ncs = recorder->ofAction("NewChannel");
    // The name must exist before the loop below reads it.
    ASSERT_TRUE(newChannel);
    EXPECT_EQ(newChannel->size(), 32u);
    // Each invitee has to get the same channel and the same pair as the inviter keeps, or the
    // clients would not meet in one match.
    for (const auto& m : ncs) {
        EXPECT_EQ(m["channel"], *newChannel);
        EXPECT_EQ(m["map1"], map1);
        EXPECT_EQ(m["map2"], map2);
    }
    EXPECT_NE(map1, map2);
    // With maps = 5 both numbers lie in 1 to 5.
    EXPECT_GE(std::min(map1, map2), 1);
    EXPECT_LE(std::max(map1, map2), 5);
    EXPECT_FALSE(fallBack.active());
    EXPECT_EQ(platform::currentSceneName(), std::optional<std::string>("s_MapSelect"));
    // The log text is compared letter for letter, so a change of its spelling in the lobby has to
    // be made here too.
    EXPECT_NE(std::find(logged.begin(), logged.end(), "numDeals == numPlaers...sending new channel"), logged.end());
    // The two numbers are joined without a separator: maps 4 and 2 give 42 between the dashes.
    EXPECT_NE(std::find(logged.begin(), logged.end(),
                        "-----------" + std::to_string(map1) + std::to_string(map2) + "------------"),
              logged.end());
}

TEST_F(Lobby, TheMapPairForEveryNumberOfMaps) {
    // lo and hi are the bounds of the draw. Unset, 0 and -3 are no usable number of maps and give
    // a draw from 1 to 2; with a single map the pair is 1 and 1, the one case in which both may be
    // equal.
    struct Case {
        std::optional<double> maps;
        int lo, hi;
        bool different;
    } cases[] = {{std::nullopt, 1, 2, true}, {2, 1, 2, true}, {40, 1, 40, true},
                 {1, 1, 1, false},           {0, 1, 2, true}, {-3, 1, 2, true}};
    for (const auto& c : cases) {
        // The draw is random, so each case runs twenty times; one round could keep to the bounds
        // by luck.
        for (int round = 0; round < 20; ++round) {
            SCOPED_TRACE(c.maps ? std::to_string(*c.maps) : "unset");
            // Every round starts from clean globals, so the hub, the own id and the settings have
            // to be put back before the lobby can answer.
            resetGlobals();
            hub = recorder;
            myId = "me";
            settings = serverSettings{};
            settings->numPlayers = 1;
            settings->maps = c.maps;
            // With T = 1 the first count confirms and the second invites, which makes the Deal
            // that follows an answer to a real invitation.
            on({{"action", "Available"}, {"id", "a"}});
            on({{"action", "Available"}, {"id", "a"}});
            on(to("Deal", "a"));
            // Without a recorded deal no maps are drawn, and the comparisons below would read
            // left-over values.
            ASSERT_EQ(clients_numDeals, 1);
            EXPECT_GE(map1, c.lo);
            EXPECT_LE(map1, c.hi);
            EXPECT_GE(map2, c.lo);
            EXPECT_LE(map2, c.hi);
            EXPECT_EQ(map1 != map2, c.different);
        }
    }
}

TEST_F(Lobby, OtherAddresseesBotModeAndStrangersAreIgnored) {
    on(to("Offer", "x", "someoneElse"));
    on(to("ConfirmAvailable", "x", "someoneElse"));
    EXPECT_EQ(clients_deal, 0);
    EXPECT_TRUE(recorder->sent.empty());

    on(to("Deal", "stranger"));  // never invited
    EXPECT_EQ(clients_numDeals, 0);
    // Every field of this NewChannel is valid, so the sender is the sole reason to ignore it.
    json nc = to("NewChannel", "stranger");
    nc["channel"] = "abc";
    nc["map1"] = 1;
    nc["map2"] = 2;
    on(nc);
    EXPECT_EQ(newChannelReceived, 0) << "only the inviter this client accepted can move it";

    on({{"action", "Available"}, {"id", "a"}});
    on(to("RejectingOffer", "a"));
    EXPECT_EQ(clients_num, 0);
    EXPECT_FALSE(clients.contains("a"));
    // A second refusal from an id that is no longer counted must not take the count to -1.
    on(to("RejectingOffer", "a"));
    EXPECT_EQ(clients_num, 0);

    // Against bots the lobby is closed: neither a newcomer nor an offer changes anything.
    botMode = true;
    on({{"action", "Available"}, {"id", "b"}});
    on(to("Offer", "x"));
    EXPECT_EQ(clients_num, 0);
    EXPECT_EQ(clients_deal, 0);

    botMode = false;
    // Three newcomers would be enough for the size of two used so far; with the size unset they
    // must not trigger anything.
    settings->numPlayers.reset();
    for (const char* id : {"c", "d", "e"}) on({{"action", "Available"}, {"id", id}});
    EXPECT_TRUE(recorder->sent.empty()) << "without a match size no count is full";
}

TEST_F(Lobby, HostileMainChannelMessagesAreDroppedWhole) {
    // With x accepted, the NewChannel rows below come from the right sender and fail on their
    // broken channel or map alone.
    on(to("Offer", "x"));
    recorder->sent.clear();
    const std::vector<json> hostile = {
        {{"action", "Available"}},
        {{"action", "Available"}, {"id", 5}},
        {{"action", "Available"}, {"id", std::string(1000, 'a')}},
        {{"action", "Offer"}, {"to", "me"}},
        {{"action", "Deal"}, {"from", json::array()}, {"to", "me"}},
        {{"action", "NewChannel"}, {"from", "x"}, {"to", "me"}, {"channel", "__ENDSUBSCRIBE__x"}, {"map1", 1},
         {"map2", 2}},
        {{"action", "NewChannel"}, {"from", "x"}, {"to", "me"}, {"channel", "abc"}, {"map1", "1"}, {"map2", 2}},
        {{"action", "NewChannel"}, {"from", "x"}, {"to", "me"}, {"channel", "abc"}, {"map1", 1}, {"map2", json::array()}},
        {{"action", "NewChannel"}, {"from", "x"}, {"to", "me"}, {"map1", 1}, {"map2", 2}},
        {{"action", "ConfirmAvailable"}, {"from", "x"}, {"to", 7}},
        {{"action", json::object()}},
    };
    for (const auto& m : hostile) {
        SCOPED_TRACE(m.dump().substr(0, 100));
        const auto refused = Sck.refusals();
        onMainChannelMessage(m);
        // Exactly one refusal per message: it is neither missed nor counted twice.
        EXPECT_EQ(Sck.refusals(), refused + 1);
    }
    EXPECT_TRUE(recorder->sent.empty());
    EXPECT_EQ(newChannelReceived, 0);
    EXPECT_EQ(clients_num, 0);
    // The client still waits on x here, and in that state a full count sends nothing and is not
    // emptied. So the table really grows with each new id, up to its bound.
    for (int i = 0; i < 3000; ++i) on({{"action", "Available"}, {"id", "n" + std::to_string(i)}});
    EXPECT_LE(clients.size(), 1024u) << "a flood of new ids is bounded";
}

TEST_F(Lobby, ABusyLobbyStillCompletesAnInvitersCount) {
    // T = 3: one acceptance in, then far more newcomers than a match has players; they are all
    // counted (1 + 1 is not 3), and once a second acceptance is in, the next newcomer makes the
    // full count that invites every one of them.
    settings->numPlayers = 3;
    // The first round fills the count and confirms, the second fills it again and invites a, b and
    // c.
    for (int round = 0; round < 2; ++round)
        for (const char* id : {"a", "b", "c"}) on({{"action", "Available"}, {"id", id}});
    on(to("Deal", "a"));
    for (int i = 0; i < 40; ++i) on({{"action", "Available"}, {"id", "w" + std::to_string(i)}});
    // With one deal in, no newcomer completes the match, so all 40 stay in the count and none is
    // invited yet.
    EXPECT_EQ(clients_num, 40);
    on(to("Deal", "b"));
    // Drops the earlier offers, so that the next count of offers covers z's arrival alone.
    recorder->sent.clear();
    on({{"action", "Available"}, {"id", "z"}});
    // The 40 waiting newcomers and z: with two deals in, one more acceptance is enough, so
    // everyone counted gets an offer.
    EXPECT_EQ(sentTo("Offer").size(), 41u);
    EXPECT_EQ(sentTo("Offer").back(), "z");
    // The third deal completes T = 3. The other 40 offers are left without an answer and do not
    // hold the match back.
    on(to("Deal", "z"));
    EXPECT_EQ(recorder->ofAction("NewChannel").size(), 3u) << "a, b and z are told the channel";
}

TEST_F(Lobby, AFloodOfMadeUpIdsCannotGrowTheInvitedListForEver) {
    // T = 1 and invitations on: every new id is invited at once.
    settings->numPlayers = 1;
    // The first message fills the count of one and confirms, the second invites; after that round
    // offers go out without a confirmation.
    on({{"action", "Available"}, {"id", "first"}});
    on({{"action", "Available"}, {"id", "first"}});
    ASSERT_EQ(sentTo("Offer"), (std::vector<std::string>{"first"}));
    for (int i = 0; i < 5000; ++i) on({{"action", "Available"}, {"id", "f" + std::to_string(i)}});
    const std::size_t offers = recorder->ofAction("Offer").size();
    // The bound itself is left open: it has to lie above 500, so that a busy lobby works, and
    // below the 5000 ids sent.
    EXPECT_GT(offers, 500u);
    EXPECT_LT(offers, 5000u) << "past its bound the lobby invites nobody new";
    // f4999 is the last id sent, well past the bound, so no invitation to it was recorded and its
    // Deal is treated like a stranger's.
    on(to("Deal", "f4999"));
    EXPECT_EQ(clients_numDeals, 0) << "an id it could not record is not one it invited";
    on(to("Deal", "first"));
    EXPECT_EQ(clients_numDeals, 1) << "an early invitation still counts";
}

}  // namespace
