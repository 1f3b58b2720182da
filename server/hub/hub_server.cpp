#include "server/hub/hub_server.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace hub {
namespace {

constexpr std::string_view subscribeMarker = "__SUBSCRIBE__";
constexpr std::string_view endSubscribeMarker = "__ENDSUBSCRIBE__";
constexpr std::string_view startMarker = "__JSON__START__";
constexpr std::string_view endMarker = "__JSON__END__";

constexpr std::size_t readChunk = 64 * 1024;    // one recv per readable client per pass
constexpr int maxEvents = 1024;                 // events taken per pass
constexpr int acceptsPerPass = 256;             // new clients taken per pass
constexpr std::size_t keptOutputCapacity = 64 * 1024;  // larger idle buffers are given back

/// Offset of `needle` in data[from, size), or npos.
std::size_t findIn(const char* data, std::size_t size, std::size_t from, std::string_view needle) {
    if (from >= size || size - from < needle.size()) return std::string_view::npos;
    const void* hit = memmem(data + from, size - from, needle.data(), needle.size());
    return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - data) : std::string_view::npos;
}

std::string peerName(const sockaddr_in& address) {
    char text[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(address.sin_port));
}

struct Channel;

enum class Parse {
    hunting,       // looking for the next marker; what is in front of it is discarded
    subscription,  // the input starts with "__SUBSCRIBE__"
    frame,         // the input starts with "__JSON__START__"
};

struct Connection {
    int fd = -1;
    std::uint64_t id = 0;
    std::string peer;
    Channel* channel = nullptr;
    std::size_t indexInChannel = 0;
    std::size_t indexInAll = 0;

    std::string in;              // input not yet consumed, starting at a marker when mid-frame
    Parse parse = Parse::hunting;
    std::size_t scanFrom = 0;    // where the search for the closing marker resumes, in `in`
    std::size_t unframed = 0;    // bytes discarded since the last complete frame

    std::string out;             // output not yet written, from outStart on
    std::size_t outStart = 0;
    bool dirty = false;          // in the flush list of this pass
    bool writeArmed = false;     // EPOLLOUT requested
    bool closing = false;
    std::string closeReason;
    std::uint64_t frames = 0;    // frames this client sent and the hub relayed

    std::size_t pending() const { return out.size() - outStart; }
};

struct Channel {
    std::string name;
    std::vector<Connection*> subscribers;
};

}  // namespace

struct HubServer::Impl {
    HubOptions options;
    HubCounters counters;
    std::string error;
    int listenFd = -1;
    int epollFd = -1;
    int wakeFd = -1;
    int port = 0;
    std::atomic<bool> stopRequested{false};
    std::uint64_t nextId = 1;
    std::uint64_t framesIn = 0;  // published to the counters once per pass

    std::unordered_map<std::string, Channel> channels;
    std::vector<Connection*> dirty;
    std::vector<Connection*> closing;
    std::vector<Connection*> all;  // every open client, for the shutdown
    std::unique_ptr<char[]> scratch{new char[readChunk]};

    void log(const std::string& line) {
        if (options.log) options.log(line);
        else std::cout << line << std::endl;
    }

