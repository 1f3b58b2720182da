// Unfriendly crowds against the hub (in a child process of its own), run by hand:
//
//   hub_hostile idle [COUNT=10050] [DEADLINE_MS=10000]
//       COUNT connections that never subscribe (spread over 127.0.0.2 ... so that the per-address
//       cap leaves them in); a newcomer is tried at once and again after the deadline.
//   hub_hostile hoard [SUBSCRIBERS=1000] [BUDGET_MIB=256] [SECONDS=20] [RATE_MIB_S=50] [SEND_BUFFER_KIB]
//       SUBSCRIBERS that never read, one subscriber that reads all the time and one publisher
//       sending 1 KB frames at RATE_MIB_S (0: as fast as it can), all on one channel; every second a row of the machine's TCP memory
//       (/proc/net/sockstat), its orphaned sockets, the hub's resident size and what the reader
//       got; then the reader's longest wait, the publisher's slowest send, the hub's peak size
//       over the size before against the budget, and its size after they all closed against
//       twice the size before. SEND_BUFFER_KIB sets the hub's send buffer per client (0: the
//       kernel's own sizing).
//
// Loopback only; every loop is bounded by a deadline.
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/hub/hub_child.h"
#include "bench/loopback.h"
#include "server/hub/hub_server.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using bench::residentKb;
using bench::sendAll;
using bench::ServerProcess;

void raiseDescriptorLimit() {
    rlimit l{};
    getrlimit(RLIMIT_NOFILE, &l);
    l.rlim_cur = l.rlim_max;
    setrlimit(RLIMIT_NOFILE, &l);
}

/// The hub's log goes to stderr, indented under the benchmark's own lines.
ServerProcess startHub(hub::HubOptions options) {
    options.log = [](const std::string& line) { std::fprintf(stderr, "  [%s]\n", line.c_str()); };
    return bench::startHub(options);
}

// True when the connection is closed by the peer within `limit` (what it sent is skipped).
bool closedWithin(int fd, std::chrono::milliseconds limit) {
    auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10) <= 0) continue;
        char chunk[4096];
        if (::recv(fd, chunk, sizeof chunk, 0) <= 0) return true;
    }
    return false;
}

const std::string frameText = "__JSON__START__{\"action\":\"IamAlive\",\"id\":\"newcomer\"}__JSON__END__";

// A newcomer subscribes and publishes; true when its echo comes back within a second.
bool newcomerServed(int port) {
    int fd = bench::connectTo(port, 240, 0, false);
    if (fd < 0) return false;
    bool ok = sendAll(fd, "__SUBSCRIBE__c__ENDSUBSCRIBE__" + frameText);
    std::string got;
    auto deadline = Clock::now() + 1s;
    while (ok && got.size() < frameText.size() && Clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10) <= 0) continue;
        char chunk[4096];
        ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        got.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return got == frameText;
}

int idle(int count, int deadlineMs) {
    hub::HubOptions options;
    options.subscribeDeadline = std::chrono::milliseconds(deadlineMs);
    ServerProcess hubProcess = startHub(options);
    if (!hubProcess.port) return 1;
    std::vector<int> fds;
    auto t0 = Clock::now();
    for (int i = 0; i < count; ++i)
        if (int fd = bench::connectTo(hubProcess.port, i / 900, 0, false); fd >= 0) fds.push_back(fd);
    std::printf("%zu of %d connected in %.1f s, none subscribing\n", fds.size(), count,
                std::chrono::duration<double>(Clock::now() - t0).count());
    std::this_thread::sleep_for(200ms);
    std::printf("a newcomer at once: %s\n", newcomerServed(hubProcess.port) ? "served" : "refused");
    // Every held connection must be closed by the hub; the last close is timed.
    std::size_t closed = 0;
    auto wait = std::chrono::milliseconds(deadlineMs + 5000);
    for (int fd : fds) closed += closedWithin(fd, std::max(1ms, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                                    t0 + wait - Clock::now())));
    std::printf("%zu of %zu closed by the hub, the last %.1f s after the first connect (deadline %.1f s)\n", closed,
                fds.size(), std::chrono::duration<double>(Clock::now() - t0).count(), deadlineMs / 1000.0);
    std::printf("a newcomer after the deadline: %s\n", newcomerServed(hubProcess.port) ? "served" : "refused");
    for (int fd : fds) ::close(fd);
    hubProcess.stop();
    return 0;
}

