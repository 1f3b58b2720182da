#pragma once
// Test helpers: a hub on a free loopback port in its own thread, and a raw client that speaks the
// wire format byte for byte.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "server/hub/hub_server.h"

namespace hubtest {

using namespace std::chrono_literals;

inline std::string frame(std::string_view json) { return "__JSON__START__" + std::string(json) + "__JSON__END__"; }
inline std::string subscription(std::string_view channel) {
    return "__SUBSCRIBE__" + std::string(channel) + "__ENDSUBSCRIBE__";
}

/// Polls `done` every millisecond for at most `limit`; true when it became true.
inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 3000ms) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

/// A hub serving on 127.0.0.1 and a free port for the lifetime of the object; its log is kept.
class RunningHub {
public:
    explicit RunningHub(hub::HubOptions options = {}) {
        options.port = 0;
        options.log = [this](const std::string& line) {
            std::lock_guard lock(mutex_);
            log_.push_back(line);
        };
        server_ = std::make_unique<hub::HubServer>(std::move(options));
        thread_ = std::thread([this] { server_->run(); });
    }
    ~RunningHub() { stop(); }
    /// Stops the hub and waits for run() to return; harmless twice.
    void stop() {
        if (!thread_.joinable()) return;
        server_->stop();
        thread_.join();
    }
    int port() const { return server_->boundPort(); }
    hub::HubServer& server() { return *server_; }
    const hub::HubCounters& counters() const { return server_->counters(); }
    std::vector<std::string> log() {
        std::lock_guard lock(mutex_);
        return log_;
    }
    /// Waits until exactly `n` connections have subscribed.
    bool waitSubscribers(std::size_t n) {
        return waitUntil([&] { return counters().subscribers.load() == n; });
    }

private:
    std::unique_ptr<hub::HubServer> server_;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> log_;
};

/// A blocking loopback TCP client with bounded reads.
class RawClient {
public:
    /// `from`: the loopback address to connect from (127.0.0.0/8 all reaches the hub).
    explicit RawClient(int port, int receiveBuffer = 0, const char* from = nullptr) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (receiveBuffer > 0) setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        if (from) {
            sockaddr_in local{};
            local.sin_family = AF_INET;
            inet_pton(AF_INET, from, &local.sin_addr);
            ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawClient() { close(); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return connected_; }
    /// The port this end was given.
    int localPort() const {
        sockaddr_in local{};
        socklen_t length = sizeof local;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length);
        return ntohs(local.sin_port);
    }
    /// True once the peer has ended the connection with a reset instead of an orderly close.
    bool wasReset() const { return reset_; }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    /// Writes everything (blocking); false when the connection is gone.
    bool send(std::string_view data) {
        std::size_t sent = 0;
        while (sent < data.size()) {
            ssize_t n = ::send(fd_, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }
    /// Reads until `received()` holds `bytes` bytes, the peer closes, or `limit` passes.
    const std::string& readBytes(std::size_t bytes, std::chrono::milliseconds limit = 3000ms) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        received_.reserve(bytes);  // no pause to grow it while a fast stream comes in
        while (received_.size() < bytes && !closed_ && std::chrono::steady_clock::now() < deadline)
            readSome(10);
        return received_;
    }
    /// Reads until the text `until` has arrived (or the peer closes, or `limit` passes).
    const std::string& readUntil(std::string_view until, std::chrono::milliseconds limit = 3000ms) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (received_.find(until) == std::string::npos && !closed_ &&
               std::chrono::steady_clock::now() < deadline)
            readSome(10);
        return received_;
    }
    /// True when the peer has closed within `limit` (whatever it sent before is kept).
    bool waitClosed(std::chrono::milliseconds limit = 3000ms) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (!closed_ && std::chrono::steady_clock::now() < deadline) readSome(10);
        return closed_;
    }
    const std::string& received() const { return received_; }
    void clearReceived() { received_.clear(); }

private:
    void readSome(int waitMs) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, waitMs) <= 0) return;
        char chunk[65536];
        ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n > 0) {
            received_.append(chunk, static_cast<std::size_t>(n));
        } else {
            closed_ = true;
            reset_ = n < 0 && errno == ECONNRESET;
        }
    }

    int fd_ = -1;
    bool connected_ = false;
    bool closed_ = false;
    bool reset_ = false;
    std::string received_;
};

/// Publishes `count` more copies of `message` from `sender`, counting them in `sent`. The sender
/// reads its own echo and keeps at most 64 frames ahead of it, as a game's steady rate would; so
/// do the `readers`, checked every 128 frames. Stops early once `enough()`; false when a send failed.
inline bool publishPaced(RawClient& sender, const std::string& message, std::size_t& sent, std::size_t count,
                         const std::vector<RawClient*>& readers = {}, const std::function<bool()>& enough = {}) {
    for (std::size_t i = 0; i < count && !(enough && enough()); ++i) {
        if (!sender.send(message)) return false;
        ++sent;
        if (sent % 32 == 0 && sent > 64) sender.readBytes(message.size() * (sent - 64), 5000ms);
        if (sent % 128 == 0)
            for (RawClient* r : readers) r->readBytes(message.size() * (sent - 64), 5000ms);
    }
    return true;
}

/// A frame of about `bytes` bytes.
inline std::string paddedFrame(std::size_t bytes) {
    return frame("{\"pad\":\"" + std::string(bytes - 40, 'p') + "\"}");
}

/// Bytes the kernel holds unsent or unacknowledged on the loopback socket localPort -> remotePort
/// (the tx_queue of /proc/net/tcp); nothing when there is no such socket.
inline std::optional<std::size_t> kernelQueued(int localPort, int remotePort) {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);  // the heading
    while (std::getline(table, line)) {
        unsigned localAddress = 0, local = 0, remoteAddress = 0, remote = 0, state = 0;
        unsigned long tx = 0, rx = 0;
        if (std::sscanf(line.c_str(), " %*d: %x:%x %x:%x %x %lx:%lx", &localAddress, &local, &remoteAddress, &remote,
                        &state, &tx, &rx) == 7 &&
            static_cast<int>(local) == localPort && static_cast<int>(remote) == remotePort)
            return tx;
    }
    return std::nullopt;
}

}  // namespace hubtest
