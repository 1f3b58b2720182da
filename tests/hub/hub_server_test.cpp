// The hub server over real loopback sockets: what it relays, to whom, and what it cuts off.
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

#include <gtest/gtest.h>

#include "tests/hub/hub_fixture.h"

namespace {

using namespace hubtest;

// Three clients share one channel and a fourth sits alone on another. The shared channel shows
// that the sender gets its own frames back too; the lone one shows that nothing crosses over.
TEST(HubRelay, EveryFrameGoesToEverySubscriberOfItsChannelOnly) {
    RunningHub hub;
    RawClient a1(hub.port()), a2(hub.port()), a3(hub.port()), b1(hub.port());
    for (auto* c : {&a1, &a2, &a3}) ASSERT_TRUE(c->send(subscription("main-channel")));
    ASSERT_TRUE(b1.send(subscription("0123456789abcdef0123456789abcdef")));
    // All four must be subscribed before the first frame goes out, or a late joiner would miss it
    // and the reads below would come up short.
    ASSERT_TRUE(hub.waitSubscribers(4));

    std::string first = frame(R"({"action":"Available","id":"a2"})");
    std::string second = frame(R"({"action":"Offer","from":"a2","to":"a1"})");
    // Two frames go out in one write. Each reader must get both, in this order and with nothing
    // between them.
    ASSERT_TRUE(a2.send(first + second));
    std::string expected = first + second;
    for (auto* c : {&a1, &a2, &a3}) EXPECT_EQ(c->readBytes(expected.size()), expected);

    // Anything of the other channel would have been written to b1 before its own echo.
    std::string own = frame(R"({"action":"IamAlive","id":"b1"})");
    ASSERT_TRUE(b1.send(own));
    EXPECT_EQ(b1.readBytes(own.size()), own);
    std::this_thread::sleep_for(20ms);
    // Asking for one byte more than the echo makes the read run into its 20 ms timeout, so a stray
    // byte would show up. readBytes returns all that the client has received since it connected,
    // which is why the same echo is expected again.
    EXPECT_EQ(b1.readBytes(own.size() + 1, 20ms), own);
}

// The sender's stream mixes frames with text that belongs to none. The listener joined first, so
// its bytes are exactly what the hub chose to relay.
TEST(HubRelay, OnlyCompleteFramesAfterTheSubscriptionAreRelayedByteForByte) {
    RunningHub hub;
    RawClient sender(hub.port()), listener(hub.port());
    ASSERT_TRUE(listener.send(subscription("c")));
    ASSERT_TRUE(hub.waitSubscribers(1));

    // The start marker occurs a second time inside the text. The frame must still run from its
    // first marker to the end marker.
    std::string startInText = frame(R"({"say":"__JSON__START__ inside"})");
    // Line ends next to the markers and inside the text count as part of the frame and must come
    // through unchanged.
    std::string withLineEnds = "__JSON__START__\n{\"a\":1}\r\n__JSON__END__";
    std::string splitFirst = "__JSON__START__{\"b\":";
    std::string splitRest = "2}__JSON__END__";
    // To be discarded here: the leading noise, the frame sent before the subscription, the noise
    // after it, the end marker with no start, and the lone x. The write ends inside a frame, which
    // must wait for its rest.
    ASSERT_TRUE(sender.send("noise before" + frame(R"({"early":1})") + subscription("c") +
                            "noise" + startInText + "__JSON__END__ lone end" + withLineEnds + "x" +
                            splitFirst));
    // The pause lets the hub read the first write by itself, so the split frame has to be put
    // together from two reads.
    std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(sender.send(splitRest + "trailing"));

    std::string expected = startInText + withLineEnds + splitFirst + splitRest;
    EXPECT_EQ(listener.readBytes(expected.size()), expected);
    EXPECT_EQ(sender.readBytes(expected.size()), expected);  // the echo
    // A second subscription frame on a connection is only text: it changes nothing.
    ASSERT_TRUE(sender.send(subscription("other") + frame("{}")));
    // The listener on "c" still gets the new frame, so the sender has not moved to "other". The
    // listener's earlier bytes are counted again because readBytes starts from the beginning of
    // the connection.
    EXPECT_EQ(listener.readBytes(expected.size() + frame("{}").size()), expected + frame("{}"));
}

TEST(HubRelay, AClientChangesChannelByANewConnection) {
    RunningHub hub;
    RawClient peerA(hub.port()), peerB(hub.port());
    ASSERT_TRUE(peerA.send(subscription("A")));
    ASSERT_TRUE(peerB.send(subscription("B")));
    auto mover = std::make_unique<RawClient>(hub.port());
    ASSERT_TRUE(mover->send(subscription("A")));
    ASSERT_TRUE(hub.waitSubscribers(3));
    EXPECT_EQ(hub.counters().channels.load(), 2u);

    // The new client is built before the assignment destroys the old one, so the hub may hold both
    // connections for a moment.
    mover = std::make_unique<RawClient>(hub.port());  // the old connection closes
    ASSERT_TRUE(mover->send(subscription("B")));
    ASSERT_TRUE(waitUntil([&] { return hub.counters().connections.load() == 3; }));
    ASSERT_TRUE(hub.waitSubscribers(3));

    std::string onA = frame(R"({"on":"A"})"), onB = frame(R"({"on":"B"})");
    ASSERT_TRUE(peerA.send(onA));
    EXPECT_EQ(peerA.readBytes(onA.size()), onA);
    ASSERT_TRUE(peerB.send(onB));
    // The first bytes the mover receives are the frame of B. The frame sent on A before it would
    // have come first if the mover still counted as a member there.
    EXPECT_EQ(mover->readBytes(onB.size()), onB);
    EXPECT_EQ(mover->readBytes(onB.size() + 1, 20ms), onB);
}

TEST(HubRelay, AClientDyingInTheMiddleOfAFrameDisturbsNoOne) {
    RunningHub hub;
    RawClient a(hub.port()), b(hub.port());
    auto dying = std::make_unique<RawClient>(hub.port());
    for (auto* c : {&a, &b, dying.get()}) ASSERT_TRUE(c->send(subscription("m")));
    ASSERT_TRUE(hub.waitSubscribers(3));
    // A start marker and half an object, with no end marker: the hub has to hold these bytes
    // without relaying them.
    ASSERT_TRUE(dying->send("__JSON__START__{\"action\":\"updatePlayer\",\"posX\":"));
    // Gives the hub time to read the torn frame before the connection goes away.
    std::this_thread::sleep_for(10ms);
    dying.reset();
    ASSERT_TRUE(hub.waitSubscribers(2));

    std::string next = frame(R"({"action":"Msg","id":"a"})");
    ASSERT_TRUE(a.send(next));
    // A remnant of the torn frame would stand in front of this one and make the comparison fail.
    EXPECT_EQ(b.readBytes(next.size()), next);
    EXPECT_EQ(a.readBytes(next.size()), next);
}

// One input that must get its connection closed. The name labels the trace and is also written
// into the frame that the surviving client sends afterwards.
struct CutCase {
    const char* name;
    std::string input;  // sent on a fresh connection
};

// Two early subscribers wait on each of 40 channels. Then a third joins each channel and publishes
// in the same write, giving 120 connections over four loops. Members of a channel must meet
// whichever loop accepted them.
TEST(HubLoops, ChannelsSpreadOverSeveralLoopsRelayAsWithOne) {
    hub::HubOptions options;
    options.loops = 4;
    RunningHub hub(options);
    const int channels = 40;
    std::vector<std::unique_ptr<RawClient>> early, late;
    auto name = [](int c) { return "channel-" + std::to_string(c); };
    for (int c = 0; c < channels; ++c)
        for (int k = 0; k < 2; ++k) {
            early.push_back(std::make_unique<RawClient>(hub.port()));
            ASSERT_TRUE(early.back()->send(subscription(name(c))));
        }
    ASSERT_TRUE(hub.waitSubscribers(2 * channels));
    // The subscription and the frames behind it in one write: they move with the client.
    std::vector<std::string> expected(channels);
    for (int c = 0; c < channels; ++c) {
        // Twenty numbered frames for each channel, so a lost, repeated or reordered frame changes
        // the expected string.
        for (int n = 0; n < 20; ++n)
            expected[c] += frame("{\"c\":" + std::to_string(c) + ",\"n\":" + std::to_string(n) + "}");
        late.push_back(std::make_unique<RawClient>(hub.port()));
        ASSERT_TRUE(late.back()->send(subscription(name(c)) + expected[c]));
    }
    for (int c = 0; c < channels; ++c) {
        SCOPED_TRACE(name(c));
        EXPECT_EQ(late[c]->readBytes(expected[c].size()), expected[c]);
        // The early clients of channel c were added as a pair, at 2c and 2c + 1: channel 3 has
        // entries 6 and 7.
        for (int k = 0; k < 2; ++k) EXPECT_EQ(early[2 * c + k]->readBytes(expected[c].size()), expected[c]);
    }
    // Three clients on each of 40 names must count as 40 channels, not once per loop or per
    // client.
    EXPECT_EQ(hub.counters().channels.load(), static_cast<std::size_t>(channels));
    late.clear();
    early.clear();
    EXPECT_TRUE(waitUntil([&] { return hub.counters().connections.load() == 0; }));
    // Read without waiting: once the connection count is 0, the emptied channels must be gone from
    // the count as well.
    EXPECT_EQ(hub.counters().channels.load(), 0u);
}

TEST(HubLimits, InputPastItsLimitClosesTheConnectionAndTheHubServesOn) {
    hub::HubOptions options;
    options.maxUnframedBytes = 8 * 1024;
    options.maxChannelBytes = 64;
    // The limits are 8192 unframed bytes and 64 bytes of channel name. The two markers take 28
    // bytes, so the long frame has 9000 + 2 + 28 = 9030. In the last case 5000 bytes of garbage
    // and a frame of 5030 each fit alone, but together make 10030.
    const std::vector<CutCase> cases = {
        {"endless frame", subscription("x") + "__JSON__START__{\"a\":\"" + std::string(20000, 'y')},
        {"frame longer than the limit", subscription("x") + frame(std::string(9000, ' ') + "{}")},
        {"endless subscription frame", "__SUBSCRIBE__" + std::string(20000, 'z')},
        {"channel name too long", subscription(std::string(65, 'n'))},
        {"garbage without markers", subscription("x") + std::string(20000, '#')},
        {"garbage before any subscription", std::string(20000, '_')},
        {"discarded text and the frame behind it together past the limit",
         subscription("x") + std::string(5000, '#') + frame(std::string(5000, ' ') + "{}")},
    };
    RunningHub hub(options);
    RawClient keeper(hub.port());
    ASSERT_TRUE(keeper.send(subscription("x")));
    ASSERT_TRUE(hub.waitSubscribers(1));
    std::string expectedEchoes;
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.name);
        RawClient bad(hub.port());
        bad.send(c.input);  // may fail once the hub has closed
        EXPECT_TRUE(bad.waitClosed());
        std::string alive = frame(std::string(R"({"after":")") + c.name + "\"}");
        // The keeper shares channel "x" with several of the bad clients. Its whole stream must
        // equal its own echoes so far, which also proves that none of the oversized input was
        // relayed.
        expectedEchoes += alive;
        ASSERT_TRUE(keeper.send(alive));
        EXPECT_EQ(keeper.readBytes(expectedEchoes.size()), expectedEchoes);
        // The next case starts only when the keeper is the sole connection again.
        EXPECT_TRUE(waitUntil([&] { return hub.counters().connections.load() == 1; }));
    }
    // Each case adds exactly one drop, seven in all; the keeper adds none.
    EXPECT_EQ(hub.counters().dropped.load(), cases.size());
}

