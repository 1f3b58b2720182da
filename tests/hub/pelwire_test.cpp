// The game's hub client against a real hub on a free loopback port (and, where the exact cut of
// the byte stream matters, against a scripted peer).
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/pelwire.h"
#include "platform/json.h"
#include "platform/runtime.h"
#include "platform/socket.h"
#include "tests/hub/hub_fixture.h"

namespace {

using namespace hubtest;
using nlohmann::json;

// Gives each test a hub of its own and collects the lines the client module logs. Many tests end
// by checking that `logs` is empty, so an unexpected line fails them.
class Pelwire : public ::testing::Test {
protected:
    void SetUp() override {
        pelwire.logSink = [this](const std::string& line) { logs.push_back(line); };
    }
    // The sink holds a pointer to this fixture, and `pelwire` outlives it. Left in place, it would
    // write into a destroyed object during a later test.
    void TearDown() override { pelwire.logSink = nullptr; }

    std::shared_ptr<HubClient> makeClient(int port) {
        return pelwire.create({.server = "127.0.0.1", .port = port});
    }
    // The callback keeps a reference, so the vector must live as long as the client may still
    // deliver messages. Tests therefore declare the vector before the client.
    HubClient::Callback recorder(std::vector<json>& into) {
        return [&into](const json& m) { into.push_back(m); };
    }
    /// A client subscribed to `channel`, and a raw observer of the same channel.
    struct Watched {
        std::shared_ptr<HubClient> client;
        std::unique_ptr<RawClient> observer;
    };
    // The client subscribes before the observer. The checks are EXPECTs because ASSERT macros can
    // only be used in functions that return void. The wait counts subscribers of the whole hub, so
    // nobody else may be subscribed when this is called.
    Watched watchedClient(const std::string& channel, std::vector<json>& got) {
        Watched w{makeClient(hub.port()), std::make_unique<RawClient>(hub.port())};
        EXPECT_TRUE(w.client->subscribe({.channel = channel, .callback = recorder(got)}));
        EXPECT_TRUE(w.observer->send(subscription(channel)));
        EXPECT_TRUE(hub.waitSubscribers(2));
        return w;
    }
    /// Polls until `done` holds, at most about 3 s.
    static bool pollUntil(HubClient& client, const std::function<bool()>& done) {
        // Polls before each check, since messages reach the callback only through poll().
        return waitUntil([&] {
            client.poll();
            return done();
        });
    }

