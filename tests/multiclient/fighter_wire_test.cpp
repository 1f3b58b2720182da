// What the local fighter puts on the wire, seen by a raw subscriber of the match channel and by a
// second game process over the real hub: a walk cut off by the decision, and a light hit in a jump.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "tests/multiclient/processes.h"

namespace {

using namespace std::chrono_literals;

/// Waits for the client's "client: echo TEXT" line.
::testing::AssertionResult echoed(mc::Client& c, const std::string& text) {
    const auto out = c.process().waitFor("client: echo " + text, 30000ms);
    if (out.find("client: echo " + text) != std::string::npos) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no \"" << text << "\" in\n" << out.substr(0, 20000);
}

/// A number field of the last "client: fighter ID ..." line of a log; NaN without one.
double lastFighterField(const std::string& log, const std::string& id, const std::string& field) {
    const auto lines = mc::clientLines(log, "fighter " + id + " ");
    std::smatch m;
    if (lines.empty() || !std::regex_search(lines.back(), m, std::regex(field + "=(-?[0-9.]+)"))) return std::nan("");
    return std::stod(m[1]);
}

// P1 is alone on its channel: it wins at the first end check, 1 s after the bell, while its pad is
// held. From the decision on its walk is over: one last state, then no updatePlayer until it leaves.
TEST(FighterOnTheWire, TheDecisionStopsTheWalkAndItsMessages) {
    mc::Servers servers;
    ASSERT_TRUE(servers.ready()) << servers.output();
    const std::string ch = "decided" + std::to_string(::getpid());
    mc::ChannelObserver observer(servers.hubPort(), ch);
    auto p1 = mc::matchClient(servers, ch, "P1", "Aland", 1, "1", 601,
                        "waitstarted 10000\n"
                        "down 5 210 618\n"
                        "waitobject 8000 resultsPodium\n"
                        "echo podium\n"
                        "wait 1500\n"
                        "fighters\n");
    ASSERT_TRUE(echoed(*p1, "podium"));
    // The results come 3 s after the decision: from half a second after it to the end, silence.
    const double quietFrom = mc::ChannelObserver::nowMs() - 2500;
    ASSERT_EQ(p1->waitExit(20000ms), 0) << p1->output().substr(0, 20000);
    std::this_thread::sleep_for(200ms);
    int walking = 0, afterDecision = 0;
    for (const auto& m : observer.messages()) {
        if (mc::textField(m.json, "action") != "updatePlayer" || mc::textField(m.json, "id") != "P1") continue;
        if (mc::textField(m.json, "seq") == "walk") ++walking;
        if (m.wallMs >= quietFrom) ++afterDecision;
    }
    EXPECT_GT(walking, 20) << "it walked, and said so every frame, until the decision";
    EXPECT_EQ(afterDecision, 0);
    const auto lines = mc::clientLines(p1->output(), "fighter P1 ");
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find(" seq=stand "), std::string::npos) << lines.back();
}

// P2 stands by P1 and punches it as it takes off: on P1's screen the reaction ends in the air and
// P1 lands on its line. P2's screen, which stands its victim where the reaction ends (stopping its
// copy in mid-air), must show P1 where it landed.
TEST(FighterOnTheWire, ALightHitInAJumpLandsOnThePeersScreenToo) {
    mc::Servers servers;
    ASSERT_TRUE(servers.ready()) << servers.output();
    const std::string ch = "hitjump" + std::to_string(::getpid());
    mc::TempDir signals;
    const auto go = signals.path() / "jump";
    auto p1 = mc::matchClient(servers, ch, "P1", "Aland", 1, "1", 701,
                        "waitfighter 15000 P2 alive = 1\n"
                        "waitstarted 8000\n"
                        "waitfile 20000 " + go.string() + "\n"
                        "tapobject buttonA\n"
                        "wait 3000\n"
                        "fighters\n");
    auto p2 = mc::matchClient(servers, ch, "P2", "Aland", 1, "1", 702,
                        "waitfighter 15000 P1 alive = 1\n"
                        "waitstarted 8000\n"
                        "flank 10000 P1 8\n"
                        "echo ready\n"
                        "waitfighter 5000 P1 seq = jump\n"
                        "tapobject buttonB\n"
                        "wait 3000\n"
                        "fighters\n");
    ASSERT_TRUE(echoed(*p2, "ready"));
    std::ofstream(go) << "go\n";
    ASSERT_EQ(p1->waitExit(30000ms), 0) << p1->output().substr(0, 20000);
    ASSERT_EQ(p2->waitExit(30000ms), 0) << p2->output().substr(0, 20000);
    const std::string own = p1->output(), seen = p2->output();
    ASSERT_EQ(lastFighterField(own, "P1", "health"), 98) << "the punch landed\n" << own.substr(0, 20000);
    const double landed = lastFighterField(own, "P1", "y");
    EXPECT_NEAR(lastFighterField(seen, "P1", "y"), landed, 1) << "P2 shows P1 on its line, not in mid-air";
    EXPECT_NE(mc::clientLines(seen, "fighter P1 ").back().find(" seq=stand "), std::string::npos);
}

}  // namespace
