// Online matches of 2, 4 and 8 game processes on one match channel of the real hub, driven by
// scripted touches: what one client does to its own fighter shows on every other screen, and a
// blow takes its health once on every screen.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <numeric>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/multiclient/processes.h"

namespace {

using namespace std::chrono_literals;

struct FighterView {
    double x = 0, y = 0;
    int health = 0;
    std::string weapon;
    bool alive = false;
};

/// The fighters of the first or the last "fighters" listing of a log, by id. A listing is the run
/// of "client: fighter" lines after a line that is not one.
std::map<std::string, FighterView> fighters(const std::string& log, bool last) {
    std::vector<std::map<std::string, FighterView>> listings;
    std::istringstream in(log);
    std::string line;
    bool inListing = false;
    const std::regex re("^client: fighter (\\S+) x=(\\S+) y=(\\S+) health=(-?\\d+) weapon=(\\S+) seq=\\S* alive=(\\d)");
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_search(line, m, re)) {
            if (!inListing) listings.emplace_back();
            inListing = true;
            listings.back()[m[1]] = {std::stod(m[2]), std::stod(m[3]), std::stoi(m[4]), m[5], m[6] == "1"};
        } else if (line.rfind("client: ", 0) == 0) {
            inListing = false;
        }
    }
    if (listings.empty()) return {};
    return last ? listings.back() : listings.front();
}

struct Move {
    double x, y, wall;
};

/// The "moved ID X Y ... wall MS" lines of one fighter in a log.
std::vector<Move> moves(const std::string& log, const std::string& id) {
    std::vector<Move> out;
    for (const auto& l : mc::clientLines(log, "moved " + id + " ")) {
        std::smatch m;
        if (std::regex_search(l, m, std::regex("^(\\S+) (\\S+) frame \\d+ wall (\\d+)")))
            out.push_back({std::stod(m[1]), std::stod(m[2]), std::stod(m[3])});
    }
    return out;
}