    RunningHub hub;
    std::vector<std::string> logs;
};

// One stream and what must come out of it. Text that yields no message simply has no entry in
// `expected`.
struct StreamCase {
    const char* name;
    std::string sent;            // what another client of the channel writes, in one write
    std::vector<json> expected;  // what the callback gets, all in one poll
};

TEST_F(Pelwire, FramesThatArrivedTogetherAreAllDeliveredInOnePollInOrder) {
    // In the third case the frame ends at the inner marker, leaving {"say":"a, which is no valid
    // JSON and is dropped. The rest, b"} and an end marker, lies in front of the next start marker
    // and is skipped, so only n = 2 arrives.
    const std::vector<StreamCase> cases = {
        {"two frames", frame(R"({"n":1})") + frame(R"({"n":2})"), {{{"n", 1}}, {{"n", 2}}}},
        {"start marker inside a string", frame(R"({"say":"a__JSON__START__b"})"),
         {{{"say", "a__JSON__START__b"}}}},
        {"end marker inside a string cuts the frame",
         frame(R"({"say":"a__JSON__END__b"})") + frame(R"({"n":2})"), {{{"n", 2}}}},
        {"line ends between and inside the parts",
         "__JSON__START__\n{\"n\":\r\n1}\n__JSON__END__\r\n" + frame(R"({"n":2})"), {{{"n", 1}}, {{"n", 2}}}},
        {"texts that are not objects are dropped",
         frame("[1,2]") + frame("\"text\"") + frame("not json") + frame("") + frame(R"({"n":3})"),
         {{{"n", 3}}}},
    };
    // Marks the end of each case's stream, so that the observer knows when it has seen everything,
    // even where the last text of the case is dropped.
    const std::string sentinel = frame(R"({"last":true})");
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The clients of the previous case must be gone from the hub, or the subscriber counts
        // below would be reached too early.
        ASSERT_TRUE(hub.waitSubscribers(0));
        std::string channel = std::string("case ") + c.name;
        std::vector<json> got;
        auto client = makeClient(hub.port());
        ASSERT_TRUE(client->subscribe({.channel = channel, .callback = recorder(got)}));
        // Waiting here fixes the order of joining: the client is first on the channel, ahead of
        // the peer and the observer.
        ASSERT_TRUE(hub.waitSubscribers(1));
        RawClient peer(hub.port()), observer(hub.port());
        ASSERT_TRUE(peer.send(subscription(channel)));
        ASSERT_TRUE(observer.send(subscription(channel)));
        ASSERT_TRUE(hub.waitSubscribers(3));

        ASSERT_TRUE(peer.send(c.sent + sentinel));
        // The hub writes to the client before the observer, which subscribed later: once the
        // observer has everything, so has the client's socket.
        ASSERT_NE(observer.readUntil(sentinel).find(sentinel), std::string::npos);
        // Exactly one poll, so everything already in the socket has to be delivered by it. A loop
        // would hide a client that hands out one message per call.
        client->poll();
        std::vector<json> expected = c.expected;
        expected.push_back({{"last", true}});
        EXPECT_EQ(got, expected);
    }
    // Dropped texts are discarded silently: even the invalid ones leave no log line.
    EXPECT_TRUE(logs.empty());
}

/// A stand-in for the hub that writes exactly the bytes a test gives it.
class ScriptedPeer {
public:
    // Port 0 lets the system choose a free port, which port() then reports to the client.
    ScriptedPeer() : listener_(platform::TcpListener::listen("127.0.0.1", 0)) {}
    int port() const { return listener_.port(); }
    /// Takes the client's next connection and returns its subscription frame.
    std::string accept() {
        // Replaces the connection held so far, so later writes go to the newest one. A test must
        // call this after each new subscription before it writes again.
        conn_ = listener_.accept(3.0);
        conn_.setTimeout(0.05);
        std::string got;
        // The subscription frame has no line end, so a line read can stop with only part of it.
        // The pieces are collected until the end marker appears, for at most 60 reads.
        for (int i = 0; i < 60 && got.find("__ENDSUBSCRIBE__") == std::string::npos; ++i) {
            auto r = conn_.receiveLine();
            got += r.line ? *r.line : r.partial;
        }
        return got;
    }
    void write(const std::string& bytes) { conn_.send(bytes); }
    // Closes only the accepted connection. The listener stays open, so the client can connect
    // again.
    void closeConnection() { conn_.close(); }

private:
    platform::TcpListener listener_;
    platform::TcpSocket conn_;
};

// The steps build on each other: `buffer` is the whole remainder after this write, including what
// earlier steps left, while `delivered` covers this step alone.
struct ScriptStep {
    std::string written;
    std::vector<json> delivered;  // by the polls after this write
    std::string buffer;           // what is left in the client's buffer
};

