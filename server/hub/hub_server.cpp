#include "server/hub/hub_server.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <chrono>
#include <cstring>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include <arpa/inet.h>
#include <malloc.h>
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
// Events taken per pass: enough for every client of a busy loop, so that a pass reads all that
// is ready before it writes, and each subscriber gets one write per pass with everything for it
// (with fewer, a pass reads a slice of the senders and writes to nearly every subscriber anyway).
constexpr int maxEvents = 16384;
constexpr int acceptsPerPass = 256;             // new clients taken per pass
// At the connection limit, places made for newcomers per pass: the connections they replace are
// closed at the end of the pass, and until then each takes a descriptor.
constexpr int roomsPerPass = 32;
constexpr std::size_t keptCapacity = 16 * 1024;  // larger idle buffers are given back
// Out of descriptors, accept() fails while the listener stays readable: the loop would spin.
// The listener then sits out this long before it is tried again.
constexpr std::chrono::milliseconds acceptPause{100};
// A loop's share of the unsent output is added to the hub's total once it moved this far.
constexpr std::int64_t pendingSyncBytes = 256 * 1024;
// After this much output buffer is freed, the allocator is asked to give its free pages back,
// at most once per trimPause.
constexpr std::size_t trimAfterBytes = 1 << 20;
constexpr std::chrono::milliseconds trimPause{1000};

using Clock = std::chrono::steady_clock;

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
    std::uint32_t address = 0;   // IPv4, network order: its per-address count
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
    std::optional<std::string> moveTo;  // its channel lives on another loop: move it there

    // Not subscribed yet: in its loop's waiting list, in order of arrival (due by subscribeBy
    // when there is a deadline).
    bool waiting = false;
    Connection* waitPrev = nullptr;
    Connection* waitNext = nullptr;
    Clock::time_point subscribeBy;
    std::size_t indexInBacklog = 0;  // in its loop's backlog while writeArmed

    std::size_t pending() const { return out.size() - outStart; }
    std::size_t counted = 0;     // out's capacity as counted in its loop's output memory (0 when empty)
};

struct Channel {
    std::string name;
    std::vector<Connection*> subscribers;
};


/// One event loop: its own epoll, its clients and its channels. With several loops, every
/// channel lives on exactly one of them (chosen by its name), so a relay never leaves its loop;
/// a client is moved once, right after its subscription frame, to the loop of its channel.
struct Loop {
    HubServer::Impl& hub;
    std::size_t index = 0;
    int epollFd = -1;
    int wakeFd = -1;  // stop request, or clients waiting in `arrivals`
    std::uint64_t framesIn = 0;
    bool acceptPaused = false;  // the listener is out of the epoll set until resumeAccept
    bool shortLogged = false;   // the descriptor shortage is logged once until an accept succeeds
    std::chrono::steady_clock::time_point resumeAccept;

    Connection* waitHead = nullptr;  // oldest connection not subscribed yet
    Connection* waitTail = nullptr;
    std::vector<Connection*> backlog;  // subscribers whose output waits for the socket
    std::int64_t pendingBytes = 0;     // memory of this loop's output buffers (their capacity)
    std::int64_t publishedBytes = 0;   // the part of it counted in the hub's total
    std::size_t freedBytes = 0;        // output buffers freed since the last trim
    Clock::time_point lastTrim;

    std::unordered_map<std::string, Channel> channels;
    std::vector<Connection*> dirty;
    std::vector<Connection*> closing;
    std::vector<Connection*> all;  // every client of this loop, for the shutdown
    std::unique_ptr<char[]> scratch{new char[readChunk]};

    std::mutex arrivalsMutex;
    std::vector<std::pair<Connection*, std::string>> arrivals;  // clients moved here, with their channel

