// The lobby over the real hub on loopback: the game (one per process) meets stand-in clients
// that follow the same rules, as inviter and as invitee, and all reach one match channel with
// one map pair. A hub that does not answer is given up within seconds.
#include <chrono>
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

// An empty map-selection scene: the tests need to see that the lobby goes there, not what it
// shows.
class StubScene : public platform::Scene {};

class HubLobby : public MatchTest {
protected:
    void SetUp() override {
        MatchTest::SetUp();
        // The recording hub is dropped, so that joinServer connects a real client and puts it in
        // `hub`.
        hub = nullptr;
        recorder = nullptr;
        platform::registerScene("s_MapSelect", [] { return std::make_unique<StubScene>(); });
        serverIP = "127.0.0.1";
        // Sends the game's connections to the loopback hub; TearDown clears it again so that later
        // tests do not inherit the port.
        Sck.hubPort = server.port();
        pelwire.logSink = [](const std::string&) {};
        settings = serverSettings{};
        settings->maps = 6;
        gameStarted = 0;
    }
    void TearDown() override {
        // The client leaves while the server member still runs. `hub` is empty if the game never
        // connected.
        if (hub) hub->unsubscribe();
        Sck.hubPort.reset();
        pelwire.logSink = nullptr;
        MatchTest::TearDown();
    }
    // Null both when `hub` is empty and when it holds another kind of hub, so gameOn can ask at
    // any moment, even between two channels.
    HubClient* client() const { return dynamic_cast<HubClient*>(hub.get()); }
    /// Runs game frames and the peers until `done`, for at most 10 s of real time.
    bool runUntil(std::vector<LobbyPeer*> peers, const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        // The condition is tested before the deadline, so a condition that already holds returns
        // true without running a frame.
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            // One turn steps the game by a frame and lets each peer handle what has arrived; the
            // short sleep gives the hub's thread time to relay between turns.
            frames(1);
            for (auto* p : peers) p->pump();
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }
    // Available reaches only those subscribed at that moment, so the game waits for its own
    // subscription first. The number is the exact total on the hub, earlier peers included. A
    // fatal assertion here leaves this helper, not the test that called it.
    void gameEnters(std::size_t subscribersAfter) {
        ASSERT_TRUE(Sck.joinServer());
        EXPECT_TRUE(Con);
        ASSERT_TRUE(server.waitSubscribers(subscribersAfter));
        Sck.sendAvailable();
    }
    // Same order as for the game: the peer's subscription must be counted before it announces
    // itself.
    void peerEnters(LobbyPeer& p, std::size_t subscribersAfter) {
        ASSERT_TRUE(server.waitSubscribers(subscribersAfter));
        p.announce();
    }
    bool gameOn(const std::string& channel) const { return client() && client()->channel() == channel; }
    bool rowOf(const std::string& id) const { return clients.contains(id); }

    // A member of the fixture, so it is built before SetUp and outlives TearDown, where the client
    // unsubscribes.
    LoopbackHub server;
};

TEST_F(HubLobby, TwoClientsWithOneOpponentEachWhenTheGameEntersFirst) {
    // One opponent makes a full match, so a single acceptance completes it. The game is there
    // first and hears Y's announcement, which makes it the inviter.
    settings->numPlayers = 1;
    gameEnters(1);
    LobbyPeer y(server.port(), "Y", 1, 6);
    peerEnters(y, 2);
    // The optionals are tested before they are read, since the condition is evaluated from the
    // first frame on, long before a channel has a name.
    ASSERT_TRUE(runUntil({&y}, [&] { return y.channel && newChannel && gameOn(*newChannel) && rowOf("Y"); }));
    EXPECT_EQ(*y.channel, *newChannel) << "the game invited and named the channel";
    EXPECT_EQ(y.map1, map1);
    EXPECT_EQ(y.map2, map2);
    EXPECT_NE(map1, map2);
    EXPECT_EQ(platform::currentSceneName(), std::optional<std::string>("s_MapSelect"));
}

TEST_F(HubLobby, TwoClientsWithOneOpponentEachWhenTheGameEntersSecond) {
    settings->numPlayers = 1;
    LobbyPeer x(server.port(), "X", 1, 6);
    peerEnters(x, 1);
    // X is already listening, so the game's own announcement is what X counts, and the roles are
    // the reverse of the test above.
    gameEnters(2);
    ASSERT_TRUE(runUntil({&x}, [&] { return x.channel && gameOn(*x.channel) && rowOf("X"); }));
    EXPECT_EQ(newChannelReceived, 1) << "the game was invited";
    EXPECT_EQ(map1, x.map1);
    EXPECT_EQ(map2, x.map2);
}