TEST_F(Pelwire, TheStreamIsCutAtTheMarkersWhereverTheReadsEnd) {
    ScriptedPeer peer;
    std::vector<json> got;
    auto client = makeClient(peer.port());
    ASSERT_TRUE(client->subscribe({.channel = "scripted", .callback = recorder(got)}));
    EXPECT_EQ(peer.accept(), "__SUBSCRIBE__scripted__ENDSUBSCRIBE__");

    // The first three writes cut one frame inside its text and inside its end marker; nothing may
    // be delivered until the last two underscores arrive. In the fourth, {"t":"x is dropped, y"}
    // and an end marker remain, and the frame with b behind them is still found.
    const std::vector<ScriptStep> steps = {
        {"__JSON__START__{\"a\":", {}, "__JSON__START__{\"a\":"},
        {"1}__JSON__EN", {}, "__JSON__START__{\"a\":1}__JSON__EN"},
        {"D__", {{{"a", 1}}}, ""},
        // Cut at the inner end marker: the cut text is dropped, its rest stays in front.
        {frame(R"({"t":"x__JSON__END__y"})") + frame(R"({"b":2})"), {{{"b", 2}}}, "y\"}__JSON__END__"},
        // An end marker with no start in front never closes a frame.
        {frame(R"({"c":3})"), {{{"c", 3}}}, "y\"}__JSON__END__"},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        // Only the messages are cleared; the client's buffer carries over into the next step.
        got.clear();
        peer.write(steps[i].written);
        // Both conditions are needed. The last step leaves the same buffer as the one before, so
        // only the message count shows that its frame arrived; the first two deliver nothing, so
        // only the buffer shows it.
        EXPECT_TRUE(pollUntil(*client, [&] {
            return client->buffer() == steps[i].buffer && got.size() == steps[i].delivered.size();
        })) << "buffer: " << client->buffer();
        EXPECT_EQ(got, steps[i].delivered);
    }

    // A new subscription keeps what the old connection left in the buffer.
    client->unsubscribe();
    // Unsubscribing throws the remainder away, unlike subscribing anew, which is tried next.
    EXPECT_EQ(client->buffer(), "");
    ASSERT_TRUE(client->subscribe({.channel = "scripted", .callback = recorder(got)}));
    peer.accept();
    got.clear();
    peer.write("__JSON__START__{\"d\":");
    // The half frame must be in the client's buffer before the connection changes, or it would be
    // lost with the old socket.
    ASSERT_TRUE(pollUntil(*client, [&] { return !client->buffer().empty(); }));
    ASSERT_TRUE(client->subscribe({.channel = "scripted-2", .callback = recorder(got)}));
    EXPECT_EQ(peer.accept(), "__SUBSCRIBE__scripted-2__ENDSUBSCRIBE__");
    // The rest arrives over the second connection. Joined to the half kept from the first, it
    // makes {"d":4}.
    peer.write("4}__JSON__END__");
    EXPECT_TRUE(pollUntil(*client, [&] { return got.size() == 1; }));
    EXPECT_EQ(got, (std::vector<json>{{{"d", 4}}}));
    EXPECT_TRUE(logs.empty());
}

// The callback changes the subscription while one poll is still working through three messages.
// The second and third must follow the new state, not the callback that was in place when the poll
// began.
TEST_F(Pelwire, TheCallbackIsLookedUpAgainForEveryMessage) {
    for (bool resubscribe : {true, false}) {
        SCOPED_TRACE(resubscribe ? "callback re-subscribes" : "callback unsubscribes");
        ASSERT_TRUE(hub.waitSubscribers(0));
        std::vector<json> first, second;
        auto client = makeClient(hub.port());
        // The callback uses a plain pointer because the client stores the callback: a captured
        // shared_ptr would make the client keep itself alive.
        HubClient* raw = client.get();
        ASSERT_TRUE(client->subscribe({.channel = "old", .callback = [&](const json& m) {
            first.push_back(m);
            if (resubscribe) raw->subscribe({.channel = "new", .callback = recorder(second)});
            else raw->unsubscribe();
        }}));
        RawClient peer(hub.port());
        ASSERT_TRUE(peer.send(subscription("old")));
        ASSERT_TRUE(hub.waitSubscribers(2));
        std::string three = frame(R"({"n":1})") + frame(R"({"n":2})") + frame(R"({"n":3})");
        ASSERT_TRUE(peer.send(three));
        ASSERT_EQ(peer.readBytes(three.size()), three);  // the client was written to first
        client->poll();
        EXPECT_EQ(first, (std::vector<json>{{{"n", 1}}}));
        if (resubscribe) {
            // Messages 2 and 3 came in on the old connection, yet go to the new callback: the
            // buffer survives the new subscription and the same poll carries on with it.
            EXPECT_EQ(second, (std::vector<json>{{{"n", 2}}, {{"n", 3}}}));
            EXPECT_EQ(client->channel(), "new");
            EXPECT_TRUE(client->connected());
        } else {
            // Unsubscribing in the first callback empties the buffer, so messages 2 and 3 are gone
            // and the poll must stop cleanly.
            EXPECT_TRUE(second.empty());
            EXPECT_FALSE(client->connected());
            EXPECT_EQ(client->buffer(), "");
        }
    }
}