TEST(HubLimits, InputWithinTheLimitsIsServed) {
    hub::HubOptions options;
    options.maxUnframedBytes = 8 * 1024;
    options.maxChannelBytes = 64;
    RunningHub hub(options);
    RawClient client(hub.port());
    // A frame of exactly the limit, a name of exactly the limit, and more garbage in total than the
    // limit as long as complete frames come between.
    std::string big = frame(std::string(8 * 1024 - 28 - 2, ' ') + "{}");
    // The markers take 15 + 13 bytes and the braces 2, so 8162 spaces bring the frame to exactly
    // 8192. Both limits are inclusive: a frame of 8192 bytes and a name of 64 pass.
    ASSERT_TRUE(client.send(subscription(std::string(64, 'n')) + big));
    std::string expected = big;
    // Each round sends 6000 bytes of garbage and a frame of 35, which is 6035 and under 8192. The
    // four rounds add up to 24000 bytes of garbage, so the count must start afresh after a
    // complete frame.
    for (int i = 0; i < 4; ++i) {
        std::string small = frame("{\"i\":" + std::to_string(i) + "}");
        ASSERT_TRUE(client.send(std::string(6000, '-') + small));
        expected += small;
    }
    EXPECT_EQ(client.readBytes(expected.size()), expected);
    EXPECT_EQ(hub.counters().dropped.load(), 0u);
}