TEST_F(HubLobby, ThreeClientsAsInTheWorkedExampleWithTheGameAsX) {
    settings->numPlayers = 2;
    gameEnters(1);
    LobbyPeer y(server.port(), "Y", 2, 6);
    peerEnters(y, 2);
    LobbyPeer z(server.port(), "Z", 2, 6);
    peerEnters(z, 3);
    // Waits for the invitees and for the game itself: its own move to the channel and both rows
    // must have happened before the comparisons mean anything.
    ASSERT_TRUE(runUntil({&y, &z}, [&] {
        return y.channel && z.channel && newChannel && gameOn(*newChannel) && rowOf("Y") && rowOf("Z");
    }));
    EXPECT_EQ(*y.channel, *newChannel);
    EXPECT_EQ(*z.channel, *newChannel);
    EXPECT_EQ(y.map1, map1);
    EXPECT_EQ(z.map2, map2);
    // Sent once all three are on the match channel, because the hub does not keep a message for
    // those who subscribe later.
    Sck.sendJoin();
    ASSERT_TRUE(runUntil({&y, &z}, [&] {
        auto has = [](const LobbyPeer& p) {
            // value() with a default lets messages that lack the field pass by without an
            // exception.
            for (const auto& m : p.matchMessages)
                if (m.value("action", "") == "Join" && m.value("id", "") == "me") return true;
            return false;
        };
        return has(y) && has(z);
    })) << "the game's row reaches both on the match channel";
}

TEST_F(HubLobby, ThreeClientsWithTheGameInvitedAsY) {
    settings->numPlayers = 2;
    LobbyPeer x(server.port(), "X", 2, 6);
    peerEnters(x, 1);
    gameEnters(2);
    LobbyPeer z(server.port(), "Z", 2, 6);
    peerEnters(z, 3);
    ASSERT_TRUE(runUntil({&x, &z}, [&] {
        return x.channel && z.channel && gameOn(*x.channel) && rowOf("X") && rowOf("Z");
    }));
    EXPECT_EQ(*z.channel, *x.channel);
    EXPECT_EQ(map1, x.map1);
    EXPECT_EQ(map2, x.map2);
}

TEST_F(HubLobby, LobbyTextLeftUnreadBehindTheNewChannelNeverReachesTheMatch) {
    // The "game" scene is registered so that a GameLoad that slipped through would really change
    // the scene and be seen at the end.
    platform::registerScene("game", [] { return std::make_unique<StubScene>(); });
    gameEnters(1);
    PeerSocket x(server.port(), "main-channel");
    ASSERT_TRUE(x.ok());
    ASSERT_TRUE(server.waitSubscribers(2));
    // The game obeys a NewChannel from the inviter it has accepted, so a real Offer has to be
    // accepted first; clients_deal at 1 shows that it was.
    x.send({{"action", "Offer"}, {"from", "X"}, {"to", "me"}});
    ASSERT_TRUE(runUntil({}, [&] { return clients_deal == 1; }));
    // The accepted inviter's NewChannel, and in the same write what any lobby peer may send.
    auto frame = [](const json& m) { return "__JSON__START__" + m.dump() + "__JSON__END__"; };
    // All four frames go out in one write, so the last three can sit in the same read as the
    // NewChannel that moves the game. Each would act on the match channel: a row, an alive entry,
    // a change of scene.
    ASSERT_TRUE(x.sendRaw(
        frame({{"action", "NewChannel"}, {"from", "X"}, {"to", "me"}, {"channel", "m1"}, {"map1", 1}, {"map2", 2}}) +
        frame({{"action", "Join"}, {"id", "ghost"}, {"name", "ghost"}}) +
        frame({{"action", "IamAlive"}, {"id", "ghost"}}) + frame({{"action", "GameLoad"}})));
    std::this_thread::sleep_for(300ms);  // all of it waits in the game's socket for one poll
    ASSERT_TRUE(runUntil({}, [&] { return gameOn("m1"); }));
    // Two more frames give left-over text a chance to be handled before the checks.
    frames(2);
    EXPECT_FALSE(rowOf("ghost"));
    EXPECT_FALSE(alivePlayers.contains("ghost"));
    EXPECT_EQ(platform::currentSceneName(), std::optional<std::string>("s_MapSelect"));
}

TEST_F(HubLobby, AHubThatDoesNotAnswerIsGivenUpWithinSeconds) {
    // A listener that never accepts, with its queue already full: connects to it hang.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    // The port stays 0, so the system picks a free one; getsockname reads it back below.
    a.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(fd, 0), 0);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        // Non-blocking, so the fillers' own connects return at once even when the queue is full.
        // Their results do not matter, only the places they take.
        int c = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
        fillers.push_back(c);
    }
    std::this_thread::sleep_for(50ms);
    Sck.hubPort = ntohs(a.sin_port);

    const auto start = std::chrono::steady_clock::now();
    const bool joined = Sck.joinServer();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, 5s);
    // How many connects a full queue still admits is up to the system, so joining may succeed; the
    // time limit holds either way.
    if (!joined) {
        EXPECT_FALSE(Con);  // the usual case: the connect timed out
    }
    for (int c : fillers) ::close(c);
    ::close(fd);

    Sck.hubPort = 1;  // nothing listens there: refused at once
    EXPECT_FALSE(Sck.joinServer());
    EXPECT_FALSE(Con);
}

}  // namespace
