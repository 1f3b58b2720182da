#pragma once
// The hub under test in a forked child of the benchmark, on a free port, and what is read of it
// from outside: its resident size and CPU time.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include "server/hub/hub_server.h"

namespace bench {

struct ServerProcess {
    pid_t pid = -1;
    int port = 0;  // 0: did not start

    /// SIGTERM, then SIGKILL when it has not gone within 5 s.
    void stop() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        for (int i = 0; i < 500; ++i) {
            if (waitpid(pid, nullptr, WNOHANG) == pid) {
                pid = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
};

inline hub::HubServer*& childHub() {
    static hub::HubServer* server = nullptr;
    return server;
}

/// Forks a hub with these options (its port is chosen by the system); SIGTERM stops it cleanly.
inline ServerProcess startHub(hub::HubOptions options) {
    int ready[2];
    if (pipe(ready) != 0) return {};
    ServerProcess p;
    p.pid = fork();
    if (p.pid == 0) {
        ::close(ready[0]);
        options.port = 0;
        hub::HubServer server(options);
        childHub() = &server;
        signal(SIGTERM, [](int) {
            if (childHub()) childHub()->stop();
        });
        int port = server.ok() ? server.boundPort() : 0;
        if (write(ready[1], &port, sizeof port) != sizeof port) _exit(1);
        ::close(ready[1]);
        server.run();
        _exit(0);
    }
    ::close(ready[1]);
    if (read(ready[0], &p.port, sizeof p.port) != sizeof p.port) p.port = 0;
    ::close(ready[0]);
    return p;
}

/// The process's resident size in kB, or -1.
inline long residentKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

/// CPU seconds (user and system) the process has used so far, or -1.
inline double cpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    auto close = all.rfind(')');  // the command name may hold blanks
    if (close == std::string::npos) return -1;
    std::istringstream fields(all.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i == 14 || i == 15) ticks += std::strtod(field.c_str(), nullptr);
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace bench