    Loop(HubServer::Impl& h, std::size_t i) : hub(h), index(i) {}
    ~Loop();
    bool open(int listenFd);
    void run();
    void wake();
    void adopt(Connection* c);
    void takeArrivals();
    void markClosing(Connection* c, std::string reason, bool limit = false);
    void subscribe(Connection* c, const std::string& name);
    void unsubscribe(Connection* c);
    void relay(Connection* from, const char* frame, std::size_t size);
    std::size_t parse(Connection* c, const char* data, std::size_t size);
    void afterParse(Connection* c, std::size_t used, bool fromScratch, std::size_t size);
    void readFrom(Connection* c);
    void flush(Connection* c);
    void forget(Connection* c);
    void closeNow(Connection* c);
    void acceptClients();
    Connection* oldestWaiting();
    void makeRoom(Connection* replaced);
    void pauseAccepting(int error);
    int waitMs();
    void startWaiting(Connection* c);
    void stopWaiting(Connection* c);
    void closeLateSubscribers(Clock::time_point now);
    void addPending(std::int64_t bytes);
    void recount(Connection* c);
    void syncPending();
    std::int64_t totalPending() const;
    void dropOutput(Connection* c);
    void keepWithinBudget();
    void setBacklogged(Connection* c, bool on);
    void trimIfFreed(Clock::time_point now);
};

}  // namespace

struct HubServer::Impl {
    HubOptions options;
    HubCounters counters;
    std::string error;
    int listenFd = -1;
    int port = 0;
    std::atomic<bool> stopRequested{false};
    std::atomic<std::uint64_t> nextId{1};
    std::mutex logMutex;
    std::vector<std::unique_ptr<Loop>> loops;
    std::atomic<std::int64_t> pendingBytes{0};  // all loops' output buffers, as last published
    int sendBufferAsked = 0;           // SO_SNDBUF asked of each client's socket; 0: the kernel's own
    std::int64_t kernelSendBytes = 0;  // what a full kernel send buffer of a client takes

    std::mutex addressMutex;
    std::unordered_map<std::uint32_t, std::size_t> perAddress;

    // Counts for the next summary line (under logMutex).
    std::size_t connects = 0, refused = 0, disconnects = 0;
    std::map<std::string, std::size_t> refusedWhy, disconnectedWhy;
    Clock::time_point nextSummary{};
    std::atomic<bool> summaryDue{false};

    void log(const std::string& line) {
        std::lock_guard lock(logMutex);
        write(line);
    }
    void write(const std::string& line) {
        if (options.log) options.log(line);
        else std::cout << line << std::endl;
    }

    bool summing() const { return options.logInterval.count() > 0; }

    /// Counts a connect, a refusal or a disconnect (with its reason) for the next summary line.
    void count(std::size_t Impl::*what, const std::string& reason = {}) {
        std::lock_guard lock(logMutex);
        ++(this->*what);
        if (!reason.empty()) ++(what == &Impl::refused ? refusedWhy : disconnectedWhy)[reason];
        if (!summaryDue.exchange(true)) nextSummary = Clock::now() + options.logInterval;
    }

    /// Writes the summary line when it is due (or now when `force`); false when nothing is due.
    void summarize(Clock::time_point now, bool force = false) {
        if (!summaryDue.load(std::memory_order_relaxed)) return;
        std::lock_guard lock(logMutex);
        if (!summaryDue.load() || (!force && now < nextSummary)) return;
        auto why = [](const std::map<std::string, std::size_t>& reasons) {
            std::string text;
            const char* sep = " (";
            for (auto& [reason, n] : reasons) {
                text += sep + reason + " " + std::to_string(n);
                sep = ", ";
            }
            return text.empty() ? text : text + ")";
        };
        write("hub: " + std::to_string(connects) + " connects, " + std::to_string(refused) + " refused" +
              why(refusedWhy) + ", " + std::to_string(disconnects) + " disconnects" + why(disconnectedWhy) +
              "; " + std::to_string(counters.connections.load()) + " connections, " +
              std::to_string(counters.channels.load()) + " channels");
        connects = refused = disconnects = 0;
        refusedWhy.clear();
        disconnectedWhy.clear();
        summaryDue.store(false);
    }

