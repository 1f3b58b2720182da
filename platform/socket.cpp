/*
 * Runs TCP connections with time-outs on top of POSIX sockets and poll(). A time-out in seconds is
 * turned once into a deadline, and the wait loops measure what is left of it, so retries do not
 * extend it. Sockets from connect() are left in blocking mode; receives and sends pass
 * MSG_DONTWAIT and do their waiting in poll(). Received bytes collect in pending_ until a line
 * feed completes a line, so selectSockets() looks there before it asks the system.
 */
#include "platform/socket.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

std::string systemError(int code) { return std::strerror(code); }

// Milliseconds left before `deadline` for poll(): -1 waits for ever, 0 only looks.
int msLeft(const std::optional<Clock::time_point>& deadline) {
    if (!deadline) return -1;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
    // The cast to milliseconds drops fractions, so 0.4 ms left already counts as 0. A past
    // deadline must give 0 too, as a negative number would make poll() wait for ever.
    return left > 0 ? static_cast<int>(left) : 0;
}

// No time-out gives no deadline, which msLeft() turns into -1. The steady clock keeps a change of
// the system time from stretching or cutting a wait.
std::optional<Clock::time_point> deadlineAfter(std::optional<double> seconds) {
    if (!seconds) return std::nullopt;
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(*seconds));
}

// Waits for `events` on `fd` until the deadline; true when ready (or in error, which the next
// call reports), false on time-out.
bool waitFor(int fd, short events, const std::optional<Clock::time_point>& deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        int n = ::poll(&p, 1, msLeft(deadline));
        if (n > 0) return true;
        if (n == 0) return false;
        if (errno != EINTR) return true;
    }
}

void dropCarriageReturns(std::string& text) { std::erase(text, '\r'); }

}  // namespace

void OwnedFd::reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

namespace {

// A connect that gives up at `deadline` (none: waits as long as the system does): non-blocking
// connect, then a wait for writability.
int connectBefore(int fd, const sockaddr* address, socklen_t length, const std::optional<Clock::time_point>& deadline) {
    // The old flags are kept so that a connected socket goes back to its former mode. On failure
    // they stay changed, as TcpSocket::connect() then closes the descriptor.
    const int flags = ::fcntl(fd, F_GETFL, 0);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    int c = ::connect(fd, address, length);
    if (c != 0 && errno == EINPROGRESS) {
        if (!waitFor(fd, POLLOUT, deadline)) {
            errno = ETIMEDOUT;
            return -1;
        }
        // Writability only says that the attempt is over. SO_ERROR tells how it went: 0 is
        // connected, another code, such as ECONNREFUSED, goes to errno for the caller.
        int error = 0;
        socklen_t size = sizeof error;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
        if (error != 0) {
            errno = error;
            return -1;
        }
        c = 0;
    }
    if (c == 0) ::fcntl(fd, F_SETFL, flags);
    return c;
}

}  // namespace

TcpSocket::ConnectResult TcpSocket::connect(const std::string& host, int port, std::optional<double> timeoutSeconds) {
    ConnectResult result;
    // The clock starts before the name lookup and is not restarted per address: with 5 seconds, a
    // first address that uses up 3 leaves at most 2 for the rest.
    const auto deadline = deadlineAfter(timeoutSeconds);
    if (port < 1 || port > 65535) {
        result.error = "invalid port " + std::to_string(port);
        return result;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::string service = std::to_string(port);
    int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    if (rc != 0) {
        result.error = rc == EAI_SYSTEM ? systemError(errno) : ::gai_strerror(rc);
        return result;
    }
    std::string lastError = "no address for " + host;
    for (addrinfo* a = found; a; a = a->ai_next) {
        int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            lastError = systemError(errno);
            continue;
        }
        const int c = connectBefore(fd, a->ai_addr, a->ai_addrlen, deadline);
        if (c == 0) {
            ::freeaddrinfo(found);
            result.socket = TcpSocket(fd);
            return result;
        }
        // Read before close(), which may change errno. Each failure replaces the one before, so
        // the caller gets the reason of the last address tried.
        lastError = systemError(errno);
        ::close(fd);
    }
    ::freeaddrinfo(found);
    result.error = lastError;
    return result;
}

TcpSocket TcpSocket::adopt(int fd) { return TcpSocket(fd); }

bool TcpSocket::setNoDelay(bool on) {
    if (fd() < 0) return false;
    int flag = on ? 1 : 0;
    return ::setsockopt(fd(), IPPROTO_TCP, TCP_NODELAY, &flag, sizeof flag) == 0;
}

ReceiveResult TcpSocket::receiveLine() {
    ReceiveResult result;
    auto deadline = deadlineAfter(timeout_);
    for (;;) {
        // The buffer comes first, so lines that arrived together are handed out one per call, even
        // after the peer has closed. From "a", CR, LF, "b" the line is "a", and "b" stays
        // buffered.
        if (auto lf = pending_.find('\n'); lf != std::string::npos) {
            std::string line = pending_.substr(0, lf);
            pending_.erase(0, lf + 1);
            dropCarriageReturns(line);
            result.line = std::move(line);
            return result;
        }
        if (fd() < 0) {
            result.error = "closed";
            break;
        }
        if (!waitFor(fd(), POLLIN, deadline)) {
            result.error = "timeout";
            break;
        }
        char chunk[4096];
        // The descriptor may be in blocking mode. If poll() reported ready but nothing is there,
        // MSG_DONTWAIT makes recv() return at once instead of waiting past the deadline.
        ssize_t n = ::recv(fd(), chunk, sizeof chunk, MSG_DONTWAIT);
        if (n > 0) {
            pending_.append(chunk, static_cast<std::size_t>(n));
            continue;
        }
        if (n == 0) {
            result.error = "closed";
            break;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (deadline && msLeft(deadline) == 0) {
                result.error = "timeout";
                break;
            }
            continue;
        }
        result.error = errno == ECONNRESET ? "closed" : systemError(errno);
        break;
    }
    result.partial = std::move(pending_);
    // A moved-from string has no promised content; clearing it makes sure that the next line does
    // not start with old bytes.
    pending_.clear();
    dropCarriageReturns(result.partial);
    return result;
}

