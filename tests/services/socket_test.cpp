#include "platform/socket.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// A connected pair over 127.0.0.1: `client` as the hub client uses it (no-delay, time-out 0) and
// the accepted `peer`.
struct Pair {
    TcpListener listener = TcpListener::listen();
    TcpSocket client, peer;
    Pair() {
        EXPECT_TRUE(listener.isOpen()) << listener.error();
        auto c = TcpSocket::connect("127.0.0.1", listener.port());
        EXPECT_EQ(c.error, "");
        client = std::move(*c.socket);
        EXPECT_TRUE(client.setNoDelay(true));
        client.setTimeout(0.0);
        peer = listener.accept(5.0);
        EXPECT_TRUE(peer.isOpen());
    }
    void peerSends(std::string_view text) {
        ASSERT_EQ(peer.send(text).error, "");
        ASSERT_TRUE(canRead(client, 5.0));
    }
};

}  // namespace

TEST(TcpSocket, LineReceiveGivesCompleteLinesThenThePartialTail) {
    Pair p;
    p.peerSends("one\r\ntw\ro\n\nthr");
    EXPECT_EQ(p.client.receiveLine().line, "one");
    EXPECT_EQ(p.client.receiveLine().line, "two");  // every CR dropped, not only before the LF
    EXPECT_EQ(p.client.receiveLine().line, "");
    ReceiveResult tail = p.client.receiveLine();
    EXPECT_FALSE(tail.line);
    EXPECT_EQ(tail.error, "timeout");
    EXPECT_EQ(tail.partial, "thr");

    // The tail was handed out: the rest of that line comes on its own.
    p.peerSends("ee\nfour");
    EXPECT_EQ(p.client.receiveLine().line, "ee");
    EXPECT_EQ(p.client.receiveLine().partial, "four");

    // Nothing new: a time-out with an empty tail, at once.
    ReceiveResult empty = p.client.receiveLine();
    EXPECT_EQ(empty.error, "timeout");
    EXPECT_EQ(empty.partial, "");
}

TEST(TcpSocket, PeerCloseGivesClosedWithTheTailThenClosedAgain) {
    Pair p;
    p.peerSends("last line\nno end");
    p.peer.close();
    EXPECT_EQ(p.client.receiveLine().line, "last line");
    ReceiveResult closed = p.client.receiveLine();
    EXPECT_EQ(closed.error, "closed");
    EXPECT_EQ(closed.partial, "no end");
    EXPECT_EQ(p.client.receiveLine().error, "closed");
    EXPECT_EQ(p.client.receiveLine().partial, "");
}

TEST(TcpSocket, SendToAClosedPeerReportsClosedWithoutSignal) {
    Pair p;
    p.peer.close();
    // Whether or not the peer's end has arrived yet, a send soon says so.
    SendResult result;
    for (int i = 0; i < 100 && result.error.empty(); ++i) {
        ASSERT_TRUE(canWrite(p.client, 5.0) || !result.error.empty());
        result = p.client.send("__JSON__START__{}__JSON__END__");
    }
    EXPECT_EQ(result.error, "closed");  // and SIGPIPE did not end the test
    EXPECT_EQ(result.sent, 0u);
}

TEST(TcpSocket, FirstSendAfterThePeersCloseArrivedReportsClosed) {
    // The hub client reconnects on the first publish that says "closed"; that publish's message
    // must not vanish into a socket the kernel still accepts writes on.
    Pair p;
    p.peer.close();
    ASSERT_TRUE(canRead(p.client, 5.0));  // the peer's end has arrived
    SendResult result = p.client.send("__JSON__START__{}__JSON__END__");
    EXPECT_EQ(result.error, "closed");
    EXPECT_EQ(result.sent, 0u);
}

TEST(TcpSocket, ZeroTimeOutSendStopsWhenBuffersAreFullAndCountsWhatWentOut) {
    Pair p;  // the peer never reads
    std::string big(64 << 20, 'x');
    SendResult result = p.client.send(big);
    EXPECT_EQ(result.error, "timeout");
    EXPECT_GT(result.sent, 0u);
    EXPECT_LT(result.sent, big.size());
}

TEST(TcpSocket, LocallyClosedOrUnopenedSocketAnswersClosed) {
    Pair p;
    p.client.close();
    p.client.close();
    EXPECT_EQ(p.client.send("x").error, "closed");
    EXPECT_EQ(p.client.receiveLine().error, "closed");
    EXPECT_FALSE(canRead(p.client, 0));
    TcpSocket never;
    EXPECT_EQ(never.send("x").error, "closed");
}

TEST(TcpSocket, ConnectFailuresGiveErrorText) {
    int freePort;
    {
        TcpListener l = TcpListener::listen();
        freePort = l.port();
    }
    struct Case { std::string host; int port; };
    for (const Case& c : {Case{"127.0.0.1", freePort}, Case{"no-such-host.invalid", 80}, Case{"127.0.0.1", 0}}) {
        auto result = TcpSocket::connect(c.host, c.port);
        EXPECT_FALSE(result.socket) << c.host << ":" << c.port;
        EXPECT_NE(result.error, "") << c.host << ":" << c.port;
    }
    EXPECT_EQ(TcpSocket::connect("127.0.0.1", freePort).error, "Connection refused");
    TcpListener live = TcpListener::listen();
    EXPECT_EQ(TcpSocket::connect("localhost", live.port()).error, "");
}

TEST(SelectSockets, ReportsReadableAndWritableAndTimesOut) {
    Pair p;
    EXPECT_TRUE(canWrite(p.client, 1.0));
    EXPECT_FALSE(canRead(p.client, 0.05));  // nothing sent: waits, then times out
    SelectResult idle = selectSockets({&p.client, &p.peer}, {}, 0.0);
    EXPECT_TRUE(idle.timedOut());

    p.peerSends("a\nb\n");
    SelectResult ready = selectSockets({&p.peer, &p.client}, {&p.peer}, 0.0);
    EXPECT_EQ(ready.readable, std::vector<std::size_t>{1});
    EXPECT_EQ(ready.writable, std::vector<std::size_t>{0});

    // Both lines come in one read; the second stays buffered and still counts as readable.
    EXPECT_EQ(p.client.receiveLine().line, "a");
    EXPECT_TRUE(canRead(p.client, 0));
    EXPECT_EQ(p.client.receiveLine().line, "b");
    EXPECT_FALSE(canRead(p.client, 0));

    p.peer.close();
    EXPECT_TRUE(canRead(p.client, 5.0));  // a close is readable: the receive reports it
}