TEST(HubLimits, ASubscriberThatStopsReadingIsDroppedWhileTheOthersKeepReceiving) {
    hub::HubOptions options;
    options.maxOutputBytes = 256 * 1024;
    RunningHub hub(options);
    // The small receive buffer makes the slow client's backlog build up in the hub soon. The test
    // does not read from it until the stream is over.
    RawClient slow(hub.port(), 4096), fast(hub.port()), sender(hub.port());
    for (auto* c : {&slow, &fast, &sender}) ASSERT_TRUE(c->send(subscription("s")));
    ASSERT_TRUE(hub.waitSubscribers(3));

    const std::string message = paddedFrame(1040);
    const std::size_t count = 12000;  // 12 MB: more than the kernel buffers in front of the slow reader
    const std::size_t total = message.size() * count;
    std::size_t sent = 0;
    ASSERT_TRUE(publishPaced(sender, message, sent, count, {&fast}));
    sender.readBytes(total, 10000ms);
    fast.readBytes(total, 10000ms);

    EXPECT_EQ(fast.received().size(), total);
    EXPECT_EQ(sender.received().size(), total);
    // Only the slow client is dropped; the two that read the same 12 MB must never reach the 256
    // KiB output limit.
    EXPECT_EQ(hub.counters().dropped.load(), 1u);
    EXPECT_TRUE(slow.waitClosed(10000ms));
    const std::string& got = slow.received();
    // It must have been cut off before the end; receiving everything would mean the limit never
    // applied.
    EXPECT_LT(got.size(), total);
    bool unbroken = true;
    // Every frame is the same, so byte i of the stream is byte i modulo the frame length. With
    // frames of L bytes, byte L + 3 must equal byte 3 of the message.
    for (std::size_t i = 0; i < got.size() && unbroken; ++i) unbroken = got[i] == message[i % message.size()];
    EXPECT_TRUE(unbroken) << "the slow reader's bytes are a prefix of the stream";
}

