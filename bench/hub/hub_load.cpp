// Load generator for the hub: N channels x M subscribers, each subscriber publishing game-like
// JSON messages (~150 bytes) on its channel. Measures delivered messages per second, end-to-end
// latency (p50, p99), loss and order per sender, and the server's resident memory. When
// redis-server is installed it runs the same workload against a Redis it starts itself (PUBLISH /
// SUBSCRIBE, one extra connection per player for publishing) and prints our figure over Redis's.
//
//   hub_load                    fixed load (1000 x 4 at 60 Hz, 10 s) and saturation (500 x 4), both servers
//   hub_load --soak             1000 matches x 4 players x 60 Hz for 60 s on the hub only
//   hub_load --mode fixed|saturate --channels N --subscribers M --rate R --seconds S --window W
//            --loops L (the hub's event loops) --threads T (generator threads) --no-redis
//            --idle K (K more clients, each subscribed to a channel of its own and silent: what
//            connections with nothing to do cost the loop)
//   hub_load --replay FILE      fixed load with the game's own messages, recorded from a real match
//                               (lines "MS SLOT JSON", see tests/multiclient): each player cycles
//                               through the messages of its recorded player at the recording's mean
//                               rate; 1000 x 4 on the hub and on Redis unless told otherwise
//
// Loopback only. Every loop is bounded by a deadline.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <spawn.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/hub/hub_child.h"
#include "bench/loopback.h"
#include "server/hub/hub_server.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using bench::connectTo;
using bench::cpuSeconds;
using bench::residentKb;
using bench::sendAll;
using bench::ServerProcess;

std::uint64_t nowNs() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count());
}

enum class Server { hub, redis };
const char* serverName(Server s) { return s == Server::hub ? "hub" : "redis"; }

struct Config {
    std::string mode = "all";  // all, fixed, saturate
    int channels = 1000;
    int subscribers = 4;
    double rate = 60;          // messages a second per player (fixed load)
    double seconds = 10;
    int window = 32;           // messages in flight per player (saturation)
    int threads = 0;           // 0: half the cores
    int loops = 1;             // the hub's event loops
    int idle = 0;              // subscribed clients that never send
    bool soak = false;
    bool redis = true;
    std::string replay;        // a recorded message mix, or none
};

/// The recorded mix: per recorded player, its messages in order (JSON objects as sent).
std::vector<std::vector<std::string>> replayMix;

// ---------------------------------------------------------------------------------------------
// Servers under test, each in its own process.

/// The hub in a forked child on a free port.
ServerProcess startHub(int loops) {
    hub::HubOptions options;
    options.maxConnections = 100000;
    options.maxPerAddress = 100000;  // every generated player comes from loopback
    options.loops = static_cast<std::size_t>(loops);
    options.log = [](const std::string&) {};
    return bench::startHub(options);
}

int freePort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

/// A Redis of our own on a free loopback port, nothing saved to disk.
ServerProcess startRedis() {
    ServerProcess p;
    p.port = freePort();
    std::string port = std::to_string(p.port);
    std::vector<std::string> args = {"redis-server", "--port", port, "--bind", "127.0.0.1",
                                     "--save", "", "--appendonly", "no", "--maxclients", "100000",
                                     "--client-output-buffer-limit", "pubsub 0 0 0", "--loglevel",
                                     "warning", "--logfile", "/dev/null", "--dir", "/tmp"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&p.pid, "redis-server", nullptr, nullptr, argv.data(), environ) != 0) return {};
    for (int i = 0; i < 500; ++i) {
        int fd = connectTo(p.port);
        if (fd >= 0) {
            ::close(fd);
            return p;
        }
        std::this_thread::sleep_for(10ms);
    }
    p.stop();
    return {};
}

// ---------------------------------------------------------------------------------------------
// Players.

constexpr std::string_view startMarker = "__JSON__START__";
constexpr std::string_view endMarker = "__JSON__END__";