TEST_F(Pelwire, PublishSendsOneFrameThatComesBackAsTheEcho) {
    std::vector<json> got;
    auto [client, observer] = watchedClient("main-channel", got);

    json message = {{"action", "Msg"}, {"text", "two\nlines and a \"quote\""}, {"timestamp", 1234.5}};
    EXPECT_TRUE(client->publish(message));
    // The expected text comes from the same encoder, so the test does not depend on key order or
    // number format. The line end in the text is escaped by JSON and does not appear raw in the
    // frame.
    std::string expected = frame(platform::jsonEncode(message));
    EXPECT_EQ(observer->readBytes(expected.size()), expected);
    EXPECT_TRUE(pollUntil(*client, [&] { return got.size() == 1; }));
    EXPECT_EQ(got, std::vector<json>{message});
    EXPECT_TRUE(logs.empty());
}

TEST_F(Pelwire, PublishAfterUnsubscribeReconnectsButDropsTheMessage) {
    std::vector<json> got;
    auto [client, observer] = watchedClient("match", got);

    client->unsubscribe();
    // The hub must have noticed the departure first; otherwise the wait for two subscribers after
    // the reconnect could be met by the old connection.
    ASSERT_TRUE(hub.waitSubscribers(1));
    // The result is false even though the reconnect succeeds: it tells whether this message was
    // sent, and the message is not tried again.
    EXPECT_FALSE(client->publish({{"action", "Lost"}}));
    EXPECT_EQ(logs, (std::vector<std::string>{
                        "PelWire: Attempt to publish without valid subscription (bad socket)",
                        "Pelwire: attempt to reconnect..."}));
    EXPECT_TRUE(client->connected());
    EXPECT_EQ(client->channel(), "match");
    // The observer and the reconnected client. Publishing sooner could outrun the new subscription
    // at the hub.
    ASSERT_TRUE(hub.waitSubscribers(2));

    EXPECT_TRUE(client->publish({{"action", "Kept"}}));
    std::string kept = frame(R"({"action":"Kept"})");
    EXPECT_EQ(observer->readBytes(kept.size()), kept) << "the first message was never sent";
    EXPECT_TRUE(pollUntil(*client, [&] { return got.size() == 1; }));
    EXPECT_EQ(got, (std::vector<json>{{{"action", "Kept"}}})) << "the old callback still receives";
}