/// The machine's TCP memory (pages of /proc/net/sockstat, as MiB) and its orphaned sockets.
struct TcpMemory {
    double mib = -1;
    long orphans = -1;
};
TcpMemory tcpMemory() {
    std::ifstream sockstat("/proc/net/sockstat");
    std::string line;
    TcpMemory m;
    while (std::getline(sockstat, line)) {
        if (line.rfind("TCP:", 0) != 0) continue;
        std::istringstream fields(line.substr(4));
        std::string key;
        long value = 0;
        while (fields >> key >> value) {
            if (key == "mem") m.mib = static_cast<double>(value) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20);
            if (key == "orphan") m.orphans = value;
        }
    }
    return m;
}

// Microseconds of the steady clock, as the frames carry them (16 digits).
long long nowMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

int hoard(int subscribers, long budgetMib, double seconds, double rateMib, long sendBufferKib) {
    hub::HubOptions options;
    options.maxTotalOutputBytes = static_cast<std::size_t>(budgetMib) << 20;
    if (sendBufferKib >= 0) options.sendBufferBytes = static_cast<std::size_t>(sendBufferKib) << 10;
    options.logInterval = 5000ms;
    ServerProcess hubProcess = startHub(options);
    if (!hubProcess.port) return 1;
    std::this_thread::sleep_for(200ms);
    const long before = residentKb(hubProcess.pid);
    const TcpMemory idle = tcpMemory();
    std::vector<int> hoarders;
    for (int i = 0; i < subscribers; ++i) {
        int fd = bench::connectTo(hubProcess.port, i / 900, 4096, false);
        if (fd >= 0 && sendAll(fd, "__SUBSCRIBE__h__ENDSUBSCRIBE__")) hoarders.push_back(fd);
    }
    // A player beside them on the same channel, reading all the time. Each frame carries the time
    // it was sent: the reader's lag is how long the newest frame it got had been under way.
    std::atomic<bool> stop{false};
    std::atomic<long long> readerBytes{0};
    double worstLag = 0, worstLagAt = 0;
    std::atomic<long long> newestStamp{0};
    std::string readerEnd = "served to the end";
    const std::string stampKey = "{\"t\":";
    std::thread reader([&] {
        int fd = bench::connectTo(hubProcess.port, 238, 0, false);
        if (fd < 0 || !sendAll(fd, "__SUBSCRIBE__h__ENDSUBSCRIBE__")) return;
        std::string chunk(1 << 20, '\0');
        const auto start = Clock::now();
        while (!stop.load()) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0) continue;
            ssize_t n = ::recv(fd, chunk.data(), chunk.size(), 0);
            if (n <= 0) {
                char at[96];
                std::snprintf(at, sizeof at, "%s by the hub %.1f s into the run", n == 0 ? "closed" : "reset",
                              std::chrono::duration<double>(Clock::now() - start).count());
                readerEnd = at;
                break;
            }
            readerBytes.fetch_add(n);
            const std::string_view got(chunk.data(), static_cast<std::size_t>(n));
            const auto at = got.rfind(stampKey);
            if (at != std::string_view::npos && at + stampKey.size() + 16 <= got.size()) {
                const long long sent = std::atoll(std::string(got.substr(at + stampKey.size(), 16)).c_str());
                const double lag = (nowMicros() - sent) / 1e6;
                if (lag > worstLag) {
                    worstLag = lag;
                    worstLagAt = std::chrono::duration<double>(Clock::now() - start).count();
                }
                newestStamp.store(sent);
            }
        }
        ::close(fd);
    });
    int publisher = bench::connectTo(hubProcess.port, 239, 0, false);
    sendAll(publisher, "__SUBSCRIBE__h__ENDSUBSCRIBE__");
    std::this_thread::sleep_for(300ms);
    const std::string pad(1000 - 60, 'p');
    auto burstAt = [&](long long micros) {
        char stamp[24];
        std::snprintf(stamp, sizeof stamp, "%016lld", micros);
        const std::string frame = "__JSON__START__" + stampKey + stamp + ",\"pad\":\"" + pad + "\"}__JSON__END__";
        std::string burst;
        for (int i = 0; i < 64; ++i) burst += frame;
        return burst;
    };
    const std::size_t burstBytes = burstAt(0).size();
    long peak = before;
    double tcpPeak = idle.mib, slowestBurst = 0;
    std::size_t sentBursts = 0;
    int failedSends = 0;
    std::string publisherEnd = "served to the end";
    std::printf("%zu subscribers never reading, one reading, one publisher of 1 KB frames at %s; budget %ld MiB, "
                "send buffer %s\n", hoarders.size(),
                rateMib > 0 ? (std::to_string(static_cast<int>(rateMib)) + " MiB/s").c_str() : "full speed", budgetMib,
                sendBufferKib < 0 ? "the hub's default" : (std::to_string(sendBufferKib) + " KiB").c_str());
    std::printf("%6s %14s %10s %12s %16s\n", "s", "TCP memory MiB", "orphans", "hub MiB", "reader MiB/s");
    const auto t0 = Clock::now();
    auto end = t0 + std::chrono::duration<double>(seconds);
    auto nextSample = t0, nextRow = t0 + 1s;
    long long rowBytes = 0;
    char sink[65536];
    while (Clock::now() < end) {
        auto b0 = Clock::now();
        const bool sent = sendAll(publisher, burstAt(nowMicros()));  // 5 s at most
        const double took = std::chrono::duration<double>(Clock::now() - b0).count();
        slowestBurst = std::max(slowestBurst, took);
        if (!sent && took < 4.9) {
            char at[64];
            std::snprintf(at, sizeof at, "cut %.1f s into the run", std::chrono::duration<double>(Clock::now() - t0).count());
            publisherEnd = at;
            break;
        }
        if (sent) ++sentBursts;
        else ++failedSends;
        // The publisher reads its own echo, as a game does.
        while (::recv(publisher, sink, sizeof sink, MSG_DONTWAIT) > 0) {
        }
        if (rateMib > 0)
            std::this_thread::sleep_until(t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                                                   static_cast<double>(sentBursts * burstBytes) / (rateMib * 1048576))));
        auto now = Clock::now();
        if (now >= nextSample) {
            peak = std::max(peak, residentKb(hubProcess.pid));
            tcpPeak = std::max(tcpPeak, tcpMemory().mib);
            nextSample = now + 20ms;
        }
        if (now >= nextRow) {
            const TcpMemory m = tcpMemory();
            const long long bytes = readerBytes.load();
            std::printf("%6.1f %14.1f %10ld %12.1f %16.1f\n", std::chrono::duration<double>(now - t0).count(), m.mib,
                        m.orphans, residentKb(hubProcess.pid) / 1024.0, (bytes - rowBytes) / 1048576.0);
            rowBytes = bytes;
            nextRow = now + 1s;
        }
    }
    const long long lastSent = nowMicros();
    std::this_thread::sleep_for(200ms);  // what is under way arrives
    stop.store(true);
    reader.join();
    std::printf("publisher: %.1f MiB in %.0f s, %s (the hub's log counts the cuts); slowest 64-frame send %.2f s, "
                "%d sends not taken within 5 s\n", static_cast<double>(sentBursts * burstBytes) / 1048576.0, seconds,
                publisherEnd.c_str(), slowestBurst, failedSends);
    // A reader that got nothing more is as far behind as the last frame sent.
    if (const double lag = (lastSent - newestStamp.load()) / 1e6; lag > worstLag) {
        worstLag = lag;
        worstLagAt = -1;
    }
    std::printf("reader beside them: %.1f MiB received, %s; its longest lag behind the publisher %.2f s (%s)\n",
                readerBytes.load() / 1048576.0, readerEnd.c_str(), worstLag,
                worstLagAt < 0 ? "at the end" : ("at " + std::to_string(worstLagAt).substr(0, 4) + " s").c_str());
    std::printf("TCP memory of the machine: %.1f MiB before, peak %.1f MiB\n", idle.mib, tcpPeak);
    std::printf("hub resident: %.1f MiB before, peak %.1f MiB (+%.1f MiB) against a budget of %ld MiB (+20 %%: %.1f)\n",
                before / 1024.0, peak / 1024.0, (peak - before) / 1024.0, budgetMib, budgetMib * 1.2);
    for (int fd : hoarders) ::close(fd);
    ::close(publisher);
    std::this_thread::sleep_for(2500ms);
    const long after = residentKb(hubProcess.pid);
    std::printf("after they all closed: %.1f MiB (%.2f x the size before; within 2 x: %s); TCP memory %.1f MiB\n",
                after / 1024.0, static_cast<double>(after) / static_cast<double>(before),
                after <= 2 * before ? "yes" : "NO", tcpMemory().mib);
    hubProcess.stop();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    setvbuf(stdout, nullptr, _IOLBF, 0);
    raiseDescriptorLimit();
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "idle") return idle(argc > 2 ? std::atoi(argv[2]) : 10050, argc > 3 ? std::atoi(argv[3]) : 10000);
    if (mode == "hoard")
        return hoard(argc > 2 ? std::atoi(argv[2]) : 1000, argc > 3 ? std::atol(argv[3]) : 256,
                     argc > 4 ? std::atof(argv[4]) : 20, argc > 5 ? std::atof(argv[5]) : 50,
                     argc > 6 ? std::atol(argv[6]) : -1);
    std::fprintf(stderr, "usage: hub_hostile idle [COUNT] [DEADLINE_MS] | hoard [SUBSCRIBERS] [BUDGET_MIB] [SECONDS] "
                         "[RATE_MIB_S] [SEND_BUFFER_KIB]\n");
    return 2;
}