struct Player {
    int index = 0;        // global: channel * M + slot
    int channel = 0;
    int fd = -1;          // receives (and, on the hub, publishes)
    int pubFd = -1;       // Redis: the publishing connection
    std::string channelName;
    std::string in;
    std::uint32_t sent = 0;          // next sequence number
    std::uint32_t echoed = 0;        // own messages received back
    std::vector<std::int64_t> last;  // per sender slot: last sequence received, -1 none
    std::uint64_t gaps = 0;          // sequence numbers skipped or repeated
    std::uint64_t wrongChannel = 0;
};

struct Histogram {
    // 1 us buckets up to 100 ms, then 1 ms buckets up to 10 s.
    static constexpr std::size_t fine = 100000, coarse = 9900;
    std::vector<std::uint64_t> buckets = std::vector<std::uint64_t>(fine + coarse + 1, 0);
    std::uint64_t count = 0;
    void add(std::uint64_t ns) {
        std::uint64_t us = ns / 1000;
        buckets[us < fine ? us : std::min<std::uint64_t>(fine + (us - fine) / 1000, fine + coarse)]++;
        ++count;
    }
    void merge(const Histogram& o) {
        for (std::size_t i = 0; i < buckets.size(); ++i) buckets[i] += o.buckets[i];
        count += o.count;
    }
    double percentileMs(double p) const {
        if (count == 0) return 0;
        std::uint64_t want = static_cast<std::uint64_t>(p * static_cast<double>(count - 1)) + 1, seen = 0;
        for (std::size_t i = 0; i < buckets.size(); ++i)
            if ((seen += buckets[i]) >= want)
                return i < fine ? static_cast<double>(i) / 1000.0 : static_cast<double>(100 + (i - fine));
        return 10000;
    }
};

/// The game-like JSON text of one message; sender, sequence and send time come first.
std::string messageText(const Player& p, std::uint32_t n, std::uint64_t t) {
    if (!replayMix.empty()) {
        // The recorded message with the sender, sequence and send time put in front.
        const auto& own = replayMix[static_cast<std::size_t>(p.index) % replayMix.size()];
        const std::string& recorded = own[n % own.size()];
        char head[96];
        int len = std::snprintf(head, sizeof head, "{\"s\":%d,\"n\":%u,\"t\":%" PRIu64 "%s", p.index, n, t,
                                recorded.size() > 2 ? "," : "");
        return std::string(head, static_cast<std::size_t>(len)) + recorded.substr(1);
    }
    char text[256];
    int len = std::snprintf(text, sizeof text,
                            "{\"s\":%d,\"n\":%u,\"t\":%" PRIu64
                            ",\"action\":\"updatePlayer\",\"posX\":%d.25,\"posY\":384.5,"
                            "\"orientation\":-1,\"seq\":\"walk\",\"frame\":%u,\"id\":"
                            "\"8f14e45fceea167a5a36dedd4bea2543\"}",
                            p.index, n, t, 100 + static_cast<int>(n % 800), n % 8 + 1);
    return std::string(text, static_cast<std::size_t>(len));
}

void appendPublish(std::string& out, Server server, const Player& p, std::uint32_t n, std::uint64_t t) {
    std::string text = messageText(p, n, t);
    if (server == Server::hub) {
        out.append(startMarker).append(text).append(endMarker);
        return;
    }
    out += "*3\r\n$7\r\nPUBLISH\r\n$" + std::to_string(p.channelName.size()) + "\r\n" + p.channelName +
           "\r\n$" + std::to_string(text.size()) + "\r\n" + text + "\r\n";
}


struct Shared {
    Config config;
    Server server;
    int port = 0;
    bool saturate = false;
    std::atomic<bool> sending{false};
    std::atomic<bool> measuring{false};
    std::atomic<bool> done{false};
    Clock::time_point start;
};

struct Worker {
    std::vector<Player> players;
    Histogram latency;
    std::uint64_t delivered = 0;  // while measuring
    std::uint64_t deliveredAll = 0;
    std::uint64_t sentAll = 0;
    std::string error;
};