TEST_F(Pelwire, AWriteToAConnectionTheServerClosedReconnects) {
    ScriptedPeer peer;
    auto client = makeClient(peer.port());
    // No callback is given; the test needs only the connection.
    ASSERT_TRUE(client->subscribe({.channel = "c"}));
    peer.accept();
    peer.closeConnection();
    bool failed = false;
    // The first write after the peer has closed can still succeed, since the kernel takes the
    // bytes before it learns that the other side is gone. So the test publishes until one call
    // fails, for at most 200 tries.
    for (int i = 0; i < 200 && !failed; ++i) {
        failed = !client->publish({{"n", i}});
        if (!failed) std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(failed);
    // Exactly two lines: the successful publishes before the failure log nothing, and neither does
    // the reconnect that works.
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_EQ(logs[0], "Pelwire publish error: closed  sent 0 bytes");
    EXPECT_EQ(logs[1], "Pelwire: attempt to reconnect...");
    // The failed publish has already reconnected. The new connection must open with a subscription
    // to the same channel.
    EXPECT_EQ(peer.accept(), "__SUBSCRIBE__c__ENDSUBSCRIBE__");
    EXPECT_TRUE(client->connected());
}

TEST_F(Pelwire, ARefusedConnectionLogsTwoLinesAndLeavesTheChannelStored) {
    int freePort;
    {
        // The probe finds a free port and releases it at the end of the block, so that nothing
        // listens there when the client connects.
        auto probe = platform::TcpListener::listen("127.0.0.1", 0);
        freePort = probe.port();
    }
    auto client = makeClient(freePort);
    EXPECT_FALSE(client->subscribe({.channel = "main-channel"}));
    const std::vector<std::string> refused = {"Pelwire connection error: Connection refused",
                                              "Problems with server..?"};
    EXPECT_EQ(logs, refused);
    EXPECT_FALSE(client->connected());
    // The channel is stored although the connection failed, and this is what lets the next publish
    // try to reconnect.
    EXPECT_EQ(client->channel(), "main-channel");

    logs.clear();
    EXPECT_FALSE(client->publish({{"action", "Available"}}));
    std::vector<std::string> expected = {"PelWire: Attempt to publish without valid subscription (bad socket)",
                                         "Pelwire: attempt to reconnect..."};
    // Publishing without a connection logs its own two lines, and the refused reconnect adds its
    // two again: four in all, in this order.
    expected.insert(expected.end(), refused.begin(), refused.end());
    EXPECT_EQ(logs, expected);
}

TEST_F(Pelwire, NewNeedsServerAndPortAndMakesAClientWithoutConnection) {
    // Server missing, port missing, and both missing. Each gives a null client and the same single
    // log line.
    const std::vector<PelwireModule::NewParams> incomplete = {
        {.server = std::nullopt, .port = 1337}, {.server = "127.0.0.1", .port = std::nullopt}, {}};
    for (const auto& params : incomplete) {
        logs.clear();
        EXPECT_EQ(pelwire.create(params), nullptr);
        EXPECT_EQ(logs, std::vector<std::string>{"Pelwire requires server and port to be specified"});
    }
    logs.clear();
    auto client = makeClient(hub.port());
    ASSERT_NE(client, nullptr);
    EXPECT_FALSE(client->connected());
    EXPECT_EQ(client->buffer(), "");
    EXPECT_FALSE(client->reconnect()) << "nothing stored to reconnect to";
    // Polling a client that was never connected must do nothing and log nothing.
    client->poll();
    EXPECT_TRUE(logs.empty());
    // Without a channel given the client subscribes to the test channel.
    ASSERT_TRUE(client->subscribe({}));
    RawClient observer(hub.port());
    ASSERT_TRUE(observer.send(subscription("test-channel")));
    ASSERT_TRUE(hub.waitSubscribers(2));
    EXPECT_TRUE(client->publish({{"n", 1}}));
    EXPECT_EQ(observer.readBytes(frame(R"({"n":1})").size()), frame(R"({"n":1})"));
    client->poll();  // the default callback takes the echo
}

TEST_F(Pelwire, TheRuntimePollsEveryClientOnEveryFrame) {
    // SDL reads these variables when it starts up, so they must be set before the runtime is
    // created. The dummy drivers need neither a display nor a sound device.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    auto runtime = platform::Runtime::create({.headless = true});
    ASSERT_NE(runtime, nullptr);
    std::vector<json> got;
    auto client = makeClient(hub.port());
    ASSERT_TRUE(client->subscribe({.channel = "framed", .callback = recorder(got)}));
    ASSERT_TRUE(hub.waitSubscribers(1));
    EXPECT_TRUE(client->publish({{"n", 1}}));
    // The test never calls poll() itself: the echo can reach the callback only if step() polls the
    // client.
    EXPECT_TRUE(waitUntil([&] {
        runtime->step();
        return got.size() == 1;
    }));
    // Gives up the test's hold on the client; the step after it must not touch the destroyed
    // object.
    client.reset();
    runtime->step();  // a client that is gone is no longer polled
}

}  // namespace
