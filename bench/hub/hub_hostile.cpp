// Unfriendly crowds against the hub (in a child process of its own), run by hand:
//
//   hub_hostile idle [COUNT=10050] [DEADLINE_MS=10000]
//       COUNT connections that never subscribe (spread over 127.0.0.2 ... so that the per-address
//       cap leaves them in); a newcomer is tried at once and again after the deadline.
//   hub_hostile hoard [SUBSCRIBERS=1000] [BUDGET_MIB=256] [SECONDS=20]
//       SUBSCRIBERS that never read and one publisher sending 1 KB frames; the hub's resident size
//       is sampled: its peak over the size before, against the budget, and its size after they
//       all closed, against twice the size before.
//
// Loopback only; every loop is bounded by a deadline.
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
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

int hoard(int subscribers, long budgetMib, double seconds) {
    hub::HubOptions options;
    options.maxTotalOutputBytes = static_cast<std::size_t>(budgetMib) << 20;
    options.logInterval = 5000ms;
    ServerProcess hubProcess = startHub(options);
    if (!hubProcess.port) return 1;
    std::this_thread::sleep_for(200ms);
    const long before = residentKb(hubProcess.pid);
    std::vector<int> hoarders;
    for (int i = 0; i < subscribers; ++i) {
        int fd = bench::connectTo(hubProcess.port, i / 900, 4096, false);
        if (fd >= 0 && sendAll(fd, "__SUBSCRIBE__h__ENDSUBSCRIBE__")) hoarders.push_back(fd);
    }
    int publisher = bench::connectTo(hubProcess.port, 239, 0, false);
    sendAll(publisher, "__SUBSCRIBE__h__ENDSUBSCRIBE__");
    std::this_thread::sleep_for(300ms);
    const std::string frame = "__JSON__START__{\"pad\":\"" + std::string(1000, 'p') + "\"}__JSON__END__";
    std::string burst;
    for (int i = 0; i < 64; ++i) burst += frame;
    long peak = before;
    std::size_t sentFrames = 0;
    auto end = Clock::now() + std::chrono::duration<double>(seconds);
    auto nextSample = Clock::now();
    char sink[65536];
    while (Clock::now() < end) {
        if (!sendAll(publisher, burst)) break;
        sentFrames += 64;
        // The publisher reads its own echo, as a game does.
        while (::recv(publisher, sink, sizeof sink, MSG_DONTWAIT) > 0) {
        }
        if (Clock::now() >= nextSample) {
            peak = std::max(peak, residentKb(hubProcess.pid));
            nextSample = Clock::now() + 20ms;
        }
    }
    std::printf("%zu subscribers never reading, %zu frames of 1 KB published in %.0f s (the hub's log counts "
                "the cuts)\n", hoarders.size(), sentFrames, seconds);
    std::printf("hub resident: %.1f MiB before, peak %.1f MiB (+%.1f MiB) against a budget of %ld MiB (+20 %%: %.1f)\n",
                before / 1024.0, peak / 1024.0, (peak - before) / 1024.0, budgetMib, budgetMib * 1.2);
    for (int fd : hoarders) ::close(fd);
    ::close(publisher);
    std::this_thread::sleep_for(2500ms);
    const long after = residentKb(hubProcess.pid);
    std::printf("after they all closed: %.1f MiB (%.2f x the size before; within 2 x: %s)\n", after / 1024.0,
                static_cast<double>(after) / static_cast<double>(before), after <= 2 * before ? "yes" : "NO");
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
                     argc > 4 ? std::atof(argv[4]) : 20);
    std::fprintf(stderr, "usage: hub_hostile idle [COUNT] [DEADLINE_MS] | hoard [SUBSCRIBERS] [BUDGET_MIB] [SECONDS]\n");
    return 2;
}