    /// Milliseconds until the summary is due, or -1 when none is.
    int summaryWaitMs(Clock::time_point now) {
        if (!summaryDue.load(std::memory_order_relaxed)) return -1;
        std::lock_guard lock(logMutex);
        if (!summaryDue.load()) return -1;
        auto left = std::chrono::ceil<std::chrono::milliseconds>(nextSummary - now).count();
        return static_cast<int>(std::max<long long>(0, left));
    }

    /// Takes a place for a client of `address`; false when it already has its most.
    bool admit(std::uint32_t address) {
        std::lock_guard lock(addressMutex);
        std::size_t& n = perAddress[address];
        if (n >= options.maxPerAddress) {
            if (n == 0) perAddress.erase(address);
            return false;
        }
        ++n;
        return true;
    }
    void release(std::uint32_t address) {
        std::lock_guard lock(addressMutex);
        auto it = perAddress.find(address);
        if (it != perAddress.end() && --it->second == 0) perAddress.erase(it);
    }

    bool fail(const std::string& what) {
        error = what + ": " + std::strerror(errno);
        return false;
    }

    bool open() {
        listenFd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (listenFd < 0) return fail("cannot create a socket");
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
        if (options.sendBufferBytes > 0) {
            // What the kernel makes of the size asked, measured once on a socket of our own.
            int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sendBufferAsked = static_cast<int>(std::min<std::size_t>(options.sendBufferBytes, INT_MAX / 2));
            int got = 0;
            socklen_t size = sizeof got;
            if (probe >= 0 &&
                setsockopt(probe, SOL_SOCKET, SO_SNDBUF, &sendBufferAsked, sizeof sendBufferAsked) == 0 &&
                getsockopt(probe, SOL_SOCKET, SO_SNDBUF, &got, &size) == 0)
                kernelSendBytes = got;
            if (probe >= 0) ::close(probe);
        }
        std::size_t count = std::max<std::size_t>(1, options.loops);
        for (std::size_t i = 0; i < count; ++i) {
            loops.push_back(std::make_unique<Loop>(*this, i));
            if (!loops.back()->open(i == 0 ? listenFd : -1)) return fail("cannot create an event loop");
        }
        return true;
    }

    Loop& loopOf(const std::string& channel) {
        return *loops[std::hash<std::string>{}(channel) % loops.size()];
    }

    bool run() {
        if (!error.empty()) return false;
        log("hub: listening on " + options.bindAddress + ":" + std::to_string(port) +
            (loops.size() > 1 ? " (" + std::to_string(loops.size()) + " event loops)" : ""));
        std::vector<std::thread> others;
        for (std::size_t i = 1; i < loops.size(); ++i) others.emplace_back([this, i] { loops[i]->run(); });
        loops[0]->run();
        for (auto& t : others) t.join();
        // A client moved between loops during the stop is still waiting in an arrival list.
        for (auto& loop : loops) {
            loop->takeArrivals();
            while (!loop->all.empty()) {
                Connection* c = loop->all.back();
                c->closeReason = "shutdown";
                loop->closeNow(c);
            }
        }
        summarize(Clock::now(), true);
        log("hub: stopped");
        return true;
    }

    void stop() {
        stopRequested.store(true);
        for (auto& loop : loops) loop->wake();
    }

    ~Impl() {
        loops.clear();
        if (listenFd >= 0) ::close(listenFd);
    }
};