    bool open() {
        epollFd = epoll_create1(EPOLL_CLOEXEC);
        wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        listenFd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (epollFd < 0 || wakeFd < 0 || listenFd < 0) return fail("cannot create sockets");
        int yes = 1;
        setsockopt(listenFd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(options.port));
        if (options.port < 0 || options.port > 65535 ||
            inet_pton(AF_INET, options.bindAddress.c_str(), &address.sin_addr) != 1) {
            error = "bad address " + options.bindAddress + ":" + std::to_string(options.port);
            return false;
        }
        if (bind(listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            return fail("cannot bind " + options.bindAddress + ":" + std::to_string(options.port));
        if (listen(listenFd, SOMAXCONN) != 0) return fail("cannot listen");
        socklen_t length = sizeof address;
        getsockname(listenFd, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.ptr = nullptr;  // the listener
        epoll_ctl(epollFd, EPOLL_CTL_ADD, listenFd, &event);
        event.data.ptr = &wakeFd;  // the stop request
        epoll_ctl(epollFd, EPOLL_CTL_ADD, wakeFd, &event);
        return true;
    }

    bool fail(const std::string& what) {
        error = what + ": " + std::strerror(errno);
        return false;
    }

    void acceptClients() {
        for (int i = 0; i < acceptsPerPass; ++i) {
            sockaddr_in address{};
            socklen_t length = sizeof address;
            int fd = accept4(listenFd, reinterpret_cast<sockaddr*>(&address), &length,
                             SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EMFILE || errno == ENFILE)
                    log("hub: cannot accept: " + std::string(std::strerror(errno)));
                return;  // EAGAIN: none left; other errors: try again next pass
            }
            std::uint64_t id = nextId++;
            if (counters.connections.load() >= options.maxConnections) {
                ::close(fd);
                counters.dropped.fetch_add(1);
                log("hub: refused #" + std::to_string(id) + " " + peerName(address) +
                    " (connection limit " + std::to_string(options.maxConnections) + ")");
                continue;
            }
            int yes = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
            auto* connection = new Connection;
            connection->fd = fd;
            connection->id = id;
            connection->peer = peerName(address);
            epoll_event event{};
            event.events = EPOLLIN | EPOLLRDHUP;
            event.data.ptr = connection;
            epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &event);
            connection->indexInAll = all.size();
            all.push_back(connection);
            counters.connections.fetch_add(1);
            log("hub: connect #" + std::to_string(id) + " " + connection->peer + " (" +
                std::to_string(counters.connections.load()) + " connections)");
        }
    }

    void markClosing(Connection* c, std::string reason, bool limit = false) {
        if (c->closing) return;
        c->closing = true;
        c->closeReason = std::move(reason);
        if (limit) counters.dropped.fetch_add(1);
        closing.push_back(c);
    }

    void subscribe(Connection* c, std::string_view name) {
        auto [it, made] = channels.try_emplace(std::string(name));
        if (made) {
            it->second.name = it->first;
            counters.channels.fetch_add(1);
        }
        c->channel = &it->second;
        c->indexInChannel = it->second.subscribers.size();
        it->second.subscribers.push_back(c);
        counters.subscribers.fetch_add(1);
    }

    void unsubscribe(Connection* c) {
        Channel* channel = c->channel;
        if (!channel) return;
        auto& list = channel->subscribers;
        Connection* last = list.back();
        list[c->indexInChannel] = last;
        last->indexInChannel = c->indexInChannel;
        list.pop_back();
        c->channel = nullptr;
        counters.subscribers.fetch_sub(1);
        if (list.empty()) {
            std::string name = channel->name;  // not a reference into the node being erased
            channels.erase(name);
            counters.channels.fetch_sub(1);
        }
    }

    void relay(Connection* from, const char* frame, std::size_t size) {
        ++from->frames;
        ++framesIn;
        for (Connection* to : from->channel->subscribers) {
            if (to->closing) continue;
            to->out.append(frame, size);
            // The limit proper is checked after the write of this pass (a fast reader takes a
            // whole pass's worth at once); this bound only caps what one pass may pile up.
            if (to->pending() > 2 * options.maxOutputBytes) {
                markClosing(to, "output limit", true);
                continue;
            }
            if (!to->dirty) {
                to->dirty = true;
                dirty.push_back(to);
            }
        }
    }

    /// Cuts what it can out of data[0, size) and returns how much of it is used up; the rest is
    /// kept for the next read. Closes the connection when a limit is passed.
    std::size_t parse(Connection* c, const char* data, std::size_t size) {
        std::size_t pos = 0;
        while (!c->closing) {
            if (c->parse == Parse::hunting) {
                std::size_t start = findIn(data, size, pos, startMarker);
                std::size_t sub = c->channel ? std::string_view::npos
                                             : findIn(data, size, pos, subscribeMarker);
                std::size_t at = std::min(start, sub);
                if (at == std::string_view::npos) {
                    // Keep a tail that may be the beginning of a marker cut by the read.
                    std::size_t keep = std::min(size - pos, startMarker.size() - 1);
                    c->unframed += size - keep - pos;
                    pos = size - keep;
                    break;
                }
                c->unframed += at - pos;
                pos = at;
                c->parse = at == start ? Parse::frame : Parse::subscription;
                c->scanFrom = pos + (at == start ? startMarker.size() : subscribeMarker.size());
            }
            if (c->parse == Parse::subscription) {
                std::size_t end = findIn(data, size, c->scanFrom, endSubscribeMarker);
                std::size_t nameFrom = pos + subscribeMarker.size();
                if (end == std::string_view::npos) {
                    if (size - nameFrom > options.maxChannelBytes + endSubscribeMarker.size())
                        markClosing(c, "channel name too long", true);
                    c->scanFrom = std::max(nameFrom, size - std::min(size, endSubscribeMarker.size() - 1));
                    break;
                }
                if (end - nameFrom > options.maxChannelBytes) {
                    markClosing(c, "channel name too long", true);
                    break;
                }
                subscribe(c, std::string_view(data + nameFrom, end - nameFrom));
                pos = end + endSubscribeMarker.size();
                c->unframed = 0;
                c->parse = Parse::hunting;
                continue;
            }
            // Parse::frame
            std::size_t end = findIn(data, size, c->scanFrom, endMarker);
            if (end == std::string_view::npos) {
                c->scanFrom = std::max(pos + startMarker.size(),
                                       size - std::min(size, endMarker.size() - 1));
                break;
            }
            std::size_t frameEnd = end + endMarker.size();
            if (frameEnd - pos > options.maxUnframedBytes) {
                // Too long however it was cut into reads.
                markClosing(c, "input limit", true);
                break;
            }
            if (c->channel) relay(c, data + pos, frameEnd - pos);  // before the subscription: dropped
            pos = frameEnd;
            c->unframed = 0;
            c->parse = Parse::hunting;
        }
        if (!c->closing && c->unframed + (size - pos) > options.maxUnframedBytes)
            markClosing(c, "input limit", true);
        return pos;
    }

    void readFrom(Connection* c) {
        ssize_t n = recv(c->fd, scratch.get(), readChunk, 0);
        if (n == 0) {
            markClosing(c, "closed by peer");
            return;
        }
        if (n < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                markClosing(c, std::string("read error: ") + std::strerror(errno));
            return;
        }
        std::size_t size = static_cast<std::size_t>(n);
        if (c->in.empty()) {
            // The usual case: whole frames straight from the read buffer, only a tail is kept.
            std::size_t used = parse(c, scratch.get(), size);
            c->in.assign(scratch.get() + used, size - used);
            rebase(c, used);
        } else {
            c->in.append(scratch.get(), size);
            std::size_t used = parse(c, c->in.data(), c->in.size());
            c->in.erase(0, used);
            rebase(c, used);
        }
    }

    /// The kept input now starts `used` bytes later: the resumed search moves with it.
    static void rebase(Connection* c, std::size_t used) {
        c->scanFrom = c->parse == Parse::hunting ? 0 : c->scanFrom - used;
    }

    void flush(Connection* c) {
        if (c->closing) return;
        while (c->pending() > 0) {
            ssize_t n = send(c->fd, c->out.data() + c->outStart, c->pending(), MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EINTR) continue;
                if (errno != EAGAIN && errno != EWOULDBLOCK) {
                    markClosing(c, std::string("write error: ") + std::strerror(errno));
                    return;
                }
                break;
            }
            c->outStart += static_cast<std::size_t>(n);
        }
        if (c->pending() == 0) {
            c->out.clear();
            c->outStart = 0;
            if (c->out.capacity() > keptOutputCapacity) c->out.shrink_to_fit();
        } else if (c->outStart > c->out.size() / 2) {
            c->out.erase(0, c->outStart);
            c->outStart = 0;
        }
        if (c->pending() > options.maxOutputBytes) {
            markClosing(c, "output limit", true);
            return;
        }
        bool wantWrite = c->pending() > 0;
        if (wantWrite != c->writeArmed) {
            epoll_event event{};
            event.events = EPOLLIN | EPOLLRDHUP | (wantWrite ? EPOLLOUT : 0u);
            event.data.ptr = c;
            epoll_ctl(epollFd, EPOLL_CTL_MOD, c->fd, &event);
            c->writeArmed = wantWrite;
        }
    }

