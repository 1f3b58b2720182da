// Matchmaking on "main-channel" between separate game processes over the real hub.
#include <regex>
#include <set>

#include <gtest/gtest.h>

#include "tests/multiclient/processes.h"

namespace {

using namespace std::chrono_literals;

// The defaults match no good result: the -1 modes and maps and the empty channel fail the checks
// in matchUp, so a client that printed no readable status cannot pass as one that was matched.
struct Status {
    std::string scene, channel, myId;
    int botMode = -1, map1 = -1, map2 = -1;
};

/// The last "client: status ..." line of a log.
Status lastStatus(const std::string& log) {
    auto lines = mc::clientLines(log, "status ");
    Status s;
    if (lines.empty()) return s;
    // The match results in m point into this string, so it must stay alive until the fields are
    // copied; lines holds it until the return.
    const std::string& l = lines.back();
    std::smatch m;
    // All fields are taken together or not at all. \S+ needs at least one character, so a line
    // with an empty channel or id leaves every default in place.
    if (std::regex_search(l, m, std::regex("scene=(\\S+) channel=(\\S+) connected=\\d myId=(\\S+) botMode=(\\d) map1=(-?\\d+) map2=(-?\\d+)"))) {
        s.scene = m[1], s.channel = m[2], s.myId = m[3];
        s.botMode = std::stoi(m[4]), s.map1 = std::stoi(m[5]), s.map2 = std::stoi(m[6]);
    }
    return s;
}

/// Clients entering the lobby one after the other (each once the one before has announced
/// itself, as in the worked example), T others per match, three maps on the service.
void matchUp(int clients, int T) {
    mc::Servers servers;
    ASSERT_TRUE(servers.ready()) << servers.output();
    // The 4000 ms limit for a channel is shorter than the lobby's own 5000 ms wait, so a match
    // must come before the fallback to bots could.
    const std::string script =
        "wait 300\n"
        "echo ready\n"
        "waitchannel 4000\n"
        "status\n"
        "wait 300\n";
    std::vector<std::unique_ptr<mc::Client>> running;
    for (int i = 0; i < clients; ++i) {
        std::string name = "P" + std::to_string(i + 1);
        // T counts the others, not the client itself, so a full match needs T + 1 clients:
        // matchUp(3, 2) starts P1 to P3 with seeds 11 to 13.
        running.push_back(std::make_unique<mc::Client>(
            script,
            std::vector<std::string>{"--start", "lobby", "--name", name, "--players", std::to_string(T), "--maps", "3",
                                     "--speed", "1", "--seed", std::to_string(11 + i)},
            servers.webPort(), servers.hubPort()));
        // Holding the loop here fixes the order of entry; the next process starts only once this
        // one has echoed.
        auto out = running.back()->process().waitFor("client: echo ready");
        ASSERT_NE(out.find("client: echo ready"), std::string::npos) << out;
    }
    std::vector<Status> seen;
    for (auto& c : running) {
        EXPECT_EQ(c->waitExit(), 0) << c->output();
        seen.push_back(lastStatus(c->output()));
    }
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(clients));
    // Only the first channel's form is checked, 32 lowercase hex digits; the loop below holds the
    // others equal to it.
    EXPECT_TRUE(std::regex_match(seen[0].channel, std::regex("[0-9a-f]{32}"))) << seen[0].channel;
    std::set<std::string> ids;
    for (const auto& s : seen) {
        SCOPED_TRACE(s.myId);
        ids.insert(s.myId);
        EXPECT_EQ(s.channel, seen[0].channel);
        EXPECT_EQ(s.map1, seen[0].map1);
        EXPECT_EQ(s.map2, seen[0].map2);
        EXPECT_EQ(s.botMode, 0);
    }
    // The set drops duplicates, so two clients sharing an id would make it smaller than the number
    // of clients.
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(clients));
    EXPECT_GE(seen[0].map1, 1);
    EXPECT_LE(seen[0].map1, 3);
    EXPECT_GE(seen[0].map2, 1);
    EXPECT_LE(seen[0].map2, 3);
    EXPECT_NE(seen[0].map1, seen[0].map2);
}

TEST(Lobby, TwoClientsWithOneOpponentMeetOnOneChannelWithOneMapPair) { matchUp(2, 1); }

TEST(Lobby, ThreeClientsWithTwoOpponentsMeetAsInTheWorkedExample) { matchUp(3, 2); }

// A client alone in the lobby (or with no hub to reach) waits its 5000 ms, then leaves the hub and
// goes to the map vote of a match against bots.
TEST(Lobby, AClientWithNoPeerFallsBackToBotsAfterItsWait) {
    mc::Servers servers;
    ASSERT_TRUE(servers.ready()) << servers.output();
    struct Case {
        const char* what;
        int hubPort;
        const char* status;
    };
    const std::vector<Case> cases = {{"a hub with nobody else", servers.hubPort(), "MATCHING PLAYERS"},
                                     {"no hub", mc::closedPort(), "Connection failed!"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // If the text shows at once, the second status comes at about 4600 ms, still inside the
        // 5000 ms wait, and the map vote has until about 6100 ms to open.
        mc::Client alone(std::string("waittext 1000 ") + c.status + "\n"
                         "status\n"
                         "wait 4600\n"
                         "status\n"
                         "waitscene 1500 s_MapSelect\n"
                         "status\n",
                         {"--start", "lobby", "--name", "Solo", "--players", "1", "--maps", "3", "--speed", "1"},
                         servers.webPort(), c.hubPort);
        ASSERT_EQ(alone.waitExit(), 0) << alone.output();
        auto lines = mc::clientLines(alone.output(), "status ");
        // One line for each status command, checked before the indexing below: at the start,
        // shortly before the wait ends, and at the map vote.
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_NE(lines[0].find("scene=s_MultiPlayGUI"), std::string::npos) << lines[0];
        EXPECT_NE(lines[1].find("scene=s_MultiPlayGUI"), std::string::npos) << "left before its 5000 ms: " << lines[1];
        EXPECT_NE(lines[1].find("botMode=0"), std::string::npos) << lines[1];
        EXPECT_NE(lines[2].find("botMode=1"), std::string::npos) << lines[2];
        EXPECT_NE(lines[2].find("connected=0"), std::string::npos) << "still on the hub: " << lines[2];
    }
}

}  // namespace
