// The hub against unfriendly clients: hoarders that never subscribe, crowds from one address,
// subscribers that stop reading, and the log under a stream of connects.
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
             const std::string message = frame("{\"pad\":\"" + std::string(1000, 'p') + "\"}");
             std::size_t sent = 0;
             // The sender keeps at most 64 frames ahead of its own echo, as a game's steady rate would.
             auto sendSome = [&](int count) {
                 for (int i = 0; i < count && hub.counters().dropped.load() == 0; ++i) {
                     ASSERT_TRUE(sender.send(message));
                     ++sent;
                     if (sent % 32 == 0 && sent > 64) sender.readBytes(message.size() * (sent - 64), 5000ms);
                     if (sent % 256 == 0) fast.readBytes(message.size() * (sent - 64), 5000ms);
                 }
             };
             sendSome(5000);  // 5 MB: under the budget however much the kernel holds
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