namespace {

Loop::~Loop() {
    for (Connection* c : all) {
        ::close(c->fd);
        delete c;
    }
    for (auto& [c, name] : arrivals) {
        ::close(c->fd);
        delete c;
    }
    for (int fd : {epollFd, wakeFd})
        if (fd >= 0) ::close(fd);
}

bool Loop::open(int listenFd) {
    epollFd = epoll_create1(EPOLL_CLOEXEC);
    wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (epollFd < 0 || wakeFd < 0) return false;
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.ptr = &wakeFd;
    epoll_ctl(epollFd, EPOLL_CTL_ADD, wakeFd, &event);
    if (listenFd >= 0) {
        event.data.ptr = nullptr;  // the listener
        epoll_ctl(epollFd, EPOLL_CTL_ADD, listenFd, &event);
    }
    return true;
}

void Loop::wake() {
    std::uint64_t one = 1;
    ssize_t ignored = write(wakeFd, &one, sizeof one);  // async-signal-safe
    (void)ignored;
}

void Loop::acceptClients() {
    std::size_t rooms = 0;  // places made for newcomers in this pass (those cut are still counted)
    for (int i = 0; i < acceptsPerPass && rooms < roomsPerPass; ++i) {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        int fd = accept4(hub.listenFd, reinterpret_cast<sockaddr*>(&address), &length,
                         SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                pauseAccepting(errno);
            return;  // EAGAIN: none left; other errors: try again next pass
        }
        shortLogged = false;
        std::uint64_t id = hub.nextId.fetch_add(1);
        const char* refusal = nullptr;
        const bool full = hub.counters.connections.load() - rooms >= hub.options.maxConnections;
        Connection* replaced = full ? oldestWaiting() : nullptr;
        if (full && !replaced) refusal = "connection limit";
        else if (!hub.admit(address.sin_addr.s_addr)) refusal = "per-address limit";
        else if (replaced) {
            makeRoom(replaced);
            ++rooms;
        }
        if (refusal) {
            ::close(fd);
            hub.counters.dropped.fetch_add(1);
            if (hub.summing()) hub.count(&HubServer::Impl::refused, refusal);
            else
                hub.log("hub: refused #" + std::to_string(id) + " " + peerName(address) + " (" + refusal + ")");
            continue;
        }
        int yes = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        if (hub.sendBufferAsked > 0)
            setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &hub.sendBufferAsked, sizeof hub.sendBufferAsked);
        auto* c = new Connection;
        c->fd = fd;
        c->id = id;
        c->address = address.sin_addr.s_addr;
        c->peer = peerName(address);
        adopt(c);
        startWaiting(c);
        std::size_t now = hub.counters.connections.fetch_add(1) + 1;
        if (hub.summing()) hub.count(&HubServer::Impl::connects);
        else
            hub.log("hub: connect #" + std::to_string(id) + " " + c->peer + " (" + std::to_string(now) +
                    " connections)");
    }
}

/// The oldest connection that has not subscribed and is not closing yet; null when there is none.
/// The loop that accepts holds every such connection.
Connection* Loop::oldestWaiting() {
    Connection* c = waitHead;
    while (c && c->closing) c = c->waitNext;
    return c;
}

/// Every place is taken: the oldest connection that has not subscribed is cut for the newcomer.
/// A client that hoards places gains nothing this way, and a subscriber is never cut for one.
void Loop::makeRoom(Connection* replaced) {
    stopWaiting(replaced);
    markClosing(replaced, "replaced by a newcomer", true);
}

/// The waiting clients stay in the kernel's queue until descriptors are free again.
void Loop::pauseAccepting(int error) {
    if (!shortLogged)
        hub.log("hub: cannot accept: " + std::string(std::strerror(error)) + " (accepting paused)");
    shortLogged = true;
    epoll_ctl(epollFd, EPOLL_CTL_DEL, hub.listenFd, nullptr);
    acceptPaused = true;
    resumeAccept = std::chrono::steady_clock::now() + acceptPause;
}