/// Reads the integer after `key` in a message text, or -1.
std::int64_t field(std::string_view text, std::string_view key) {
    auto at = text.find(key);
    if (at == std::string_view::npos) return -1;
    return std::strtoll(text.data() + at + key.size(), nullptr, 10);
}

void onMessage(Shared& shared, Worker& w, Player& p, std::string_view text) {
    std::uint64_t now = nowNs();
    std::int64_t s = field(text, "{\"s\":"), n = field(text, ",\"n\":"), t = field(text, ",\"t\":");
    if (s < 0 || n < 0 || t < 0) return;
    int m = shared.config.subscribers;
    if (s / m != p.channel) {
        ++p.wrongChannel;
        return;
    }
    std::int64_t& last = p.last[static_cast<std::size_t>(s % m)];
    if (last >= 0 && n != last + 1) ++p.gaps;
    last = n;
    if (s == p.index) ++p.echoed;
    ++w.deliveredAll;
    if (shared.measuring.load(std::memory_order_relaxed)) {
        ++w.delivered;
        w.latency.add(now - static_cast<std::uint64_t>(t));
    }
}

/// Cuts the complete messages out of p.in; returns false on a protocol surprise.
bool parseInput(Shared& shared, Worker& w, Player& p) {
    std::string_view in(p.in);
    std::size_t pos = 0;
    if (shared.server == Server::hub) {
        for (;;) {
            auto start = in.find(startMarker, pos);
            if (start == std::string_view::npos) break;
            auto end = in.find(endMarker, start + startMarker.size());
            if (end == std::string_view::npos) {
                pos = start;
                break;
            }
            onMessage(shared, w, p, in.substr(start + startMarker.size(), end - start - startMarker.size()));
            pos = end + endMarker.size();
        }
    } else {
        // RESP: arrays of bulk strings and integers ("message", channel, payload; or the
        // subscription's confirmation).
        for (;;) {
            std::size_t at = pos;
            if (at >= in.size()) break;
            if (in[at] != '*') return false;
            auto lineEnd = in.find("\r\n", at);
            if (lineEnd == std::string_view::npos) break;
            long count = std::strtol(in.data() + at + 1, nullptr, 10);
            at = lineEnd + 2;
            std::string_view items[3];
            bool complete = true;
            for (long i = 0; i < count && complete; ++i) {
                if (at >= in.size()) {
                    complete = false;
                    break;
                }
                auto e = in.find("\r\n", at);
                if (e == std::string_view::npos) {
                    complete = false;
                    break;
                }
                if (in[at] == ':') {
                    at = e + 2;
                    continue;
                }
                long len = std::strtol(in.data() + at + 1, nullptr, 10);
                if (e + 2 + static_cast<std::size_t>(len) + 2 > in.size()) {
                    complete = false;
                    break;
                }
                if (i < 3) items[i] = in.substr(e + 2, static_cast<std::size_t>(len));
                at = e + 2 + static_cast<std::size_t>(len) + 2;
            }
            if (!complete) break;
            if (items[0] == "message") onMessage(shared, w, p, items[2]);
            pos = at;
        }
    }
    p.in.erase(0, pos);
    return true;
}

void publishSome(Shared& shared, Worker& w, Player& p, int count, std::string& out) {
    out.clear();
    std::uint64_t t = nowNs();
    for (int i = 0; i < count; ++i) appendPublish(out, shared.server, p, p.sent++, t);
    w.sentAll += static_cast<std::uint64_t>(count);
    if (!sendAll(shared.server == Server::hub ? p.fd : p.pubFd, out)) w.error = "send failed";
}

