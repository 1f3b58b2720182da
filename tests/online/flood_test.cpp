// A hostile peer floods a live match channel over the real hub with 10,000 messages a second,
// well-formed and not: the match goes on frame after frame, its tables stay bounded and nothing
// crashes. (How fast the frames run meanwhile is printed, not asserted.)
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "fixture.h"
#include "loopback_hub.h"
#include "net/pelwire.h"
#include "net/sck.h"
#include "peer_socket.h"
#include "platform/scene.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// The flood's mix: the moves a real peer sends, and everything a hostile one might.
std::vector<std::string> floodFrames() {
    // Puts the wire's start and end markers around one message; the last three frames of each
    // round are written out by hand because their contents are not what dump() gives for a
    // message.
    auto f = [](const json& m) { return "__JSON__START__" + m.dump() + "__JSON__END__"; };
    std::vector<std::string> out;
    // Fifty rounds of 19 frames give a mix of 950. Only i varies between rounds: fresh ids such as
    // "new0" to "new49" press on the tables, while the "p1" frames repeat against one fighter.
    for (int i = 0; i < 50; ++i) {
        const std::string n = std::to_string(i);
        // posX runs from 300 to 349 and frame cycles through 1 to 4; the bounds checked on p1 at
        // the end of the test rest on this range.
        out.push_back(f({{"action", "updatePlayer"}, {"posX", 300 + i}, {"posY", 400}, {"orientation", 1},
                         {"seq", "walk"}, {"frame", 1 + i % 4}, {"id", "p1"}}));
        out.push_back(f({{"action", "hitUpdate"}, {"gettingHit", 0}, {"hitDirection", 0}, {"seq", "stand"},
                         {"frame", 1}, {"id", "p1"}}));
        out.push_back(f({{"action", "CreatePlayer"}, {"posX", 1}, {"posY", 1}, {"orientation", 1}, {"id", "new" + n}}));
        out.push_back(f({{"action", "CreateWeapon"}, {"posX", 100}, {"posY", 500}, {"id", "w" + n}, {"rnd", 1 + i % 7}}));
        out.push_back(f({{"action", "CreateBullet"}, {"posX", 1}, {"posY", 1}, {"orientation", 1}, {"id", "p1"}}));
        out.push_back(f({{"action", "CreateBomb"}, {"posX", 100}, {"posY", 300}, {"posX2", 50}, {"posY2", -100},
                         {"posX3", 300}, {"posY3", 500}, {"orientation", 0}, {"id", "b" + n}, {"by", "p1"}}));
        out.push_back(f({{"action", "Powerup"}, {"power", i % 2 ? "light" : "tornado"}, {"id", "p1"}}));
        out.push_back(f({{"action", "Join"}, {"id", "j" + n}, {"name", std::string(200, 'n')}}));
        out.push_back(f({{"action", "IamAlive"}, {"id", "a" + n}}));
        out.push_back(f({{"action", "Msg"}, {"msg", std::string(300, 'm')}, {"id", "p1"}}));
        out.push_back(f({{"action", "HealthInc"}, {"id", "p1"}}));
        out.push_back(f({{"action", "GameLoad"}}));
        // Malformed twice over: a number far out of range and a text where a number belongs, with
        // the orientation, seq and frame fields left out as well.
        out.push_back(f({{"action", "updatePlayer"}, {"posX", 1e300}, {"posY", "x"}, {"id", "p1"}}));
        out.push_back(f({{"action", "hitUpdate"}, {"gettingHit", 1}, {"hitDirection", json::array()}, {"id", "me"}}));
        out.push_back(f({{"action", "DropWeapon"}, {"weapon", "../x"}, {"id", "p1"}}));
        out.push_back(f({{"action", 1}}));
        // Three payloads that fail before any field is looked at: text that does not parse, valid
        // JSON that is no object, and nothing at all between the markers.
        out.push_back("__JSON__START__{not json at all__JSON__END__");
        out.push_back("__JSON__START__[1,2,3]__JSON__END__");
        out.push_back("\r\n\r\n__JSON__START____JSON__END__");
    }
    return out;
}

// Stands in for the arena, so that the GameLoad frames in the mix have a "game" scene to go to
// without building the real one.
class StubScene : public platform::Scene {};
class Flood : public MatchTest {};

