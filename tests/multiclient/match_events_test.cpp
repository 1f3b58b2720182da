// Events of an online match between separate game processes over the real hub: a death and the
// podium, chat through the echo, an item spawn and the spawn timers it restarts, a silent peer.
#include <csignal>
#include <regex>
#include <set>

#include <gtest/gtest.h>

#include "tests/multiclient/processes.h"

namespace {

using namespace std::chrono_literals;

/// A client of an online match on `channel`.
std::unique_ptr<mc::Client> player(mc::Servers& servers, const std::string& channel, const std::string& name,
                                   const std::string& country, int others, const std::string& speed, int seed,
                                   const std::string& script) {
    return std::make_unique<mc::Client>(
        script,
        std::vector<std::string>{"--start", "match", "--channel", channel, "--name", name, "--country", country,
                                 "--players", std::to_string(others), "--speed", speed, "--seed", std::to_string(seed)},
        servers.webPort(), servers.hubPort());
}

/// The text of the last "client: where NAME ... text "..."" line (line breaks kept).
std::string shownText(const std::string& log, const std::string& name) {
    std::smatch m;
    std::string last;
    std::regex re("client: where " + name + " [^\\n]* text \"([^\"]*)\"");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), re); it != std::sregex_iterator(); ++it) last = (*it)[1];
    return last;
}

// P1 sends a chat line, then strikes P2 until P2 dies. Both screens show the line (the sender's
// own only through the hub's echo), both end the match, and both podiums name P1 first; P1 wears
// the winner's badge, P2 the second place's.
TEST(OnlineMatchEvents, ChatShowsEverywhereAndADeathEndsTheMatchWithOneWinner) {
    mc::Servers servers;
    ASSERT_TRUE(servers.ready()) << servers.output();
    const std::string ch = "death" + std::to_string(::getpid());
    auto p1 = player(servers, ch, "P1", "Aland", 1, "4", 101,
                     "waitfighter 15000 P2 alive = 1\n"
                     "waitstarted 8000\n"
                     "tapobject buttonChat\n"
                     "type hello there\n"
                     "key Return\n"
                     "waittext 3000 P1: hello there\n"
                     "repeat 400\n"
                     "breakif P2 alive = 0\n"
                     "approach 10000 P2 60\n"
                     "tapobject buttonB\n"
                     "wait 250\n"
                     "end\n"
                     "waitobject 15000 resultsPodium\n"
                     "waitobject 100 1st_badge\n"
                     "wait 1000\n"
                     "where resultsFirst\n"
                     "fighters\n");
    auto p2 = player(servers, ch, "P2", "Bora", 1, "4", 102,
                     "waitfighter 15000 P1 alive = 1\n"
                     "waitstarted 8000\n"
                     "waittext 3000 P1: hello there\n"
                     "waitfighter 150000 me alive = 0\n"
                     "waitobject 15000 resultsPodium\n"
                     "waitobject 100 2nd_badge\n"
                     "wait 1000\n"
                     "where resultsFirst\n"
                     "fighters\n");
    ASSERT_EQ(p1->waitExit(120000ms), 0) << p1->output().substr(0, 20000);
    ASSERT_EQ(p2->waitExit(20000ms), 0) << p2->output().substr(0, 20000);
    EXPECT_EQ(shownText(p1->output(), "resultsFirst"), "P1\nAland");
    EXPECT_EQ(shownText(p2->output(), "resultsFirst"), "P1\nAland");
}

// The first spawn timer to ring makes one pickup; it appears on every screen at one place under one
// id, and every other client's timer starts its wait again, so that no second pickup comes within
// the shortest wait (25000 ms).
TEST(OnlineMatchEvents, AnItemSpawnedByOneClientAppearsEverywhereAndHoldsBackTheOtherSpawns) {
    mc::Servers servers;
    ASSERT_TRUE(servers.ready()) << servers.output();
    const std::string ch = "item" + std::to_string(::getpid());
    const std::string script =
        "waitstarted 10000\n"
        "waititems 45000 1\n"
        "items\n"
        "echo first\n"
        "wait 23000\n"
        "items\n";
    std::vector<std::unique_ptr<mc::Client>> clients;
    for (int i = 1; i <= 3; ++i)
        clients.push_back(player(servers, ch, "P" + std::to_string(i), "Aland", 2, "6", 200 + i, script));
    std::set<std::string> firsts;
    for (auto& c : clients) {
        ASSERT_EQ(c->waitExit(60000ms), 0) << c->output().substr(0, 20000);
        auto log = c->output();
        auto split = log.find("client: echo first");
        auto before = mc::clientLines(log.substr(0, split), "item ");
        auto after = mc::clientLines(log.substr(split), "item ");
        ASSERT_EQ(before.size(), 1u) << log.substr(0, 20000);
        firsts.insert(before[0]);
        EXPECT_EQ(after, before) << "a second pickup came within the shortest wait";
    }
    EXPECT_EQ(firsts.size(), 1u) << "the screens disagree about the pickup";
}

// A peer that goes silent (its process stopped) is taken out by the silence check and comes back,
// with a new fighter's health, on its first update after it wakes.
TEST(OnlineMatchEvents, ASilentPeerIsRemovedAndComesBackOnItsNextUpdate) {
    mc::Servers servers;
    ASSERT_TRUE(servers.ready()) << servers.output();
    const std::string ch = "silent" + std::to_string(::getpid());
    auto p1 = player(servers, ch, "P1", "Aland", 1, "1", 301,
                     "waitfighter 15000 P2 alive = 1\n"
                     "waitstarted 8000\n"
                     "waitnofighter 15000 P2\n"
                     "echo removed\n"
                     "waitfighter 15000 P2 alive = 1\n"
                     "echo back\n"
                     "fighters\n");
    auto p2 = player(servers, ch, "P2", "Bora", 1, "1", 302,
                     "waitfighter 15000 P1 alive = 1\n"
                     "waitstarted 8000\n"
                     "echo stop me\n"
                     "wait 500\n"
                     "approachobject 8000 buttonChat 60\n"
                     "wait 2000\n");
    auto out = p2->process().waitFor("client: echo stop me", 20000ms);
    ASSERT_NE(out.find("client: echo stop me"), std::string::npos) << out;
    p2->process().signal(SIGSTOP);
    auto seen = p1->process().waitFor("client: echo removed", 15000ms);
    p2->process().signal(SIGCONT);
    ASSERT_NE(seen.find("client: echo removed"), std::string::npos) << seen.substr(0, 20000);
    ASSERT_EQ(p1->waitExit(30000ms), 0) << p1->output().substr(0, 20000);
    EXPECT_EQ(p2->waitExit(30000ms), 0) << p2->output().substr(0, 20000);
    auto back = mc::clientLines(p1->output(), "fighter P2 ");
    ASSERT_FALSE(back.empty());
    EXPECT_NE(back.back().find("health=100"), std::string::npos) << back.back();
}

}  // namespace