SendResult TcpSocket::send(std::string_view data) {
    SendResult result;
    if (fd() < 0) {
        result.error = "closed";
        return result;
    }
    // The kernel takes the first write after the peer has gone and only a later one fails, so the
    // first message would be lost unnoticed. The peer's end, already seen here, is "closed" now.
    // (A peer that only stops writing counts as gone too; our peers never half-close.)
    pollfd hup{fd(), POLLRDHUP, 0};
    if (::poll(&hup, 1, 0) > 0 && (hup.revents & (POLLRDHUP | POLLHUP))) {
        result.error = "closed";
        return result;
    }
    auto deadline = deadlineAfter(timeout_);
    // A write may take only part of the data: if 3000 of 5000 bytes go out, the next round offers
    // the other 2000. After an error, sent tells how far it got.
    while (result.sent < data.size()) {
        ssize_t n = ::send(fd(), data.data() + result.sent, data.size() - result.sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) {
            result.sent += static_cast<std::size_t>(n);
            continue;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!waitFor(fd(), POLLOUT, deadline)) {
                result.error = "timeout";
                return result;
            }
            continue;
        }
        result.error = (errno == EPIPE || errno == ECONNRESET) ? "closed" : systemError(errno);
        return result;
    }
    return result;
}

// Buffered bytes go too: receiveLine() searches pending_ before it checks the descriptor and would
// otherwise still hand out old lines.
void TcpSocket::close() {
    fd_.reset();
    pending_.clear();
}

SelectResult selectSockets(const std::vector<const TcpSocket*>& forReading,
                           const std::vector<const TcpSocket*>& forWriting,
                           std::optional<double> timeoutSeconds) {
    SelectResult result;
    // A socket holding a complete buffered line is readable without asking the system.
    for (std::size_t i = 0; i < forReading.size(); ++i) {
        if (forReading[i] && forReading[i]->isOpen() && forReading[i]->hasBufferedLine()) result.readable.push_back(i);
    }
    std::vector<pollfd> polls;
    // Entry k tells which list and index polls[k] came from. Null and closed sockets are left out,
    // so positions in polls can differ from those in the lists.
    std::vector<std::pair<bool, std::size_t>> owners;  // (for writing, index)
    auto add = [&](const std::vector<const TcpSocket*>& list, short events, bool writing) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (!list[i] || !list[i]->isOpen()) continue;
            polls.push_back({list[i]->fd(), events, 0});
            owners.emplace_back(writing, i);
        }
    };
    add(forReading, POLLIN, false);
    add(forWriting, POLLOUT, true);
    if (!result.readable.empty()) timeoutSeconds = 0.0;
    auto deadline = deadlineAfter(timeoutSeconds);
    int n;
    do {
        n = ::poll(polls.data(), polls.size(), msLeft(deadline));
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        result.error = systemError(errno);
        return result;
    }
    for (std::size_t k = 0; k < polls.size(); ++k) {
        // Errors and hang-ups also set revents and count as ready; the next receive or send then
        // reports them.
        if (!polls[k].revents) continue;
        auto [writing, index] = owners[k];
        auto& list = writing ? result.writable : result.readable;
        // A socket with a buffered line may be in the list already and must not appear twice.
        if (std::find(list.begin(), list.end(), index) == list.end()) list.push_back(index);
    }
    // Sockets with a buffered line were put in first, so the order may be 2 from the buffer, then
    // 0 from poll(). The writable indices are already added in rising order.
    std::sort(result.readable.begin(), result.readable.end());
    return result;
}

bool canRead(const TcpSocket& socket, double timeoutSeconds) {
    return !selectSockets({&socket}, {}, timeoutSeconds).readable.empty();
}

bool canWrite(const TcpSocket& socket, double timeoutSeconds) {
    return !selectSockets({}, {&socket}, timeoutSeconds).writable.empty();
}

TcpListener TcpListener::listen(const std::string& address, int port) {
    TcpListener l;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (::inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1) {
        l.error_ = "not an IPv4 address: " + address;
        return l;
    }
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        l.error_ = systemError(errno);
        return l;
    }
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // getsockname() writes the bound address over addr, so after a request for port 0 it holds the
    // port the system chose, and port_ is read from there.
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        l.error_ = systemError(errno);
        ::close(fd);
        return l;
    }
    l.fd_ = OwnedFd(fd);
    l.port_ = ntohs(addr.sin_port);
    return l;
}

TcpSocket TcpListener::accept(std::optional<double> timeoutSeconds) {
    // A time-out leaves error() as it was, while a failed accept sets it; both give a closed
    // socket.
    if (fd_.get() < 0 || !waitFor(fd_.get(), POLLIN, deadlineAfter(timeoutSeconds))) return {};
    int fd;
    do {
        fd = ::accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error_ = systemError(errno);
        return {};
    }
    return TcpSocket::adopt(fd);
}

void TcpListener::close() { fd_.reset(); }

}  // namespace platform