TEST_F(Flood, TenThousandMessagesASecondOnALiveMatchChannel) {
    LoopbackHub server;
    platform::registerScene("game", [] { return std::make_unique<StubScene>(); });
    pelwire.logSink = [](const std::string&) {};
    std::size_t logLines = 0;
    Sck.logSink = [&](const std::string&) { ++logLines; };
    // The refusal count is compared with its value here, so refusals from earlier tests in the
    // same process do not enter the result.
    const auto refusedBefore = Sck.refusals();
    auto client = pelwire.create({.server = std::string("127.0.0.1"), .port = server.port()});
    // From here the game publishes through the real client and its socket.
    hub = client;
    ASSERT_TRUE(client->subscribeTo("floodchannel", onMatchChannelMessage));
    auto me = local(500, 400);
    auto p1 = remote("p1", 300, 400);
    // A fighter takes part in hits with gettingHit at 0, which GameStart would set; the mix holds
    // no GameStart, so the test does it by hand.
    me->gettingHit = 0;
    p1->gettingHit = 0;
    // The flood must not begin before the hub knows the game's subscription, or the first messages
    // would have no receiver.
    ASSERT_TRUE(server.waitSubscribers(1));

    const auto mix = floodFrames();
    // Shared by both threads: the test sets `stop` and the flooder reads it, while the flooder
    // counts `sent` and the test reads it.
    std::atomic<bool> stop{false};
    std::atomic<std::size_t> sent{0};
    // From here to the join, nothing may return early: a fatal assertion would destroy a thread
    // that is still joinable, and that ends the process.
    std::thread flooder([&] {
        PeerSocket s(server.port(), "floodchannel");
        const auto start = std::chrono::steady_clock::now();
        std::size_t i = 0;
        while (!stop) {
            // 10 messages every millisecond.
            const auto due = start + std::chrono::microseconds(100 * (sent + 1));
            if (std::chrono::steady_clock::now() < due) {
                std::this_thread::sleep_until(due);
                continue;
            }
            if (!s.sendRaw(mix[i++ % mix.size()])) break;
            ++sent;
            if (sent % 1000 == 0) s.receive();  // keep the echo from piling up at the hub
        }
    });

    const auto start = std::chrono::steady_clock::now();
    int frameCount = 0;
    double slowest = 0;
    while (std::chrono::steady_clock::now() - start < 2s) {
        const auto t0 = std::chrono::steady_clock::now();
        frames(1);
        ++frameCount;
        slowest = std::max(slowest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        // Deadlines are measured from the start and not from the last frame, so one slow frame
        // does not shift the rest: frame 60 is due at 60 x 16667 µs, about 1 s.
        const auto next = start + std::chrono::microseconds(16667 * frameCount);
        if (std::chrono::steady_clock::now() < next) std::this_thread::sleep_until(next);
    }
    stop = true;
    flooder.join();
    frames(30);  // whatever is still on its way

    // This span takes in the join and the 30 draining frames as well as the 2 s loop.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto refused = Sck.refusals() - refusedBefore;
    std::printf("flood: %zu messages sent in %.2f s (%.0f a second); %d frames in 2 s, slowest %.1f ms; "
                "%llu dropped, %zu log lines\n",
                sent.load(), seconds, sent / seconds, frameCount, slowest, static_cast<unsigned long long>(refused),
                logLines);

    // Two seconds allow about 20,000 messages; half of that is enough, so a slow machine does not
    // fail the test.
    EXPECT_GE(sent.load(), 10000u) << "the flood ran";
    EXPECT_GT(refused, 1000u) << "the hostile ones arrived and were dropped";
    EXPECT_LT(logLines, 50u) << "counted, not logged one by one";
    EXPECT_TRUE(client->connected());
    EXPECT_TRUE(players.contains("me"));
    // The one hitUpdate aimed at "me" in the mix is malformed, so it must cost no health.
    EXPECT_GT(me->health, 50) << "only the few power-ups let through each second struck it";
    EXPECT_LE(players.size(), 32u);
    EXPECT_LE(weapons.size(), 64u);
    EXPECT_LE(alivePlayers.size(), 32u);
    EXPECT_LE(clients.size(), 32u);
    EXPECT_GE(p1->x(), 300);
    EXPECT_LT(p1->x(), 350) << "the peer's last moves were applied";

    // The match goes on: the local fighter still walks and the clock still runs.
    const double t = platform::getTimer();
    playerMgr.move(*me, 90);
    frames(60);
    // Sixty frames are 1000 ms of game time; the tolerance is a little over one frame.
    EXPECT_NEAR(platform::getTimer() - t, 1000, 20);
    EXPECT_GT(me->x(), 500);
    // The sink holds a reference to the local logLines and has to go before the test returns.
    Sck.logSink = nullptr;
    pelwire.logSink = nullptr;
    client->unsubscribe();
}

}  // namespace
