// The hub against unfriendly clients: hoarders that never subscribe, crowds from one address or
// filling every place, subscribers that stop reading (and what the kernel keeps for them), and
// the log under a stream of connects.
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/hub/hub_fixture.h"

namespace {

using namespace hubtest;

/// A client from a chosen loopback address (127.0.0.0/8 is all ours).
std::unique_ptr<RawClient> clientFrom(int port, const char* from) {
    return std::make_unique<RawClient>(port, 0, from);
}

/// `count` subscribers of "s" that never read (small receive buffers), then one beside them that
/// publishes and reads its echo.
void joinNonReaders(RunningHub& hub, std::size_t count, std::vector<std::unique_ptr<RawClient>>& stuck,
                    std::unique_ptr<RawClient>& sender) {
    for (std::size_t i = 0; i < count; ++i) stuck.push_back(std::make_unique<RawClient>(hub.port(), 4096));
    sender = std::make_unique<RawClient>(hub.port());
    for (auto& c : stuck) ASSERT_TRUE(c->send(subscription("s")));
    ASSERT_TRUE(sender->send(subscription("s")));
    ASSERT_TRUE(hub.waitSubscribers(count + 1));
}

struct HostileCase {
    const char* name;
    std::function<void(hub::HubOptions&)> options;
    /// Plays the case against the running hub; EXPECTs its outcome.
    std::function<void(RunningHub&)> play;
};

TEST(HubHostile, EachCaseHasItsOutcomeAndTheHubServesOn) {
    const std::vector<HostileCase> cases = {
        {"connections that never subscribe are closed at the deadline, subscribers are kept",
         [](hub::HubOptions& o) {
             o.subscribeDeadline = 300ms;
             o.loops = 2;  // subscribers moved to the other loop leave the first one's list
         },
         [](RunningHub& hub) {
             std::vector<std::unique_ptr<RawClient>> idle, players;
             for (int i = 0; i < 20; ++i) idle.push_back(std::make_unique<RawClient>(hub.port()));
             for (int i = 0; i < 6; ++i) {
                 players.push_back(std::make_unique<RawClient>(hub.port()));
                 ASSERT_TRUE(players.back()->send(subscription("m" + std::to_string(i % 3))));
             }
             // Text that is no subscription does not count as one.
             ASSERT_TRUE(idle[0]->send(frame("{}") + "noise"));
             ASSERT_TRUE(hub.waitSubscribers(6));
             for (auto& c : idle) EXPECT_TRUE(c->waitClosed(3000ms));
             // The count comes down just after the socket is closed.
             EXPECT_TRUE(waitUntil([&] { return hub.counters().connections.load() == players.size(); }));
             std::string alive = frame(R"({"after":"deadline"})");
             ASSERT_TRUE(players[0]->send(alive));
             EXPECT_EQ(players[3]->readBytes(alive.size()), alive);
             RawClient late(hub.port());
             ASSERT_TRUE(late.send(subscription("m0") + alive));
             EXPECT_EQ(late.readBytes(alive.size()), alive);
         }},
        {"one address past its cap is refused at once, other addresses are served",
         [](hub::HubOptions& o) { o.maxPerAddress = 3; },
         [](RunningHub& hub) {
             std::vector<std::unique_ptr<RawClient>> crowd;
             for (int i = 0; i < 3; ++i) crowd.push_back(clientFrom(hub.port(), "127.0.0.5"));
             ASSERT_TRUE(waitUntil([&] { return hub.counters().connections.load() == 3; }));
             auto fourth = clientFrom(hub.port(), "127.0.0.5");
             EXPECT_TRUE(fourth->waitClosed());
             auto other = clientFrom(hub.port(), "127.0.0.6");
             ASSERT_TRUE(other->send(subscription("k") + frame("{}")));
             EXPECT_EQ(other->readBytes(frame("{}").size()), frame("{}"));
             // A place given back is free again.
             crowd.pop_back();
             ASSERT_TRUE(waitUntil([&] { return hub.counters().connections.load() == 3; }));
             auto again = clientFrom(hub.port(), "127.0.0.5");
             ASSERT_TRUE(again->send(subscription("k") + frame("[]")));
             EXPECT_EQ(again->readBytes(frame("[]").size()), frame("[]"));
         }},
        {"past the total output budget the subscriber furthest behind goes first",
         [](hub::HubOptions& o) {
             o.maxOutputBytes = 64 << 20;  // only the budget applies
             o.maxTotalOutputBytes = 8 << 20;
         },
         [](RunningHub& hub) {
             RawClient old(hub.port(), 4096), fast(hub.port()), sender(hub.port());
             for (auto* c : {&old, &fast, &sender}) ASSERT_TRUE(c->send(subscription("b")));
             ASSERT_TRUE(hub.waitSubscribers(3));
             const std::string message = paddedFrame(1040);
             std::size_t sent = 0;
             auto sendSome = [&](std::size_t count) {
                 ASSERT_TRUE(publishPaced(sender, message, sent, count, {&fast},
                                          [&] { return hub.counters().dropped.load() > 0; }));
             };
             sendSome(2500);  // 2.5 MB: under the budget, with what the kernel holds of it
             ASSERT_EQ(hub.counters().dropped.load(), 0u);
             RawClient newer(hub.port(), 4096);
             ASSERT_TRUE(newer.send(subscription("b")));
             ASSERT_TRUE(hub.waitSubscribers(4));
             sendSome(20000);
             EXPECT_EQ(hub.counters().dropped.load(), 1u);
             EXPECT_TRUE(old.waitClosed(5000ms));
             EXPECT_FALSE(newer.waitClosed(200ms)) << "the one less behind stays";
             std::size_t total = message.size() * sent;
             EXPECT_EQ(fast.readBytes(total, 10000ms).size(), total);
             EXPECT_EQ(sender.readBytes(total, 10000ms).size(), total);
         }},
        {"past the output budget a crowd stuck alike goes at once, not a few each time it grows back",
         [](hub::HubOptions& o) {
             o.maxOutputBytes = 64 << 20;  // only the budget applies
             o.maxTotalOutputBytes = 4 << 20;
         },
         [](RunningHub& hub) {
             // Sixteen that never read: their full kernel buffers alone come to the budget.
             std::vector<std::unique_ptr<RawClient>> stuck;
             std::unique_ptr<RawClient> reader;
             ASSERT_NO_FATAL_FAILURE(joinNonReaders(hub, 16, stuck, reader));
             RawClient& sender = *reader;
             const std::string message = paddedFrame(1000);
             std::size_t sent = 0;
             auto dropped = [&] { return hub.counters().dropped.load(); };
             ASSERT_TRUE(publishPaced(sender, message, sent, 20000, {}, [&] { return dropped() > 0; }));
             const std::size_t firstCut = sent;
             // Cutting only as many as needed would leave the others to fill the budget again,
             // until the last alone held all of it (4 MB more).
             ASSERT_TRUE(publishPaced(sender, message, sent, 4000, {}, [&] { return dropped() >= 16; }));
             EXPECT_EQ(dropped(), 16u) << sent - firstCut << " frames after the first cut";
             EXPECT_LT(sent - firstCut, 500u) << "the crowd went one part at a time";
             for (auto& c : stuck) EXPECT_TRUE(c->waitClosed(1000ms));
             std::size_t total = message.size() * sent;
             EXPECT_EQ(sender.readBytes(total, 10000ms).size(), total) << "the one that reads is never cut";
         }},
        {"a subscriber cut for being behind is reset: the kernel gives back what it held for it at once",
         [](hub::HubOptions& o) { o.maxOutputBytes = 1 << 20; },
         [](RunningHub& hub) {
             RawClient slow(hub.port(), 4096), sender(hub.port());
             for (auto* c : {&slow, &sender}) ASSERT_TRUE(c->send(subscription("s")));
             ASSERT_TRUE(hub.waitSubscribers(2));
             std::size_t sent = 0;
             publishPaced(sender, paddedFrame(1000), sent, 20000, {}, [&] { return hub.counters().dropped.load() > 0; });
             ASSERT_EQ(hub.counters().dropped.load(), 1u) << sent << " frames sent";
             // An orderly close would leave megabytes queued for a client that may never read.
             EXPECT_TRUE(waitUntil([&] { return !kernelQueued(hub.port(), slow.localPort()); }, 1000ms))
                 << kernelQueued(hub.port(), slow.localPort()).value_or(0) << " bytes still held";
             EXPECT_TRUE(slow.waitClosed());
             EXPECT_TRUE(slow.wasReset());
         }},
        {"a subscriber behind holds a bounded send buffer in the kernel",
         [](hub::HubOptions& o) {
             o.maxOutputBytes = 16 << 20;  // neither limit cuts it
             o.maxTotalOutputBytes = 0;
         },
         [](RunningHub& hub) {
             RawClient slow(hub.port(), 4096), sender(hub.port());
             for (auto* c : {&slow, &sender}) ASSERT_TRUE(c->send(subscription("s")));
             ASSERT_TRUE(hub.waitSubscribers(2));
             std::size_t sent = 0;
             ASSERT_TRUE(publishPaced(sender, paddedFrame(1000), sent, 4000));
             const auto held = kernelQueued(hub.port(), slow.localPort());
             ASSERT_TRUE(held);
             // The default 128 KiB asked, which the kernel doubles for its bookkeeping.
             EXPECT_LE(*held, std::size_t{320} << 10) << "4 MB published";
             EXPECT_EQ(hub.counters().dropped.load(), 0u);
         }},
        {"the output budget counts what the kernel holds for each subscriber behind",
         [](hub::HubOptions& o) {
             o.maxOutputBytes = 16 << 20;
             o.maxTotalOutputBytes = 3 << 19;
         },
         [](RunningHub& hub) {
             std::vector<std::unique_ptr<RawClient>> slow;
             std::unique_ptr<RawClient> reader;
             ASSERT_NO_FATAL_FAILURE(joinNonReaders(hub, 8, slow, reader));
             RawClient& sender = *reader;
             // 300 KB each: little of it is left in the hub's own buffers once the kernel took its
             // share, far less than the budget for all eight.
             std::size_t sent = 0;
             ASSERT_TRUE(publishPaced(sender, paddedFrame(1000), sent, 300));
             std::this_thread::sleep_for(100ms);
             std::size_t held = 0;
             for (auto& c : slow) held += kernelQueued(hub.port(), c->localPort()).value_or(0);
             EXPECT_LE(held, std::size_t{3} << 19) << "kept in the kernel for the subscribers still served";
             EXPECT_GE(hub.counters().dropped.load(), 1u);
             EXPECT_FALSE(sender.waitClosed(100ms)) << "the one that reads is never cut";
         }},
        {"at the connection limit a newcomer takes the place of the oldest connection not subscribed",
         [](hub::HubOptions& o) {
             o.maxConnections = 6;
             o.subscribeDeadline = 20000ms;  // far beyond the test: only a newcomer frees a place
         },
         [](RunningHub& hub) {
             RawClient a(hub.port()), b(hub.port());
             ASSERT_TRUE(a.send(subscription("k")));
             ASSERT_TRUE(b.send(subscription("k")));
             ASSERT_TRUE(hub.waitSubscribers(2));
             std::vector<std::unique_ptr<RawClient>> idle, newcomers;
             for (int i = 0; i < 4; ++i) {
                 idle.push_back(std::make_unique<RawClient>(hub.port()));
                 ASSERT_TRUE(waitUntil([&] { return hub.counters().connections.load() == 3u + i; }));
             }
             for (int n = 0; n < 2; ++n) {
                 SCOPED_TRACE(n);
                 newcomers.push_back(std::make_unique<RawClient>(hub.port()));
                 const std::string hello = frame("{\"n\":" + std::to_string(n) + "}");
                 ASSERT_TRUE(newcomers.back()->send(subscription("k") + hello));
                 EXPECT_EQ(newcomers.back()->readBytes(hello.size()), hello);
                 EXPECT_TRUE(idle[static_cast<std::size_t>(n)]->waitClosed(1000ms)) << "the oldest goes";
             }
             for (std::size_t i = 2; i < idle.size(); ++i) EXPECT_FALSE(idle[i]->waitClosed(50ms)) << i;
             // Subscribers are never cut for a newcomer: with every place subscribed it is refused.
             for (std::size_t i = 2; i < idle.size(); ++i) ASSERT_TRUE(idle[i]->send(subscription("k")));
             ASSERT_TRUE(hub.waitSubscribers(6));
             RawClient late(hub.port());
             EXPECT_TRUE(late.waitClosed());
             const std::string alive = frame(R"({"all":"kept"})");
             ASSERT_TRUE(a.send(alive));
             EXPECT_NE(b.readUntil(alive).find(alive), std::string::npos);
         }},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.name);
        hub::HubOptions options;
        c.options(options);
        RunningHub hub(options);
        c.play(hub);
    }
}

