#pragma once
// Loopback connections for the load and hostile-client benchmarks. connectTo can give each
// "source" its own address in 127.0.0.0/8 (127.0.0.2 + source), so per-address caps see many hosts.
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace bench {

/// A connection to 127.0.0.1:port, from 127.0.0.(2 + source) when a source is given; -1 when it
/// fails. receiveBuffer > 0 shrinks the socket's receive buffer (a slow reader fills up sooner).
inline int connectTo(int port, std::optional<int> source = std::nullopt, int receiveBuffer = 0, bool noDelay = true) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (receiveBuffer > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    if (source) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl((127u << 24) | static_cast<std::uint32_t>(2 + *source));
        ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    if (noDelay) {
        int yes = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    }
    return fd;
}

/// Sends all of data within `limit` (the socket may be non-blocking); false on an error or when
/// the peer stops taking it.
inline bool sendAll(int fd, const std::string& data, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    std::size_t done = 0;
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (done < data.size() && std::chrono::steady_clock::now() < deadline) {
        ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n > 0) done += static_cast<std::size_t>(n);
        else if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) return false;
    }
    return done == data.size();
}

}  // namespace bench