/// epoll_wait's time-out: none, or until the paused listener is due again (then it is put back).
/// Also wakes the loop for the oldest subscription deadline, the log summary and a due trim.
int Loop::waitMs() {
    Clock::time_point now = Clock::now();
    long long wait = -1;
    auto until = [&](Clock::time_point when) {
        long long ms = std::max<long long>(0, std::chrono::ceil<std::chrono::milliseconds>(when - now).count());
        if (wait < 0 || ms < wait) wait = ms;
    };
    if (acceptPaused) {
        if (resumeAccept > now) {
            until(resumeAccept);
        } else {
            epoll_event event{};
            event.events = EPOLLIN;
            event.data.ptr = nullptr;  // the listener
            epoll_ctl(epollFd, EPOLL_CTL_ADD, hub.listenFd, &event);
            acceptPaused = false;
        }
    }
    if (waitHead && hub.options.subscribeDeadline.count() > 0) until(waitHead->subscribeBy);
    if (freedBytes >= trimAfterBytes) until(lastTrim + trimPause);
    if (int summary = hub.summaryWaitMs(now); summary >= 0 && (wait < 0 || summary < wait)) wait = summary;
    return static_cast<int>(std::min<long long>(wait, 60000));
}

void Loop::startWaiting(Connection* c) {
    c->waiting = true;
    c->subscribeBy = Clock::now() + hub.options.subscribeDeadline;
    c->waitPrev = waitTail;
    c->waitNext = nullptr;
    (waitTail ? waitTail->waitNext : waitHead) = c;
    waitTail = c;
}

void Loop::stopWaiting(Connection* c) {
    if (!c->waiting) return;
    c->waiting = false;
    (c->waitPrev ? c->waitPrev->waitNext : waitHead) = c->waitNext;
    (c->waitNext ? c->waitNext->waitPrev : waitTail) = c->waitPrev;
    c->waitPrev = c->waitNext = nullptr;
}

/// The list is in order of arrival and every deadline is as long: only its head can be due.
void Loop::closeLateSubscribers(Clock::time_point now) {
    if (hub.options.subscribeDeadline.count() <= 0) return;
    while (waitHead && waitHead->subscribeBy <= now) {
        Connection* c = waitHead;
        stopWaiting(c);
        markClosing(c, "no subscription in time", true);
    }
}

/// Counts the change of c's output buffer since it was last counted. An empty buffer kept for
/// reuse (at most keptCapacity, once per client) does not count: the budget is for output waiting.
void Loop::recount(Connection* c) {
    const std::size_t now = c->pending() > 0 ? c->out.capacity() : 0;
    if (now == c->counted) return;
    addPending(static_cast<std::int64_t>(now) - static_cast<std::int64_t>(c->counted));
    c->counted = now;
}

void Loop::addPending(std::int64_t bytes) {
    pendingBytes += bytes;
    if (std::abs(pendingBytes - publishedBytes) >= pendingSyncBytes) syncPending();
}

void Loop::syncPending() {
    if (pendingBytes == publishedBytes) return;
    hub.pendingBytes.fetch_add(pendingBytes - publishedBytes, std::memory_order_relaxed);
    publishedBytes = pendingBytes;
}

std::int64_t Loop::totalPending() const {
    return hub.pendingBytes.load(std::memory_order_relaxed) - publishedBytes + pendingBytes;
}

/// A closing client's output will never go out: it stops counting and its memory goes at once.
void Loop::dropOutput(Connection* c) {
    freedBytes += c->out.capacity();
    std::string().swap(c->out);
    c->outStart = 0;
    recount(c);
    setBacklogged(c, false);
}