TEST(HubLimits, ConnectionsPastTheLimitOfSubscribersAreClosedAtOnce) {
    hub::HubOptions options;
    options.maxConnections = 2;
    RunningHub hub(options);
    RawClient first(hub.port()), second(hub.port());
    ASSERT_TRUE(first.send(subscription("k")));
    ASSERT_TRUE(second.send(subscription("k")));
    // Both places must be held by subscribers before the third arrives, because a connection not
    // yet subscribed would be closed to make room for it.
    ASSERT_TRUE(hub.waitSubscribers(2));
    RawClient third(hub.port());
    EXPECT_TRUE(third.waitClosed());
    ASSERT_TRUE(second.send(frame("{}")));
    EXPECT_EQ(first.readBytes(frame("{}").size()), frame("{}"));
}

TEST(HubLimits, OutOfDescriptorsTheHubPausesAcceptingAndCatchesUpLater) {
    RunningHub hub;
    RawClient keeper(hub.port());
    ASSERT_TRUE(keeper.send(subscription("k")));
    ASSERT_TRUE(hub.waitSubscribers(1));

    // Sockets made first; then no new descriptor can be had, so the hub cannot accept them.
    std::vector<int> waiting;
    // The hub runs in this process and shares its descriptor limit. Making the sockets now means
    // that connecting them later needs no new descriptor on the client side.
    for (int i = 0; i < 20; ++i) waiting.push_back(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    // dup returns the lowest free number. If 0 to 39 are in use it returns 40, and a limit of 40
    // then allows only numbers below 40, all of them taken. Descriptors already open keep working.
    int lowestFree = dup(0);
    ::close(lowestFree);
    rlimit tight = old;
    tight.rlim_cur = static_cast<rlim_t>(lowestFree);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(hub.port()));
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    // These succeed although the hub cannot accept: the kernel completes the handshake and queues
    // the connection on the listening socket.
    for (int fd : waiting) EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Long enough for many turns of the hub's loop, which the check for a single log line below
    // depends on.
    std::this_thread::sleep_for(300ms);
    std::string alive = frame(R"({"still":"serving"})");
    ASSERT_TRUE(keeper.send(alive));
    EXPECT_EQ(keeper.readBytes(alive.size()), alive);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &old), 0);

    // With the old limit back, the 20 queued connections must be accepted without any new client
    // prompting it: 1 + 20 = 21.
    EXPECT_TRUE(waitUntil([&] { return hub.counters().connections.load() == 1 + waiting.size(); }));
    std::size_t shortages = 0;
    for (const std::string& line : hub.log()) shortages += line.find("cannot accept") != std::string::npos;
    EXPECT_EQ(shortages, 1u) << "logged once, not on every turn of the loop";
    // Plain descriptors with no owning object, so they are closed by hand.
    for (int fd : waiting) ::close(fd);
}