void runWorker(Shared& shared, Worker& w) {
    int ep = epoll_create1(EPOLL_CLOEXEC);
    for (std::size_t i = 0; i < w.players.size(); ++i) {
        epoll_event e{};
        e.events = EPOLLIN;
        e.data.u64 = i * 2;
        epoll_ctl(ep, EPOLL_CTL_ADD, w.players[i].fd, &e);
        if (w.players[i].pubFd >= 0) {
            e.data.u64 = i * 2 + 1;
            epoll_ctl(ep, EPOLL_CTL_ADD, w.players[i].pubFd, &e);
        }
    }
    std::vector<epoll_event> events(1024);
    std::vector<char> chunk(256 * 1024);
    std::string out;
    const Config& c = shared.config;
    // Fixed load: players take turns, evenly spread over one period.
    const double periodNs = 1e9 / c.rate;
    std::size_t cursor = 0;
    std::uint64_t round = 0;
    std::uint64_t base = 0;
    bool started = false;
    const std::size_t n = w.players.size();

    while (!shared.done.load(std::memory_order_relaxed)) {
        bool sending = shared.sending.load(std::memory_order_relaxed);
        if (sending && !started) {
            started = true;
            base = nowNs();
            if (shared.saturate)
                for (auto& p : w.players) publishSome(shared, w, p, c.window, out);
        }
        timespec wait{0, 1000000};
        if (sending && !shared.saturate) {
            std::uint64_t now = nowNs();
            for (std::size_t guard = 0; guard < n * 4; ++guard) {
                double due = static_cast<double>(base) + static_cast<double>(round) * periodNs +
                             periodNs * static_cast<double>(cursor) / static_cast<double>(n);
                if (static_cast<double>(now) < due) {
                    auto left = static_cast<long>(due - static_cast<double>(now));
                    wait = {0, std::min(left, 1000000L)};
                    break;
                }
                publishSome(shared, w, w.players[cursor], 1, out);
                if (++cursor == n) {
                    cursor = 0;
                    ++round;
                }
                wait = {0, 0};
            }
        }
        int got = epoll_pwait2(ep, events.data(), static_cast<int>(events.size()), &wait, nullptr);
        for (int i = 0; i < got; ++i) {
            Player& p = w.players[events[i].data.u64 / 2];
            bool pub = events[i].data.u64 % 2 == 1;
            ssize_t r = recv(pub ? p.pubFd : p.fd, chunk.data(), chunk.size(), MSG_DONTWAIT);
            if (r == 0) {
                w.error = "server closed a connection";
                shared.done = true;
                break;
            }
            if (r < 0 || pub) continue;  // PUBLISH replies are only drained
            p.in.append(chunk.data(), static_cast<std::size_t>(r));
            std::uint32_t before = p.echoed;
            if (!parseInput(shared, w, p)) w.error = "unexpected reply";
            if (shared.saturate && sending && p.echoed != before) {
                int room = c.window - static_cast<int>(p.sent - p.echoed);
                if (room >= c.window / 2) publishSome(shared, w, p, room, out);
            }
        }
    }
    ::close(ep);
}

struct Result {
    double deliveredPerSecond = 0;
    double p50 = 0, p99 = 0, p999 = 0;
    std::uint64_t lost = 0, gaps = 0, wrongChannel = 0, sent = 0, delivered = 0;
    long rssStartKb = 0, rssMinKb = 0, rssMaxKb = 0, rssEndKb = 0;
    double serverCpuShare = 0;   // the server's CPU seconds over the measured seconds
    double perCpuSecond = 0;     // deliveries per CPU second of the server: steadier than the
                                 // rate on a shared machine, where the loop loses its core at times
    std::vector<long> rssSamplesKb;  // one a second while measuring
    std::string error;
};