/// Past the budget of all output buffers (what they take of memory, not only their unsent bytes)
/// and full kernel buffers, it is shared fairly among the clients holding output: those holding
/// most are cut until the room could give each one cut as much as the largest one kept. Cutting
/// only as many as fit would leave a crowd stuck alike to grow back into the budget pass after
/// pass, a few cut and megabytes copied each time, while the readers beside them wait. With
/// several loops each one cuts among its own clients, in the room the others leave.
void Loop::keepWithinBudget() {
    const auto budget = static_cast<std::int64_t>(hub.options.maxTotalOutputBytes);
    if (budget <= 0 || totalPending() <= budget) return;
    auto held = [this](const Connection* c) {
        return static_cast<std::int64_t>(c->counted) + (c->writeArmed ? hub.kernelSendBytes : 0);
    };
    std::vector<Connection*> behind;
    behind.reserve(backlog.size() + dirty.size());
    for (Connection* c : backlog)
        if (!c->closing) behind.push_back(c);
    for (Connection* c : dirty)
        if (!c->closing && !c->writeArmed && c->pending() > 0) behind.push_back(c);
    std::sort(behind.begin(), behind.end(), [&](const Connection* a, const Connection* b) {
        return held(a) != held(b) ? held(a) > held(b) : a->pending() > b->pending();
    });
    std::int64_t kept = 0;
    for (const Connection* c : behind) kept += held(c);
    const std::int64_t room = budget - (totalPending() - kept);
    std::int64_t cut = 0;
    for (Connection* c : behind) {
        if (kept + cut * held(c) <= room) break;
        kept -= held(c);
        ++cut;
        markClosing(c, "output budget", true);
    }
}

/// A client whose output waits for its socket has a full kernel send buffer: that counts too.
void Loop::setBacklogged(Connection* c, bool on) {
    if (on == c->writeArmed) return;
    c->writeArmed = on;
    addPending(on ? hub.kernelSendBytes : -hub.kernelSendBytes);
    if (on) {
        c->indexInBacklog = backlog.size();
        backlog.push_back(c);
    } else {
        backlog[c->indexInBacklog] = backlog.back();
        backlog[c->indexInBacklog]->indexInBacklog = c->indexInBacklog;
        backlog.pop_back();
    }
}

/// Freed output buffers go back to the system, not only to the allocator's free lists, so that
/// the process shrinks again after a crowd of slow clients has gone.
void Loop::trimIfFreed(Clock::time_point now) {
    if (freedBytes < trimAfterBytes || now < lastTrim + trimPause) return;
    malloc_trim(0);
    freedBytes = 0;
    lastTrim = now;
}

void Loop::adopt(Connection* c) {
    epoll_event event{};
    event.events = EPOLLIN | EPOLLRDHUP;
    event.data.ptr = c;
    epoll_ctl(epollFd, EPOLL_CTL_ADD, c->fd, &event);
    c->indexInAll = all.size();
    all.push_back(c);
}

/// Clients that subscribed on another loop to a channel of this one.
void Loop::takeArrivals() {
    std::vector<std::pair<Connection*, std::string>> taken;
    {
        std::lock_guard lock(arrivalsMutex);
        taken.swap(arrivals);
    }
    for (auto& [c, name] : taken) {
        adopt(c);
        subscribe(c, name);
        // What came behind the subscription frame is handled here, in order.
        std::size_t used = parse(c, c->in.data(), c->in.size());
        c->in.erase(0, used);
        c->scanFrom = c->parse == Parse::hunting ? 0 : c->scanFrom - used;
    }
}

