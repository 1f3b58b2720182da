#pragma once
// The hub: a publish/subscribe relay for the game's clients over plain TCP.
//
// Each connection subscribes to one channel with its first frame
// "__SUBSCRIBE__" + name + "__ENDSUBSCRIBE__"; every later frame
// "__JSON__START__" + text + "__JSON__END__" is relayed byte for byte to every subscriber of that
// channel, the sender included, in the order it arrived. Nothing else is ever sent.
//
// What the clients leave open is settled the way careful relays do it:
// - text outside frames, a second subscription frame and frames sent before the subscription are
//   discarded (the hub never parses what is inside a frame);
// - input since the last complete frame (a frame in progress, or text being discarded) may grow to
//   `maxUnframedBytes`, and no frame may be longer; a channel name may hold `maxChannelBytes`;
//   past either the connection is closed (endless frame, garbage stream, endless subscription);
// - a subscriber whose output still unsent after a write passes `maxOutputBytes` is closed rather
//   than buffered for ever; when all subscribers' unsent output together passes
//   `maxTotalOutputBytes`, the ones holding most are closed until what is left could give each
//   one closed as much as the largest one kept (a fair share each); the kernel's send buffer of
//   each client is `sendBufferBytes`, and a full one counts in that total;
// - a connection the hub cuts for a limit is reset, so that the kernel drops at once what it
//   still held for it (an orderly close would keep it until the client reads or goes);
// - a connection that has not subscribed within `subscribeDeadline` is closed;
// - at most `maxConnections` clients, and `maxPerAddress` from one address; at the limit a
//   newcomer takes the place of the oldest connection that has not subscribed, and with none
//   such it is accepted and closed at once; when the process runs out of descriptors first,
//   accepting pauses (100 ms at a time) and the newcomers wait;
// - connects and disconnects are logged as counts once per `logInterval` (or a line each when it
//   is zero), never a message's contents.
//
// One epoll loop (or several, see `loops`); output is gathered per client during a loop pass and
// written once.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace hub {

struct HubOptions {
    std::string bindAddress = "127.0.0.1";         ///< Loopback unless told otherwise.
    int port = 1337;                               ///< 0: a free port chosen by the kernel.
    std::size_t maxUnframedBytes = 64 * 1024;      ///< Input since the last frame; longest frame.
    std::size_t maxChannelBytes = 1024;            ///< Channel name in a subscription frame.
    std::size_t maxOutputBytes = 4 * 1024 * 1024;  ///< Unsent output per subscriber.
    std::size_t maxConnections = 10000;            ///< Clients served at once.
    /// Clients from one IPv4 address at once: room for hundreds of players behind one NAT.
    std::size_t maxPerAddress = 1000;
    /// Output buffers of all subscribers together, and a full kernel send buffer for each one
    /// waiting on its socket; 0: no bound but the per-subscriber one.
    std::size_t maxTotalOutputBytes = std::size_t{256} << 20;
    /// Kernel send buffer asked for each client (the kernel takes twice as much for its own
    /// bookkeeping); 0: the kernel's own sizing, which grows to megabytes and is not counted.
    std::size_t sendBufferBytes = 128 * 1024;
    /// A connection that has not sent its subscription frame by then is closed; 0: never.
    std::chrono::milliseconds subscribeDeadline{10000};
    /// Connects and disconnects are summed up in one line this often; 0: one line each.
    std::chrono::milliseconds logInterval{10000};
    /// Event loops, each on its own thread (the first on run()'s). With more than one, each
    /// channel is served by one loop chosen by its name: a relay never crosses threads.
    std::size_t loops = 1;
    /// Where the log lines go; default: one line each on stdout.
    std::function<void(const std::string&)> log;
};

/// Counters a test or an operator may read from any thread while the hub runs.
struct HubCounters {
    std::atomic<std::size_t> connections{0};   ///< Open client connections.
    std::atomic<std::size_t> subscribers{0};   ///< Connections that have subscribed.
    std::atomic<std::size_t> channels{0};      ///< Channels with at least one subscriber.
    std::atomic<std::uint64_t> framesIn{0};    ///< Frames relayed (counted once per frame).
    std::atomic<std::uint64_t> dropped{0};     ///< Connections closed for breaking a limit.
};

class HubServer {
public:
    /// Opens the listening socket at once (see ok(), error(), boundPort()).
    explicit HubServer(HubOptions options);
    ~HubServer();
    HubServer(const HubServer&) = delete;
    HubServer& operator=(const HubServer&) = delete;

    /// False when the hub could not listen; error() says why.
    bool ok() const;
    const std::string& error() const;
    /// The port listened on (the kernel's choice when the options asked for 0).
    int boundPort() const;

    /// Serves on the calling thread until stop(); closes every connection before it returns.
    /// Returns false at once when the hub is not ok().
    bool run();
    /// Asks run() to return. Safe from any thread and from a signal handler.
    void stop();

    const HubCounters& counters() const;

    struct Impl;  // opaque

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace hub
