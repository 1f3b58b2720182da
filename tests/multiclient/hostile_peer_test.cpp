// A hostile peer on a live match channel, a game process of its own over the real hub: a flood of
// fresh ids that fills every place of the match, and a flood of 10,000 bad frames a second.
#include <regex>

#include <gtest/gtest.h>

#include "tests/multiclient/processes.h"

namespace {

using namespace std::chrono_literals;

/// The last part of a log, where a failing wait says what it waited for.
std::string tail(const std::string& log) { return log.size() > 12000 ? log.substr(log.size() - 12000) : log; }

// H floods the channel with updates from 200 fresh ids, filling every place of P1's match (and of
// its own). P2, who comes after the flood, is refused while the places are full; once the silence
// check has found the made-up fighters silent, P2 gets in. H leaves when it sees P2, and in the end
// the fighters that never beat and H are gone, and P1 and P2 play on.
TEST(HostilePeer, AFloodOfFreshIdsFillsThePlacesOnlyUntilTheyAreFoundSilent) {
    mc::Servers servers;
    ASSERT_TRUE(servers.ready()) << servers.output();
    const std::string ch = "freshids" + std::to_string(::getpid());
    auto h = mc::matchClient(servers, ch, "H", "Aland", 1, "1", 701,
                    "waitfighter 20000 P1 alive = 1\n"
                    "waitstarted 10000\n"
                    "flood 1000 200 {\"action\":\"updatePlayer\",\"posX\":500,\"posY\":300,\"orientation\":1,"
                    "\"seq\":\"stand\",\"frame\":1,\"id\":\"ghost{n}\"}\n"
                    "waitfighter 40000 P2 alive = 1\n");
    auto p1 = mc::matchClient(servers, ch, "P1", "Aland", 1, "1", 702,
                     "waitfighter 20000 H alive = 1\n"
                     "waitfighters 20000 32\n"
                     "echo full\n"
                     "waitfighter 30000 P2 alive = 1\n"
                     "echo P2 in\n"
                     "waitfighters 30000 2\n"
                     "fighters\n");
    auto full = p1->process().waitFor("client: echo full", 30000ms);
    ASSERT_NE(full.find("client: echo full"), std::string::npos) << full.substr(0, 20000);
    auto flooded = h->process().waitFor("client: flood over", 20000ms);
    ASSERT_NE(flooded.find("client: flood over"), std::string::npos) << flooded.substr(0, 20000);
    // P2 walks into the left edge and keeps walking, so that every frame tells P1 of it.
    auto p2 = mc::matchClient(servers, ch, "P2", "Aland", 1, "1", 703, "waitstarted 10000\ndown 9 100 618\nwait 400000\n");
    ASSERT_EQ(p1->waitExit(90000ms), 0) << tail(p1->output());
    EXPECT_EQ(h->waitExit(1000ms), 0) << tail(h->output());
    auto fighters = mc::clientLines(p1->output(), "fighter ");
    ASSERT_EQ(fighters.size(), 2u);
    EXPECT_EQ(fighters[0].rfind("P1 ", 0), 0u) << fighters[0];
    EXPECT_EQ(fighters[1].rfind("P2 ", 0), 0u) << fighters[1];
}

// H floods P1's channel for 2 s with 10,000 frames a second, every one of them refused. P1 logs the
// first of each kind and reason, and the rest as counts: its log grows by a few lines, where it
// grew by a line for each frame (570 KB a second), and the counts it logs add up to the flood.
TEST(HostilePeer, TenThousandBadFramesASecondAreLoggedAsCounts) {
    mc::Servers servers;
    ASSERT_TRUE(servers.ready()) << servers.output();
    const std::string ch = "badframes" + std::to_string(::getpid());
    const std::string mix =
        "[{\"action\":\"updatePlayer\",\"posX\":\"x\",\"posY\":1,\"orientation\":1,\"seq\":\"walk\",\"frame\":1,\"id\":\"H\"},"
        "{\"action\":\"hitUpdate\",\"gettingHit\":1,\"hitDirection\":[1],\"seq\":\"hit1\",\"frame\":1,\"id\":\"P1\"},"
        "{\"action\":\"CreateWeapon\",\"posX\":1,\"posY\":1,\"id\":\"w{n}\",\"rnd\":0},"
        "{\"action\":\"DropWeapon\",\"weapon\":\"../x\",\"id\":\"H\"},"
        "{\"action\":\"Join\",\"id\":\"j{n}\",\"name\":\"" + std::string(300, 'n') + "\"},"
        "{\"action\":\"IamAlive\",\"id\":\"" + std::string(200, 'a') + "\"},"
        "{\"action\":\"CreateBullet\",\"posX\":1,\"posY\":1,\"orientation\":1,\"id\":\"H\"},"
        "{\"action\":42}]";
    auto h = mc::matchClient(servers, ch, "H", "Aland", 1, "1", 801,
                    "waitfighter 20000 P1 alive = 1\n"
                    "waitstarted 10000\n"
                    "flood 2000 10000 " + mix + "\n"
                    "wait 500\n");
    auto p1 = mc::matchClient(servers, ch, "P1", "Aland", 1, "1", 802,
                     "waitfighter 20000 H alive = 1\n"
                     "waitstarted 10000\n"
                     "wait 16000\n");
    auto begun = h->process().waitFor("flood of 20000 messages begins", 30000ms);
    ASSERT_NE(begun.find("flood of 20000 messages begins"), std::string::npos) << begun.substr(0, 20000);
    const std::size_t before = p1->output().size();
    auto over = h->process().waitFor("client: flood over", 10000ms);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(over, m, std::regex("client: flood over: ([0-9]+) messages sent"))) << over.substr(0, 20000);
    const double sent = std::stod(m[1]);
    std::this_thread::sleep_for(500ms);
    const std::size_t grown = p1->output().size() - before;
    std::printf("P1's log grew by %zu bytes while %.0f bad frames arrived in 2 s\n", grown, sent);
    EXPECT_LT(grown, 4000u) << p1->output().substr(before, 4000);

    ASSERT_EQ(h->waitExit(20000ms), 0) << h->output().substr(0, 20000);
    ASSERT_EQ(p1->waitExit(40000ms), 0) << p1->output().substr(0, 20000);
    const std::string log = p1->output();
    double counted = 0;
    const std::regex first("dropped a peer's [^\\n]*"), summed("dropped ([0-9]+) more peer messages? in [0-9]+ s: ");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), first); it != std::sregex_iterator(); ++it) counted += 1;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), summed); it != std::sregex_iterator(); ++it)
        counted += std::stod((*it)[1]);
    EXPECT_GE(counted, sent * 0.95) << "every refused frame is counted (a bullet of H's now and then is not refused)";
    EXPECT_LE(counted, sent);
}

}  // namespace