TEST(HubHostile, ConnectsAndDisconnectsAreLoggedAsCountsOverAnInterval) {
    hub::HubOptions options;
    options.logInterval = 1000ms;
    options.maxPerAddress = 4;
    RunningHub hub(options);
    {
        std::vector<std::unique_ptr<RawClient>> crowd;
        for (int i = 0; i < 6; ++i) crowd.push_back(std::make_unique<RawClient>(hub.port()));
        ASSERT_TRUE(crowd[0]->send(subscription("secret-channel")));
        ASSERT_TRUE(waitUntil([&] { return hub.counters().dropped.load() == 2; }));
        ASSERT_TRUE(hub.waitSubscribers(1));
    }
    ASSERT_TRUE(waitUntil([&] { return hub.counters().connections.load() == 0; }));
    auto summary = [&] {
        for (const std::string& line : hub.log())
            if (line.find("disconnects") != std::string::npos) return line;
        return std::string();
    };
    ASSERT_TRUE(waitUntil([&] { return !summary().empty(); }));
    EXPECT_EQ(summary(),
              "hub: 4 connects, 2 refused (per-address limit 2), 4 disconnects (closed by peer 4); "
              "0 connections, 0 channels");
    for (const std::string& line : hub.log()) {
        EXPECT_EQ(line.find('#'), std::string::npos) << "no line per client: " << line;
        EXPECT_EQ(line.find("secret"), std::string::npos) << line;
    }
}

}  // namespace