TEST(HubLifecycle, StopClosesEveryClientAndLogsCountsButNoContents) {
    hub::HubOptions options;
    options.logInterval = std::chrono::milliseconds(0);  // a line each
    RunningHub hub(options);
    RawClient a(hub.port()), b(hub.port());
    ASSERT_TRUE(b.send(subscription("secret-channel")));
    ASSERT_TRUE(hub.waitSubscribers(1));
    ASSERT_TRUE(a.send(subscription("secret-channel") + frame(R"({"secret":"text"})")));
    // Makes sure the secret text really passed through the hub; otherwise its absence from the log
    // would prove nothing.
    ASSERT_NE(b.readUntil("__JSON__END__").find("secret"), std::string::npos);
    hub.stop();
    EXPECT_TRUE(a.waitClosed());
    EXPECT_TRUE(b.waitClosed());
    std::vector<std::string> log = hub.log();
    // At least one listening line, two connects, two disconnects and the stopped line: six.
    ASSERT_GE(log.size(), 6u);
    // rfind with position 0 only matches at the very start of the line, so this is a prefix test.
    // The port after the colon varies.
    EXPECT_EQ(log.front().rfind("hub: listening on 127.0.0.1:", 0), 0u);
    EXPECT_EQ(log.back(), "hub: stopped");
    std::size_t connects = 0, disconnects = 0;
    for (const std::string& line : log) {
        EXPECT_EQ(line.find("secret"), std::string::npos) << line;
        connects += line.rfind("hub: connect #", 0) == 0;
        disconnects += line.rfind("hub: disconnect #", 0) == 0;
    }
    EXPECT_EQ(connects, 2u);
    EXPECT_EQ(disconnects, 2u);
}

TEST(HubLifecycle, APortInUseIsAnErrorNotACrash) {
    RunningHub running;
    hub::HubOptions options;
    options.port = running.port();
    // The constructor already tries to bind. Failure shows in ok() and error(), and run() then
    // returns false at once instead of serving.
    hub::HubServer second(options);
    EXPECT_FALSE(second.ok());
    EXPECT_NE(second.error().find("cannot bind"), std::string::npos) << second.error();
    EXPECT_FALSE(second.run());
}

}  // namespace