void Loop::markClosing(Connection* c, std::string reason, bool limit) {
    if (c->closing) return;
    c->closing = true;
    c->closeReason = std::move(reason);
    if (limit) {
        // Reset at the close, so that the kernel drops at once what it still holds for the client.
        hub.counters.dropped.fetch_add(1);
        linger reset{1, 0};
        setsockopt(c->fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    }
    dropOutput(c);
    closing.push_back(c);
}

void Loop::subscribe(Connection* c, const std::string& name) {
    auto [it, made] = channels.try_emplace(name);
    if (made) {
        it->second.name = it->first;
        hub.counters.channels.fetch_add(1);
    }
    stopWaiting(c);
    c->channel = &it->second;
    c->indexInChannel = it->second.subscribers.size();
    it->second.subscribers.push_back(c);
    hub.counters.subscribers.fetch_add(1);
}

void Loop::unsubscribe(Connection* c) {
    Channel* channel = c->channel;
    if (!channel) return;
    auto& list = channel->subscribers;
    Connection* last = list.back();
    list[c->indexInChannel] = last;
    last->indexInChannel = c->indexInChannel;
    list.pop_back();
    c->channel = nullptr;
    hub.counters.subscribers.fetch_sub(1);
    if (list.empty()) {
        std::string name = channel->name;  // not a reference into the node being erased
        channels.erase(name);
        hub.counters.channels.fetch_sub(1);
    }
}

void Loop::relay(Connection* from, const char* frame, std::size_t size) {
    ++from->frames;
    ++framesIn;
    for (Connection* to : from->channel->subscribers) {
        if (to->closing) continue;
        to->out.append(frame, size);
        recount(to);
        // The limit proper is checked after the write of this pass (a fast reader takes a
        // whole pass's worth at once); this bound only caps what one pass may pile up.
        if (to->pending() > 2 * hub.options.maxOutputBytes) {
            markClosing(to, "output limit", true);
            continue;
        }
        if (!to->dirty) {
            to->dirty = true;
            dirty.push_back(to);
        }
    }
    keepWithinBudget();
}

/// Cuts what it can out of data[0, size) and returns how much of it is used up; the rest is kept
/// for the next read. Closes the connection when a limit is passed. Stops right behind a
/// subscription frame whose channel lives on another loop (c->moveTo is then set).
std::size_t Loop::parse(Connection* c, const char* data, std::size_t size) {
    const HubOptions& options = hub.options;
    std::size_t pos = 0;
    while (!c->closing && !c->moveTo) {
        if (c->parse == Parse::hunting) {
            std::size_t start = findIn(data, size, pos, startMarker);
            std::size_t sub = c->channel ? std::string_view::npos : findIn(data, size, pos, subscribeMarker);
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
            std::string name(data + nameFrom, end - nameFrom);
            pos = end + endSubscribeMarker.size();
            c->unframed = 0;
            c->parse = Parse::hunting;
            Loop& home = hub.loopOf(name);
            if (&home == this) subscribe(c, name);
            else c->moveTo = std::move(name);
            continue;
        }
        // Parse::frame
        std::size_t end = findIn(data, size, c->scanFrom, endMarker);
        if (end == std::string_view::npos) {
            c->scanFrom = std::max(pos + startMarker.size(), size - std::min(size, endMarker.size() - 1));
            break;
        }
        std::size_t frameEnd = end + endMarker.size();
        if (c->unframed + (frameEnd - pos) > options.maxUnframedBytes) {
            // Too long however it was cut into reads (with the text discarded in front of it, as
            // while it was still arriving).
            markClosing(c, "input limit", true);
            break;
        }
        if (c->channel) relay(c, data + pos, frameEnd - pos);  // before the subscription: dropped
        pos = frameEnd;
        c->unframed = 0;
        c->parse = Parse::hunting;
    }
    if (!c->closing && !c->moveTo && c->unframed + (size - pos) > options.maxUnframedBytes)
        markClosing(c, "input limit", true);
    return pos;
}

void Loop::readFrom(Connection* c) {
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
    std::size_t used;
    if (c->in.empty()) {
        // The usual case: whole frames straight from the read buffer, only a tail is kept.
        used = parse(c, scratch.get(), size);
        c->in.assign(scratch.get() + used, size - used);
    } else {
        c->in.append(scratch.get(), size);
        used = parse(c, c->in.data(), c->in.size());
        c->in.erase(0, used);
    }
    // The kept input now starts `used` bytes later: the resumed search moves with it.
    c->scanFrom = c->parse == Parse::hunting ? 0 : c->scanFrom - used;
    if (c->in.empty() && c->in.capacity() > keptCapacity) c->in.shrink_to_fit();
    if (c->moveTo && !c->closing) {
        std::string channel = std::move(*c->moveTo);
        c->moveTo.reset();
        Loop& home = hub.loopOf(channel);
        forget(c);
        {
            // From here on the other loop owns the client.
            std::lock_guard lock(home.arrivalsMutex);
            home.arrivals.emplace_back(c, std::move(channel));
        }
        home.wake();
    }
}

void Loop::flush(Connection* c) {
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
        if (c->out.capacity() > keptCapacity) {
            freedBytes += c->out.capacity();
            std::string().swap(c->out);
        }
    } else if (c->outStart > c->out.size() / 2) {
        c->out.erase(0, c->outStart);
        c->outStart = 0;
    }
    recount(c);
    if (c->pending() > hub.options.maxOutputBytes) {
        markClosing(c, "output limit", true);
        return;
    }
    bool wantWrite = c->pending() > 0;
    if (wantWrite != c->writeArmed) {
        epoll_event event{};
        event.events = EPOLLIN | EPOLLRDHUP | (wantWrite ? EPOLLOUT : 0u);
        event.data.ptr = c;
        epoll_ctl(epollFd, EPOLL_CTL_MOD, c->fd, &event);
        setBacklogged(c, wantWrite);
    }
}