Result runLoad(const Config& c, Server server, bool saturate, double seconds) {
    Result result;
    ServerProcess proc = server == Server::hub ? startHub(c.loops) : startRedis();
    if (proc.port == 0) {
        result.error = std::string("cannot start ") + serverName(server);
        return result;
    }
    auto shared = std::make_unique<Shared>();
    shared->config = c;
    shared->server = server;
    shared->port = proc.port;
    shared->saturate = saturate;
    int threads = c.threads > 0 ? c.threads : std::max(1u, std::thread::hardware_concurrency() / 2);
    std::vector<Worker> workers(static_cast<std::size_t>(threads));

    // Connect and subscribe every player; a channel's players are spread over the workers.
    int total = c.channels * c.subscribers;
    for (int i = 0; i < total && result.error.empty(); ++i) {
        Player p;
        p.index = i;
        p.channel = i / c.subscribers;
        char name[40];
        std::snprintf(name, sizeof name, "%032x", static_cast<unsigned>(p.channel) * 2654435761u);
        p.channelName = name;
        p.last.assign(static_cast<std::size_t>(c.subscribers), -1);
        p.fd = connectTo(proc.port);
        if (server == Server::redis) p.pubFd = connectTo(proc.port);
        if (p.fd < 0 || (server == Server::redis && p.pubFd < 0)) {
            result.error = "connect failed after " + std::to_string(i) + " players";
            break;
        }
        std::string sub = server == Server::hub
                              ? "__SUBSCRIBE__" + p.channelName + "__ENDSUBSCRIBE__"
                              : "*2\r\n$9\r\nSUBSCRIBE\r\n$" + std::to_string(p.channelName.size()) +
                                    "\r\n" + p.channelName + "\r\n";
        sendAll(p.fd, sub);
        workers[static_cast<std::size_t>(i % threads)].players.push_back(std::move(p));
    }
    std::vector<int> idleFds;
    for (int i = 0; i < c.idle && result.error.empty(); ++i) {
        int fd = connectTo(proc.port);
        if (fd < 0) {
            result.error = "connect failed after " + std::to_string(i) + " idle clients";
            break;
        }
        char name[40];
        std::snprintf(name, sizeof name, "idle%028x", static_cast<unsigned>(i));
        sendAll(fd, server == Server::hub ? std::string("__SUBSCRIBE__") + name + "__ENDSUBSCRIBE__"
                                          : std::string("*2\r\n$9\r\nSUBSCRIBE\r\n$32\r\n") + name + "\r\n");
        idleFds.push_back(fd);
    }
    if (!result.error.empty()) {
        for (int fd : idleFds) ::close(fd);
        proc.stop();
        return result;
    }
    std::vector<std::thread> running;
    for (auto& w : workers) running.emplace_back([&shared, &w] { runWorker(*shared, w); });
    std::this_thread::sleep_for(1000ms);  // subscriptions settle
    result.rssStartKb = residentKb(proc.pid);

    shared->sending = true;
    std::this_thread::sleep_for(1000ms);  // warm-up, not measured
    shared->measuring = true;
    auto measureStart = Clock::now();
    double cpuStart = cpuSeconds(proc.pid);
    result.rssMinKb = result.rssMaxKb = residentKb(proc.pid);
    auto deadline = measureStart + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (Clock::now() < deadline && !shared->done) {
        std::this_thread::sleep_for(std::min<Clock::duration>(1s, deadline - Clock::now()));
        long rss = residentKb(proc.pid);
        result.rssSamplesKb.push_back(rss);
        result.rssMinKb = std::min(result.rssMinKb, rss);
        result.rssMaxKb = std::max(result.rssMaxKb, rss);
    }
    shared->measuring = false;
    double measured = std::chrono::duration<double>(Clock::now() - measureStart).count();
    double cpuUsed = cpuSeconds(proc.pid) - cpuStart;
    shared->sending = false;
    result.rssEndKb = residentKb(proc.pid);
    std::this_thread::sleep_for(1000ms);  // in-flight messages arrive
    shared->done = true;
    for (auto& t : running) t.join();

    Histogram all;
    std::vector<std::uint32_t> sentBy(static_cast<std::size_t>(total), 0);
    for (auto& w : workers)
        for (auto& p : w.players) sentBy[static_cast<std::size_t>(p.index)] = p.sent;
    for (auto& w : workers) {
        all.merge(w.latency);
        result.delivered += w.delivered;
        result.sent += w.sentAll;
        if (!w.error.empty()) result.error = w.error;
        for (auto& p : w.players) {
            result.gaps += p.gaps;
            result.wrongChannel += p.wrongChannel;
            // Loss at the tail: every sender's last message must have reached every subscriber.
            for (int slot = 0; slot < c.subscribers; ++slot) {
                std::uint32_t sent = sentBy[static_cast<std::size_t>(p.channel * c.subscribers + slot)];
                std::int64_t last = p.last[static_cast<std::size_t>(slot)];
                if (last + 1 < static_cast<std::int64_t>(sent)) result.lost += sent - static_cast<std::uint64_t>(last + 1);
            }
            ::close(p.fd);
            if (p.pubFd >= 0) ::close(p.pubFd);
        }
    }
    for (int fd : idleFds) ::close(fd);
    proc.stop();
    result.deliveredPerSecond = static_cast<double>(result.delivered) / measured;
    if (cpuStart >= 0 && cpuUsed > 0) {
        result.serverCpuShare = cpuUsed / measured;
        result.perCpuSecond = static_cast<double>(result.delivered) / cpuUsed;
    }
    result.p50 = all.percentileMs(0.5);
    result.p99 = all.percentileMs(0.99);
    result.p999 = all.percentileMs(0.999);
    return result;
}

