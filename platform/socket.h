#pragma once
// TCP connections for the hub client: blocking connect, then non-blocking use with a zero time-out.
// POSIX sockets; a write to a connection the peer has closed never raises SIGPIPE.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

/// What a line-mode receive gives. Either `line` holds one complete line (the text up to an LF,
/// without the LF and without any CR), or `error` says why no line came and `partial` holds the
/// text of the incomplete line received so far (CRs dropped). That text is consumed: the next
/// receive starts after it.
struct ReceiveResult {
    std::optional<std::string> line;
    std::string error;    ///< "" with a line; else "timeout", "closed" or the system's error text.
    std::string partial;  ///< Only with an error: the incomplete tail, possibly "".
};

/// What a send gives: `error` is "" when everything went out; "timeout" when the time-out ran out
/// first, "closed" when the peer has closed the connection, else the system's error text.
/// `sent` counts the bytes that went out either way.
struct SendResult {
    std::string error;
    std::size_t sent = 0;
};

/// An owned file descriptor: moved, never copied, closed when dropped; -1 when none.
class OwnedFd {
public:
    OwnedFd() = default;
    explicit OwnedFd(int fd) : fd_(fd) {}
    ~OwnedFd() { reset(); }
    OwnedFd(OwnedFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    OwnedFd& operator=(OwnedFd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    int get() const { return fd_; }
    /// Closes the descriptor, if any.
    void reset();

private:
    int fd_ = -1;
};

/// One TCP connection. Move-only; the destructor closes it. A closed or never-opened socket
/// answers every receive and send with "closed".
class TcpSocket {
public:
    /// What a connect gives: an open socket, or the error text.
    struct ConnectResult;

    TcpSocket() = default;

    /// Blocks until the connection to `host` (a name or a numeric address) and `port` is made or
    /// has failed. Without a time-out there is no limit of our own on how long that takes; with
    /// one, all the host's addresses together get that many seconds (then the error is the
    /// system's text for a timed-out connection).
    static ConnectResult connect(const std::string& host, int port,
                                 std::optional<double> timeoutSeconds = std::nullopt);

    /// Wraps a connected descriptor (from TcpListener::accept); the socket takes ownership.
    static TcpSocket adopt(int fd);

    bool isOpen() const { return fd_.get() >= 0; }
    int fd() const { return fd_.get(); }

    /// True when a complete line is already buffered, so receiveLine() returns it without reading.
    bool hasBufferedLine() const { return pending_.find('\n') != std::string::npos; }

    /// Switches TCP_NODELAY on or off: small writes go out at once. False when it could not be set.
    bool setNoDelay(bool on);

    /// Time-out in seconds for every later receive and send: 0 returns at once, std::nullopt
    /// (the default) blocks until done.
    void setTimeout(std::optional<double> seconds) { timeout_ = seconds; }

    /// Reads one line. With time-out 0 it returns a buffered complete line if there is one, else
    /// reads what has arrived and returns "timeout" with the partial tail.
    ReceiveResult receiveLine();

    /// Writes `data`, as far as the time-out allows.
    SendResult send(std::string_view data);

    /// Closes the connection; harmless when already closed.
    void close();

private:
    explicit TcpSocket(int fd) : fd_(fd) {}
    OwnedFd fd_;
    std::optional<double> timeout_;
    std::string pending_;  // received bytes not yet returned
};

struct TcpSocket::ConnectResult {
    std::optional<TcpSocket> socket;  ///< Set on success.
    std::string error;                ///< "" on success, else why it failed.
};

/// Which of the given sockets are ready: indices into the lists passed to selectSockets.
struct SelectResult {
    std::vector<std::size_t> readable;
    std::vector<std::size_t> writable;
    std::string error;  ///< "" when ready or timed out; the system's error text otherwise.
    bool timedOut() const { return readable.empty() && writable.empty() && error.empty(); }
};

/// Waits until one of `forReading` can be read (data, a buffered line, or the peer's close) or one
/// of `forWriting` can be written, for at most `timeoutSeconds` (0 only looks, std::nullopt waits
/// for ever). Closed sockets in the lists are never ready.
SelectResult selectSockets(const std::vector<const TcpSocket*>& forReading,
                           const std::vector<const TcpSocket*>& forWriting,
                           std::optional<double> timeoutSeconds);

/// Shorthands for one socket.
bool canRead(const TcpSocket& socket, double timeoutSeconds);
bool canWrite(const TcpSocket& socket, double timeoutSeconds);

/// A listening socket on a local address, for tests and local peers.
class TcpListener {
public:
    TcpListener() = default;

    /// Listens on `address`:`port`; port 0 picks a free one (see port()). Check isOpen() and error().
    static TcpListener listen(const std::string& address = "127.0.0.1", int port = 0);

    bool isOpen() const { return fd_.get() >= 0; }
    int port() const { return port_; }
    const std::string& error() const { return error_; }

    /// Waits at most `timeoutSeconds` (std::nullopt: for ever) for a connection; a closed socket
    /// when none came.
    TcpSocket accept(std::optional<double> timeoutSeconds = std::nullopt);

    void close();

private:
    OwnedFd fd_;
    int port_ = 0;
    std::string error_;
};

}  // namespace platform