    void closeNow(Connection* c) {
        unsubscribe(c);
        ::close(c->fd);
        all[c->indexInAll] = all.back();
        all[c->indexInAll]->indexInAll = c->indexInAll;
        all.pop_back();
        counters.connections.fetch_sub(1);
        log("hub: disconnect #" + std::to_string(c->id) + " " + c->peer + " (" + c->closeReason +
            "; " + std::to_string(c->frames) + " frames sent; " +
            std::to_string(counters.connections.load()) + " connections, " +
            std::to_string(counters.channels.load()) + " channels)");
        delete c;
    }

    bool run() {
        if (listenFd < 0) return false;
        log("hub: listening on " + options.bindAddress + ":" + std::to_string(port));
        std::array<epoll_event, maxEvents> events;
        dirty.reserve(1024);
        while (!stopRequested.load()) {
            int count = epoll_wait(epollFd, events.data(), maxEvents, -1);
            if (count < 0) {
                if (errno == EINTR) continue;
                log("hub: epoll failed: " + std::string(std::strerror(errno)));
                break;
            }
            for (int i = 0; i < count; ++i) {
                void* tag = events[i].data.ptr;
                if (tag == nullptr) {
                    acceptClients();
                    continue;
                }
                if (tag == &wakeFd) continue;
                auto* c = static_cast<Connection*>(tag);
                if (c->closing) continue;
                std::uint32_t what = events[i].events;
                if (what & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) readFrom(c);
                if ((what & EPOLLOUT) && !c->dirty) {
                    c->dirty = true;
                    dirty.push_back(c);
                }
            }
            for (Connection* c : dirty) {
                c->dirty = false;
                flush(c);
            }
            dirty.clear();
            for (Connection* c : closing) closeNow(c);
            closing.clear();
            counters.framesIn.store(framesIn, std::memory_order_relaxed);
        }
        // Shutdown: every client goes, then the listener.
        while (!all.empty()) {
            Connection* c = all.back();
            c->closeReason = "shutdown";
            closeNow(c);
        }
        log("hub: stopped");
        return true;
    }

    ~Impl() {
        for (Connection* c : all) {
            ::close(c->fd);
            delete c;
        }
        for (int fd : {listenFd, epollFd, wakeFd})
            if (fd >= 0) ::close(fd);
    }
};

HubServer::HubServer(HubOptions options) : impl_(std::make_unique<Impl>()) {
    impl_->options = std::move(options);
    impl_->open();
}

HubServer::~HubServer() = default;

bool HubServer::ok() const { return impl_->error.empty(); }
const std::string& HubServer::error() const { return impl_->error; }
int HubServer::boundPort() const { return impl_->port; }
bool HubServer::run() { return ok() && impl_->run(); }
const HubCounters& HubServer::counters() const { return impl_->counters; }

void HubServer::stop() {
    impl_->stopRequested.store(true);
    std::uint64_t one = 1;
    ssize_t ignored = write(impl_->wakeFd, &one, sizeof one);  // async-signal-safe
    (void)ignored;
}

}  // namespace hub
