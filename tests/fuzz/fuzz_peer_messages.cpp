// Fuzzes what a peer can put on the wire: the bytes go through the real hub client's framing
// (a loopback socket feeds it) and every message it cuts out reaches the lobby's or the match
// channel's handler, with a live match of the local fighter and two peers on screen.
//
// The first byte of an input chooses: bit 0 the channel (lobby or match), bit 1 whether the rest
// is wrapped in one message frame (so that the handlers are reached without finding the markers
// first). The match is built anew every few hundred inputs, so that state carried over stays
// near what a real match looks like.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "fighters/player.h"
#include "net/hub_link.h"
#include "net/pelwire.h"
#include "net/sck.h"
#include "platform/device.h"
#include "platform/harness.h"
#include "platform/scene.h"
#include "shared/globals.h"

namespace {

// Senders go nowhere; joining a channel only says so.
class NullHub : public HubLink {
public:
    bool publish(const nlohmann::json&) override { return true; }
    void unsubscribe() override {}
    bool subscribeTo(const std::string&, Callback) override { return true; }
};

class StubScene : public platform::Scene {};

struct Feed {
    int listener = -1;
    int server[2] = {-1, -1};  // our ends of the lobby's and the match's connections
    std::shared_ptr<HubClient> clients[2];
};

std::unique_ptr<platform::Harness> harness;
Feed feed;
int inputs = 0;

int acceptOne() {
    int fd = ::accept(feed.listener, nullptr, nullptr);
    return fd;
}

void newMatch() {
    for (auto& [id, f] : players.snapshot())
        if (f) playerMgr.removeFighter(*f);
    resetGlobals();
    platform::seed(1);
    myId = "me";
    loggedUser = userRecord{};
    loggedUser->playername = "me";
    loggedUser->country = "Norway";
    settings = serverSettings{};
    settings->numPlayers = 2;
    settings->maps = 4;
    weaponsGroup = platform::newGroup();
    playersGroup = platform::newGroup();
    objectsGroup = platform::newGroup();
    hub = std::make_shared<NullHub>();
    gameStarted = 1;
    player = playerMgr.create(500, 400);
    playerMgr.create(300, 400, 1, std::string("p1"), std::string("Peru"));
    playerMgr.create(700, 400, 1, std::string("p2"));
    for (auto& [id, f] : players) f->gettingHit = 0;
}

void setUp() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    harness = std::make_unique<platform::Harness>();
    globalsSetup();
    Sck.logSink = [](const std::string&) {};
    pelwire.logSink = [](const std::string&) {};
    platform::registerScene("game", [] { return std::make_unique<StubScene>(); });
    platform::registerScene("s_MapSelect", [] { return std::make_unique<StubScene>(); });

    feed.listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    ::bind(feed.listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(feed.listener, 4);
    socklen_t len = sizeof a;
    ::getsockname(feed.listener, reinterpret_cast<sockaddr*>(&a), &len);
    const HubLink::Callback callbacks[2] = {onMainChannelMessage, onMatchChannelMessage};
    for (int i = 0; i < 2; ++i) {
        feed.clients[i] = pelwire.create({.server = std::string("127.0.0.1"), .port = ntohs(a.sin_port)});
        feed.clients[i]->subscribe({.channel = std::string(i == 0 ? "main-channel" : "fuzz"), .callback = callbacks[i]});
        feed.server[i] = acceptOne();
        char skip[256];
        (void)::recv(feed.server[i], skip, sizeof skip, MSG_DONTWAIT);  // the subscription frame
    }
    newMatch();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!harness) setUp();
    if (size == 0) return 0;
    if (++inputs % 500 == 0) newMatch();
    // Keep the hub links the handlers use in place: a NewChannel moves `hub` only through it.
    if (!hub) hub = std::make_shared<NullHub>();

    const int channel = data[0] & 1;
    std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] & 2) bytes = "__JSON__START__" + bytes + "__JSON__END__";
    // One input is one burst on the wire; a partial frame left over is dropped with the match.
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t n = ::send(feed.server[channel], bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
        if (sent < bytes.size()) feed.clients[channel]->poll();
    }
    feed.clients[channel]->poll();
    harness->frames(1);
    return 0;
}