/// Delays from the owner's screen to another screen: each position the owner showed is looked
/// for, in order, among the positions the other screen showed.
std::vector<double> delays(const std::vector<Move>& owner, const std::vector<Move>& other) {
    std::vector<double> out;
    std::size_t j = 0;
    for (const auto& m : owner) {
        std::size_t k = j;
        while (k < other.size() && (std::fabs(other[k].x - m.x) > 0.05 || std::fabs(other[k].y - m.y) > 0.05)) ++k;
        if (k == other.size()) continue;
        out.push_back(other[k].wall - m.wall);
        j = k + 1;
    }
    return out;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

/// P1 walks to P2 and strikes six combo blows; P2 stands; every other player walks to the middle
/// of the arena. Every screen then shows every fighter where its owner has it, with the same
/// health.
void synchronisedMatch(int n) {
    mc::Servers servers;
    ASSERT_TRUE(servers.ready()) << servers.output();
    const std::string channel = "mc" + std::to_string(n) + std::to_string(::getpid());
    mc::ChannelObserver observer(servers.hubPort(), channel);
    std::this_thread::sleep_for(100ms);

    auto name = [](int i) { return "P" + std::to_string(i); };
    std::vector<std::unique_ptr<mc::Client>> clients;
    for (int i = 1; i <= n; ++i) {
        std::string script;
        for (int j = 1; j <= n; ++j)
            if (j != i) script += "waitfighter 15000 " + name(j) + " alive = 1\n";
        script += "fighters\nwatchfighters\nwaitstarted 8000\n";
        if (i == 1) script += "approach 8000 P2 60\nrepeat 6\ntapobject buttonB\nwait 300\nend\n";
        else if (i == 2) script += "wait 4000\n";
        else script += "approachobject 8000 buttonChat 60\n";  // away from the fight
        // Long enough for everyone else to finish; then every screen is listed once more.
        script += "at 17000\nfighters\nwait 300\n";
        clients.push_back(std::make_unique<mc::Client>(
            script,
            std::vector<std::string>{"--start", "match", "--channel", channel, "--name", name(i), "--players",
                                     std::to_string(n - 1), "--speed", "1", "--seed", std::to_string(100 + i)},
            servers.webPort(), servers.hubPort()));
    }
    std::vector<std::string> logs;
    for (auto& c : clients) {
        EXPECT_EQ(c->waitExit(60000ms), 0) << c->output().substr(0, 20000);
        logs.push_back(c->output());
    }
    // The owners' own views.
    std::map<std::string, FighterView> truth, start;
    for (int i = 1; i <= n; ++i) {
        truth[name(i)] = fighters(logs[i - 1], true)[name(i)];
        start[name(i)] = fighters(logs[i - 1], false)[name(i)];
    }
    for (int i = 1; i <= n; ++i) {
        SCOPED_TRACE("screen of " + name(i));
        auto seen = fighters(logs[i - 1], true);
        EXPECT_EQ(seen.size(), static_cast<std::size_t>(n));
        for (const auto& [id, t] : truth) {
            SCOPED_TRACE(id);
            ASSERT_TRUE(seen.count(id));
            EXPECT_NEAR(seen[id].x, t.x, 1.0);
            EXPECT_NEAR(seen[id].y, t.y, 1.0);
            EXPECT_EQ(seen[id].health, t.health);
        }
    }
    // Everyone who walked has moved, and the blows took health.
    for (int i = 1; i <= n; ++i) {
        if (i == 2) continue;
        SCOPED_TRACE(name(i));
        EXPECT_GT(std::hypot(truth[name(i)].x - start[name(i)].x, truth[name(i)].y - start[name(i)].y), 20.0);
    }
    EXPECT_LT(truth["P2"].health, 100);
    EXPECT_EQ(truth["P1"].health, 100);

    // Figures: the delay from P1's screen to the others', and the messages each client sends.
    std::vector<double> all;
    auto own = moves(logs[0], "P1");
    for (int i = 2; i <= n; ++i) {
        auto d = delays(own, moves(logs[i - 1], "P1"));
        all.insert(all.end(), d.begin(), d.end());
    }
    EXPECT_FALSE(all.empty());
    auto messages = observer.messages();
    std::map<std::string, int> bySender;
    for (const auto& m : messages) {
        std::string id = mc::textField(m.json, "id");
        if (mc::textField(m.json, "sender") != "") id = mc::textField(m.json, "sender");
        bySender[id]++;
    }
    double seconds = messages.empty() ? 1 : (messages.back().wallMs - messages.front().wallMs) / 1000.0;
    std::printf("%d clients: P1's moves on the other screens after p50 %.0f ms, p95 %.0f ms, max %.0f ms (%zu moves)\n", n,
                percentile(all, 0.5), percentile(all, 0.95), percentile(all, 1.0), all.size());
    std::printf("%d clients: %zu messages in %.1f s:", n, messages.size(), seconds);
    for (const auto& [id, count] : bySender)
        if (id.size() <= 3) std::printf(" %s %.1f/s", id.empty() ? "(no id)" : id.c_str(), count / seconds);
    std::printf("\n");
    ::testing::Test::RecordProperty("delay_p50_ms", std::to_string(percentile(all, 0.5)));
    ::testing::Test::RecordProperty("delay_p95_ms", std::to_string(percentile(all, 0.95)));

    // The 4-player match is the message mix the hub's load generator replays.
    if (n == 4 && !messages.empty()) {
        std::map<std::string, int> slot;
        std::ofstream mix(KOLVANE_MIX_FILE);
        mix << "# kolvane: the messages of one 4-player match as the hub relayed them: ms slot json\n";
        for (const auto& m : messages) {
            std::string id = mc::textField(m.json, "id");
            if (mc::textField(m.json, "sender") != "") id = mc::textField(m.json, "sender");
            if (!truth.count(id)) id = "P1";  // pickups and bombs: counted with the first player
            if (!slot.count(id)) slot[id] = static_cast<int>(slot.size());
            mix << static_cast<long long>(m.wallMs - messages.front().wallMs) << " " << slot[id] << " " << m.json << "\n";
        }
    }
}

TEST(OnlineMatch, TwoClientsSeeEachOthersMovesAndBlows) { synchronisedMatch(2); }
TEST(OnlineMatch, FourClientsSeeEachOthersMovesAndBlows) { synchronisedMatch(4); }
TEST(OnlineMatch, EightClientsSeeEachOthersMovesAndBlows) { synchronisedMatch(8); }

}  // namespace
