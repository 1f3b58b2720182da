// Events of an online match between separate game processes over the real hub: a death, the
// podium and the results at the web service, chat through the echo, an item spawn and the spawn
// timers it restarts, a weapon knocked out of a hand, an aid's health through the echo, a silent peer.
#include <httplib.h>

#include <csignal>
#include <regex>
#include <map>
#include <set>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/multiclient/processes.h"

namespace {

using namespace std::chrono_literals;

/// A reply of the web service to GET `query`, parsed (null when none came).
nlohmann::json webReply(mc::Servers& servers, const std::string& query) {
    httplib::Client web("127.0.0.1", servers.webPort());
    auto res = web.Get("/data2.php?" + query);
    if (!res) return {};
    return nlohmann::json::parse(res->body, nullptr, false);
}

/// A number field of a reply, whether sent as a number or as its text; -1 when missing.
double field(const nlohmann::json& j, const char* key) {
    if (!j.is_object() || !j.contains(key)) return -1;
    if (j[key].is_number()) return j[key].get<double>();
    if (j[key].is_string()) return std::atof(j[key].get<std::string>().c_str());
    return -1;
}

/// The last "client: fighter ID ..." line of a log.
std::string lastFighterLine(const std::string& log, const std::string& id) {
    auto lines = mc::clientLines(log, "fighter " + id + " ");
    return lines.empty() ? std::string() : lines.back();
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
// the winner's badge, P2 the second place's. At the web service P1's account has one win and the
// points of one opponent (10), P2's one loss and nothing else.
TEST(OnlineMatchEvents, ChatShowsEverywhereAndADeathEndsTheMatchWithOneWinner) {
    mc::Servers servers;
    ASSERT_TRUE(servers.ready()) << servers.output();
    const std::string ch = "death" + std::to_string(::getpid());
    std::map<std::string, std::string> tokens;
    for (std::string name : {"P1", "P2"}) {
        auto r = webReply(servers, "action=register&playername=" + name + "&password=pass-" + name +
                                       "&email=" + name + "%40example.org&country=Aland");
        ASSERT_TRUE(r.is_object() && r.contains("token") && r["token"].is_string()) << r.dump();
        tokens[name] = r["token"].get<std::string>();
    }
    auto p1 = mc::matchClient(servers, ch, "P1", "Aland", 1, "4", 101,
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
                     "fighters\n",
                     tokens["P1"]);
    auto p2 = mc::matchClient(servers, ch, "P2", "Bora", 1, "4", 102,
                     "waitfighter 15000 P1 alive = 1\n"
                     "waitstarted 8000\n"
                     "waittext 3000 P1: hello there\n"
                     "waitfighter 150000 me alive = 0\n"
                     "waitobject 15000 resultsPodium\n"
                     "waitobject 100 2nd_badge\n"
                     "wait 1000\n"
                     "where resultsFirst\n"
                     "fighters\n",
                     tokens["P2"]);
    ASSERT_EQ(p1->waitExit(120000ms), 0) << p1->output().substr(0, 20000);
    ASSERT_EQ(p2->waitExit(20000ms), 0) << p2->output().substr(0, 20000);
    EXPECT_EQ(shownText(p1->output(), "resultsFirst"), "P1\nAland");
    EXPECT_EQ(shownText(p2->output(), "resultsFirst"), "P1\nAland");

    // The results were sent at the death, a second and more before the clients ended; the writes
    // behind them may still be queued, so the records are read again for a while.
    nlohmann::json winner, loser;
    for (int attempt = 0; attempt < 5; ++attempt) {
        winner = webReply(servers, "action=login&playername=P1&password=pass-P1");
        loser = webReply(servers, "action=login&playername=P2&password=pass-P2");
        if (field(winner, "wins") == 1 && field(winner, "points") == 10 && field(loser, "losts") == 1) break;
        std::this_thread::sleep_for(1s);
    }
    EXPECT_EQ(field(winner, "wins"), 1) << winner.dump();
    EXPECT_EQ(field(winner, "losts"), 0) << winner.dump();
    EXPECT_EQ(field(winner, "points"), 10) << winner.dump();
    EXPECT_EQ(field(loser, "wins"), 0) << loser.dump();
    EXPECT_EQ(field(loser, "losts"), 1) << loser.dump();
    EXPECT_EQ(field(loser, "points"), 0) << loser.dump();
}

// P1 picks up a gun; P2 strikes it through the combo until its fourth step knocks P1 down. P1's
// own screen takes the gun out of its hand, P2's stops showing it with one, and on both the gun,
// with its bullets left, lies on the arena again under one id. (A peer's fighter has no weapon
// record: the screen knows it only by the sequences it is shown in.) P2 steps away first: both
// start close, and a punch reaches only ahead of the striker, not one standing over its victim.
TEST(OnlineMatchEvents, AKnockDownDropsTheWeaponOnEveryScreen) {
    mc::Servers servers;
    ASSERT_TRUE(servers.ready()) << servers.output();
    const std::string ch = "drop" + std::to_string(::getpid());
    const std::string end =
        "waititems 5000 1\n"
        "wait 1500\n"
        "items\n"
        "fighters\n";
    auto p1 = mc::matchClient(servers, ch, "P1", "Aland", 1, "1", 401,
                     "waitfighter 15000 P2 alive = 1\n"
                     "waitstarted 8000\n"
                     "spawn gun\n"
                     "wait 100\n"
                     "tapobject buttonB\n"
                     "waitfighter 3000 me weapon = gun\n"
                     "waitfighter 30000 me weapon = none\n" + end);
    auto p2 = mc::matchClient(servers, ch, "P2", "Bora", 1, "1", 402,
                     "waitfighter 15000 P1 alive = 1\n"
                     "waitstarted 8000\n"
                     "waitfighter 5000 P1 seq = gunstand\n"
                     "approachobject 8000 buttonChat 100\n"
                     "repeat 60\n"
                     "breakifobject droppedWeapon\n"
                     "approach 8000 P1 60\n"
                     "tapobject buttonB\n"
                     "wait 250\n"
                     "end\n"
                     "waitobject 100 droppedWeapon\n" + end);
    EXPECT_EQ(p1->waitExit(50000ms), 0) << p1->output().substr(0, 20000);
    EXPECT_EQ(p2->waitExit(20000ms), 0) << p2->output().substr(0, 20000);
    ASSERT_FALSE(::testing::Test::HasFailure());
    EXPECT_NE(lastFighterLine(p1->output(), "P1").find(" weapon=none "), std::string::npos) << lastFighterLine(p1->output(), "P1");
    auto shown = lastFighterLine(p2->output(), "P1");
    EXPECT_EQ(shown.find(" seq=gun"), std::string::npos) << shown;
    std::set<std::string> guns;
    for (auto* c : {p1.get(), p2.get()}) {
        auto log = c->output();
        auto items = mc::clientLines(log, "item ");
        ASSERT_EQ(items.size(), 1u) << log.substr(0, 20000);
        std::smatch m;
        ASSERT_TRUE(std::regex_search(items[0], m, std::regex("^(\\S+) gun "))) << items[0];
        guns.insert(m[1]);
    }
    EXPECT_EQ(guns.size(), 1u) << "the screens disagree about the dropped gun";
}

// P1 picks up an aid: its health rises by 20 on both screens, on its own only through the hub's
// echo, and once only.
TEST(OnlineMatchEvents, AnAidRaisesTheHealthBy20OnEveryScreenThroughTheEcho) {
    mc::Servers servers;
    ASSERT_TRUE(servers.ready()) << servers.output();
    const std::string ch = "aid" + std::to_string(::getpid());
    auto p1 = mc::matchClient(servers, ch, "P1", "Aland", 1, "1", 501,
                     "waitfighter 15000 P2 alive = 1\n"
                     "waitstarted 8000\n"
                     "fighters\n"
                     "spawn aid\n"
                     "wait 100\n"
                     "tapobject buttonB\n"
                     "waitfighter 3000 me health = 120\n"
                     "wait 1500\n"
                     "fighters\n");
    auto p2 = mc::matchClient(servers, ch, "P2", "Bora", 1, "1", 502,
                     "waitfighter 15000 P1 alive = 1\n"
                     "waitstarted 8000\n"
                     "fighters\n"
                     "waitfighter 8000 P1 health = 120\n"
                     "wait 1500\n"
                     "fighters\n");
    ASSERT_EQ(p1->waitExit(40000ms), 0) << p1->output().substr(0, 20000);
    ASSERT_EQ(p2->waitExit(20000ms), 0) << p2->output().substr(0, 20000);
    for (auto* c : {p1.get(), p2.get()}) {
        auto lines = mc::clientLines(c->output(), "fighter P1 ");
        ASSERT_GE(lines.size(), 2u) << c->output().substr(0, 20000);
        EXPECT_NE(lines.front().find(" health=100 "), std::string::npos) << lines.front();
        EXPECT_NE(lines.back().find(" health=120 "), std::string::npos) << lines.back();
    }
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
        clients.push_back(mc::matchClient(servers, ch, "P" + std::to_string(i), "Aland", 2, "6", 200 + i, script));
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

// A peer that leaves before its first beat (its process ends half a second into its match) was
// never heard from by the presence beat; it is removed all the same, and the one left wins. The
// one left runs at half speed, so that the leaver has started before its first end check.
TEST(OnlineMatchEvents, APeerThatLeavesInItsFirstSecondIsRemovedAndTheOtherWins) {
    mc::Servers servers;
    ASSERT_TRUE(servers.ready()) << servers.output();
    const std::string ch = "leaver" + std::to_string(::getpid());
    mc::ChannelObserver observer(servers.hubPort(), ch);
    auto p1 = mc::matchClient(servers, ch, "P1", "Aland", 1, "0.5", 601,
                     "waitfighter 20000 P2 alive = 1\n"
                     "echo P2 seen\n"
                     "waitnofighter 15000 P2\n"
                     "echo P2 removed\n"
                     "waitobject 10000 1st_badge\n");
    auto started = p1->process().waitFor("client: started at game", 20000ms);
    ASSERT_NE(started.find("client: started at game"), std::string::npos) << started;
    auto p2 = mc::matchClient(servers, ch, "P2", "Bora", 1, "1", 602, "wait 500\n");
    ASSERT_EQ(p2->waitExit(20000ms), 0) << p2->output().substr(0, 20000);
    ASSERT_EQ(p1->waitExit(60000ms), 0) << p1->output().substr(0, 20000);
    int created = 0, beats = 0;
    for (const auto& m : observer.messages()) {
        if (mc::textField(m.json, "id") != "P2") continue;
        created += mc::textField(m.json, "action") == "CreatePlayer";
        beats += mc::textField(m.json, "action") == "IamAlive";
    }
    EXPECT_GE(created, 1) << "P2 made its fighter on P1's screen";
    EXPECT_EQ(beats, 0) << "P2 left before its first beat";
}

// A peer that goes silent (its process stopped) is taken out by the silence check and comes back,
// with a new fighter's health, on its first update after it wakes.
TEST(OnlineMatchEvents, ASilentPeerIsRemovedAndComesBackOnItsNextUpdate) {
    mc::Servers servers;
    ASSERT_TRUE(servers.ready()) << servers.output();
    const std::string ch = "silent" + std::to_string(::getpid());
    auto p1 = mc::matchClient(servers, ch, "P1", "Aland", 1, "1", 301,
                     "waitfighter 15000 P2 alive = 1\n"
                     "waitstarted 8000\n"
                     "waitnofighter 15000 P2\n"
                     "echo removed\n"
                     "waitfighter 15000 P2 alive = 1\n"
                     "echo back\n"
                     "fighters\n"
                     // Stays until the other has walked: leaving at once would decide its match
                     // in the middle of the walk, which a decided match stops.
                     "wait 5000\n");
    auto p2 = mc::matchClient(servers, ch, "P2", "Bora", 1, "1", 302,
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