void print(const char* what, Server server, const Config& c, const Result& r) {
    std::printf("%-9s %-5s%s %5d x %d: %10.0f delivered/s  p50 %.3f ms  p99 %.3f ms  p99.9 %.3f ms  "
                "lost %" PRIu64 "  out of order %" PRIu64 "  wrong channel %" PRIu64
                "  RSS %ld -> [%ld, %ld] -> %ld kB%s  CPU %.2f, %.0f per CPU-s%s%s\n",
                what, serverName(server), server == Server::hub && c.loops > 1 ? ("/" + std::to_string(c.loops)).c_str() : "", c.channels, c.subscribers, r.deliveredPerSecond, r.p50, r.p99,
                r.p999, r.lost, r.gaps, r.wrongChannel, r.rssStartKb, r.rssMinKb, r.rssMaxKb, r.rssEndKb,
                c.idle > 0 ? ("  + " + std::to_string(c.idle) + " idle").c_str() : "", r.serverCpuShare, r.perCpuSecond, r.error.empty() ? "" : "  ERROR: ", r.error.c_str());
    std::fflush(stdout);
}

/// Reads a recorded mix ("MS SLOT JSON" a line, '#' comments); the mean messages a second per
/// recorded player, or 0 when the file holds nothing usable.
double loadReplay(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    double first = -1, last = 0;
    std::size_t total = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        char* end = nullptr;
        double ms = std::strtod(line.c_str(), &end);
        long slot = std::strtol(end, &end, 10);
        std::string json = end;
        json.erase(0, json.find_first_not_of(' '));
        if (slot < 0 || slot > 64 || json.size() < 2 || json.front() != '{' || json.back() != '}') continue;
        if (replayMix.size() <= static_cast<std::size_t>(slot)) replayMix.resize(static_cast<std::size_t>(slot) + 1);
        replayMix[static_cast<std::size_t>(slot)].push_back(json);
        if (first < 0) first = ms;
        last = ms;
        ++total;
    }
    // A recorded player that sent nothing takes no part.
    std::erase_if(replayMix, [](const auto& v) { return v.empty(); });
    double seconds = (last - first) / 1000.0;
    if (replayMix.empty() || seconds <= 0) return 0;
    return static_cast<double>(total) / seconds / static_cast<double>(replayMix.size());
}