/// Takes the client out of this loop (its epoll, its channel and its list); it stays open.
void Loop::forget(Connection* c) {
    unsubscribe(c);
    stopWaiting(c);
    setBacklogged(c, false);
    epoll_ctl(epollFd, EPOLL_CTL_DEL, c->fd, nullptr);
    all[c->indexInAll] = all.back();
    all[c->indexInAll]->indexInAll = c->indexInAll;
    all.pop_back();
}

void Loop::closeNow(Connection* c) {
    dropOutput(c);
    forget(c);
    ::close(c->fd);
    hub.release(c->address);
    std::size_t now = hub.counters.connections.fetch_sub(1) - 1;
    if (hub.summing())
        hub.count(&HubServer::Impl::disconnects, c->closeReason);
    else
        hub.log("hub: disconnect #" + std::to_string(c->id) + " " + c->peer + " (" + c->closeReason + "; " +
                std::to_string(c->frames) + " frames sent; " + std::to_string(now) + " connections, " +
                std::to_string(hub.counters.channels.load()) + " channels)");
    freedBytes += c->in.capacity();
    delete c;
}

void Loop::run() {
    std::vector<epoll_event> events(maxEvents);
    dirty.reserve(1024);
    while (!hub.stopRequested.load()) {
        int count = epoll_wait(epollFd, events.data(), maxEvents, waitMs());
        if (count < 0) {
            if (errno == EINTR) continue;
            hub.log("hub: epoll failed: " + std::string(std::strerror(errno)));
            break;
        }
        for (int i = 0; i < count; ++i) {
            void* tag = events[i].data.ptr;
            if (tag == nullptr) {
                acceptClients();
                continue;
            }
            if (tag == &wakeFd) {
                std::uint64_t value;
                ssize_t ignored = read(wakeFd, &value, sizeof value);
                (void)ignored;
                takeArrivals();
                continue;
            }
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
        keepWithinBudget();  // the writes may have filled kernel buffers, which count too
        Clock::time_point now = Clock::now();
        closeLateSubscribers(now);
        for (Connection* c : closing) closeNow(c);
        closing.clear();
        syncPending();
        trimIfFreed(now);
        hub.summarize(now);
        hub.counters.framesIn.fetch_add(framesIn, std::memory_order_relaxed);
        framesIn = 0;
    }
}

}  // namespace

HubServer::HubServer(HubOptions options) : impl_(std::make_unique<Impl>()) {
    // Output buffers of slow subscribers grow to megabytes. Mapped on their own, they go back to
    // the system the moment they are freed; glibc would otherwise raise its threshold after the
    // first such free and keep later ones in its heap until a trim.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    impl_->options = std::move(options);
    impl_->open();
}

HubServer::~HubServer() = default;

bool HubServer::ok() const { return impl_->error.empty(); }
const std::string& HubServer::error() const { return impl_->error; }
int HubServer::boundPort() const { return impl_->port; }
bool HubServer::run() { return impl_->run(); }
void HubServer::stop() { impl_->stop(); }
const HubCounters& HubServer::counters() const { return impl_->counters; }

}  // namespace hub
