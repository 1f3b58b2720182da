// Unfriendly loads against an HTTP server on loopback, for bench/web/run.sh.
//
//   web_hostile hold PORT PATH [IDLE HALF DRIP PROBES]
//       holds IDLE connections that send nothing, HALF that sent half a header, DRIP that add one
//       header byte every 4 s (spread over 127.0.0.2 ... so that per-address caps leave them in),
//       then times PROBES fresh requests for PATH, one at a time; prints p50, p99 and the worst.
//   web_hostile results PORT QUERY SECONDS CONNECTIONS [KILLPID]
//       sends QUERY (a result request) on CONNECTIONS kept-alive connections for SECONDS and counts
//       the replies whose result is 200; with KILLPID, sends SIGKILL to it at the end instead of
//       stopping politely. Prints the acknowledged count and the rate.
//
// Every loop is bounded by its deadline; loopback only.
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench/loopback.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using bench::sendAll;

// Reads one reply with a Content-Length body; returns its body, or "" when none came in time.
bool readReply(int fd, std::string& buffer, std::string& body, Clock::time_point deadline) {
    for (;;) {
        auto end = buffer.find("\r\n\r\n");
        if (end != std::string::npos) {
            std::size_t length = 0;
            auto cl = buffer.find("Content-Length: ");
            if (cl != std::string::npos && cl < end) length = std::strtoull(buffer.c_str() + cl + 16, nullptr, 10);
            if (buffer.size() >= end + 4 + length) {
                body = buffer.substr(end + 4, length);
                buffer.erase(0, end + 4 + length);
                return true;
            }
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) return false;
        char chunk[65536];
        ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        buffer.append(chunk, static_cast<std::size_t>(n));
    }
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

int hold(int port, const std::string& path, int idle, int half, int drip, int probes) {
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: x\r\n\r\n";
    std::vector<int> held, dripping;
    int refused = 0;
    auto open = [&](int i) {
        int fd = bench::connectTo(port, i / 200);
        if (fd < 0) ++refused;
        return fd;
    };
    int index = 0;
    for (int i = 0; i < idle; ++i, ++index)
        if (int fd = open(index); fd >= 0) held.push_back(fd);
    for (int i = 0; i < half; ++i, ++index)
        if (int fd = open(index); fd >= 0) {
            sendAll(fd, "GET " + path + " HTTP/1.1\r\nHost: x\r\nX-Half: ");
            held.push_back(fd);
        }
    for (int i = 0; i < drip; ++i, ++index)
        if (int fd = open(index); fd >= 0) {
            sendAll(fd, "GET " + path + " HTTP/1.1\r\n");
            dripping.push_back(fd);
        }
    std::this_thread::sleep_for(200ms);
    std::vector<double> ms;
    int unanswered = 0;
    auto nextDrip = Clock::now();
    for (int i = 0; i < probes; ++i) {
        if (Clock::now() >= nextDrip) {
            for (int fd : dripping) sendAll(fd, "X");
            nextDrip = Clock::now() + 4s;
        }
        auto t0 = Clock::now();
        int fd = bench::connectTo(port, 250);
        std::string buffer, body;
        bool ok = fd >= 0 && sendAll(fd, request) && readReply(fd, buffer, body, t0 + 10s);
        if (fd >= 0) ::close(fd);
        if (!ok) ++unanswered;
        else ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        std::this_thread::sleep_for(20ms);
    }
    std::printf("held %zu idle/half-sent and %zu dripping (%d not connected); fresh request: p50 %.2f ms, "
                "p99 %.2f ms, worst %.2f ms, %d of %d unanswered\n",
                held.size(), dripping.size(), refused, percentile(ms, 0.5), percentile(ms, 0.99),
                ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()), unanswered, probes);
    for (int fd : held) ::close(fd);
    for (int fd : dripping) ::close(fd);
    return 0;
}

int results(int port, const std::string& query, double seconds, int connections, pid_t killPid) {
    std::atomic<long> acknowledged{0}, sent{0};
    std::atomic<bool> stop{false};
    const std::string request = "GET " + query + " HTTP/1.1\r\nHost: x\r\n\r\n";
    std::vector<std::thread> threads;
    for (int t = 0; t < connections; ++t) {
        threads.emplace_back([&, t] {
            int fd = bench::connectTo(port, t % 20);
            if (fd < 0) return;
            std::string buffer, body;
            while (!stop.load()) {
                if (!sendAll(fd, request)) break;
                sent.fetch_add(1);
                if (!readReply(fd, buffer, body, Clock::now() + 10s)) break;
                if (body.find("\"result\":200") != std::string::npos) acknowledged.fetch_add(1);
            }
            ::close(fd);
        });
    }
    auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    if (killPid > 0) kill(killPid, SIGKILL);
    stop.store(true);
    double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
    for (auto& t : threads) t.join();
    std::printf("acknowledged %ld of %ld sent in %.1f s: %.0f a second\n", acknowledged.load(), sent.load(), elapsed,
                static_cast<double>(acknowledged.load()) / elapsed);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    if (argc >= 4 && std::strcmp(argv[1], "hold") == 0) {
        return hold(std::atoi(argv[2]), argv[3], argc > 4 ? std::atoi(argv[4]) : 1000,
                    argc > 5 ? std::atoi(argv[5]) : 200, argc > 6 ? std::atoi(argv[6]) : 20,
                    argc > 7 ? std::atoi(argv[7]) : 100);
    }
    if (argc >= 6 && std::strcmp(argv[1], "results") == 0) {
        return results(std::atoi(argv[2]), argv[3], std::atof(argv[4]), std::atoi(argv[5]),
                       argc > 6 ? static_cast<pid_t>(std::atoi(argv[6])) : 0);
    }
    std::fprintf(stderr, "usage: web_hostile hold PORT PATH [IDLE HALF DRIP PROBES] | "
                         "results PORT QUERY SECONDS CONNECTIONS [KILLPID]\n");
    return 2;
}