bool haveRedis() {
    pid_t pid;
    char* argv[] = {const_cast<char*>("redis-server"), const_cast<char*>("--version"), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    bool ok = posix_spawnp(&pid, "redis-server", &actions, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return ok && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    Config c;
    bool channelsGiven = false, windowGiven = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string("0"); };
        if (a == "--soak") c.soak = true;
        else if (a == "--no-redis") c.redis = false;
        else if (a == "--mode") c.mode = next();
        else if (a == "--channels") c.channels = std::stoi(next()), channelsGiven = true;
        else if (a == "--subscribers") c.subscribers = std::stoi(next());
        else if (a == "--rate") c.rate = std::stod(next());
        else if (a == "--seconds") c.seconds = std::stod(next());
        else if (a == "--window") c.window = std::stoi(next()), windowGiven = true;
        else if (a == "--threads") c.threads = std::stoi(next());
        else if (a == "--loops") c.loops = std::stoi(next());
        else if (a == "--replay") c.replay = next();
        else if (a == "--idle") c.idle = std::stoi(next());
        else {
            std::fprintf(stderr, "usage: hub_load [--soak] [--no-redis] [--mode all|fixed|saturate] "
                                 "[--channels N] [--subscribers M] [--rate R] [--seconds S] [--window W] "
                                 "[--threads T] [--loops L] [--idle K] [--replay FILE]\n");
            return 2;
        }
    }
    // Clients of both kinds, plus the servers (children inherit the limit).
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
    signal(SIGPIPE, SIG_IGN);
    if (!c.replay.empty()) {
        double rate = loadReplay(c.replay);
        if (rate <= 0) {
            std::fprintf(stderr, "hub_load: no messages to replay in %s\n", c.replay.c_str());
            return 2;
        }
        c.rate = rate;
        std::size_t kinds = 0;
        for (const auto& v : replayMix) kinds += v.size();
        std::printf("replay: %zu recorded players, %zu messages, %.1f messages a second per player\n",
                    replayMix.size(), kinds, rate);
        Result hubResult = runLoad(c, Server::hub, false, c.seconds);
        print("replay", Server::hub, c, hubResult);
        bool withRedis = c.redis && haveRedis();
        if (withRedis) print("replay", Server::redis, c, runLoad(c, Server::redis, false, c.seconds));
        else std::printf("redis-server not found: hub only\n");
        return hubResult.error.empty() && hubResult.lost == 0 ? 0 : 1;
    }
    bool redis = c.redis && !c.soak && haveRedis();
    if (c.redis && !c.soak && !redis) std::printf("redis-server not found: hub only\n");

    if (c.soak) {
        c.seconds = 60;
        Result r = runLoad(c, Server::hub, false, c.seconds);
        print("soak", Server::hub, c, r);
        std::printf("server RSS every 10 s (kB):");
        for (std::size_t i = 0; i < r.rssSamplesKb.size(); i += 10) std::printf(" %ld", r.rssSamplesKb[i]);
        std::printf(" ... %ld\n", r.rssEndKb);
        return r.error.empty() && r.lost == 0 && r.gaps == 0 ? 0 : 1;
    }
    if (c.mode == "all" || c.mode == "fixed") {
        Result hubResult = runLoad(c, Server::hub, false, c.seconds);
        print("fixed", Server::hub, c, hubResult);
        if (redis) print("fixed", Server::redis, c, runLoad(c, Server::redis, false, c.seconds));
    }
    if (c.mode == "all" || c.mode == "saturate") {
        // Saturation: the best of a few windows (messages in flight per player) for each server.
        Config s = c;
        if (!channelsGiven) s.channels = 500;
        std::vector<int> windows = windowGiven ? std::vector<int>{c.window} : std::vector<int>{32, 128, 256};
        double best[2] = {0, 0};
        for (int w : windows) {
            s.window = w;
            for (Server server : {Server::hub, Server::redis}) {
                if (server == Server::redis && !redis) continue;
                Result r = runLoad(s, server, true, s.seconds);
                std::string what = "sat w" + std::to_string(w);
                print(what.c_str(), server, s, r);
                double& b = best[server == Server::hub ? 0 : 1];
                if (r.error.empty()) b = std::max(b, r.deliveredPerSecond);
            }
        }
        std::printf("saturation: hub %.0f/s, redis %.0f/s", best[0], best[1]);
        if (best[1] > 0) std::printf(", hub / redis = %.2f", best[0] / best[1]);
        std::printf("\n");
    }
    return 0;
}
