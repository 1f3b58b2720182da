// The kolvane-server program: its options, and a clean stop on SIGTERM.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/hub/hub_fixture.h"

// Starts the built server as a child process and judges it from outside: by its output, its exit
// code and what real sockets receive. Port 0 lets the system pick the port, so a test first waits
// for the listening line, reads the port out of it and then connects clients. ServerProcess owns
// the child and the read end of its output pipe, and a test that stops early leaves neither
// behind.
extern char** environ;

namespace {

using namespace hubtest;

/// kolvane-server started with `args` (through `sh -c "<shellFirst>; exec ..."` when shellFirst is
/// given), its standard output read through a pipe.
class ServerProcess {
public:
    // With `shellFirst`, the server path becomes `$0` of the shell script and the options `$@`, so
    // no option needs quoting. `exec` keeps the process id, so a signal sent to `pid()` reaches
    // the server and not a shell around it.
    explicit ServerProcess(std::vector<std::string> args, const std::string& shellFirst = "") {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The copies made at 1 and 2 lose the close-on-exec flag of the pipe; the original ends
        // keep it and do not leak into the server. Error messages land in the same text.
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, out[1], 2);
        args.insert(args.begin(), KOLVANE_SERVER_PATH);
        std::string program = KOLVANE_SERVER_PATH;
        if (!shellFirst.empty()) {
            args.insert(args.begin(), {"/bin/sh", "-c", shellFirst + "; exec \"$0\" \"$@\""});
            program = "/bin/sh";
        }
        // These pointers lead into the strings of `args`, so they are taken after the last insert,
        // which may move the strings.
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        // The parent's write end is closed by now, so the child's exit shows up as end of file.
        fd_ = out[0];
    }
    ~ServerProcess() {
        // A reaped id may already belong to another process, and `kill(-1)` would signal every
        // process it may reach; hence both conditions.
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (fd_ >= 0) ::close(fd_);
    }

    /// Reads output until `text` appears or `limit` passes; all output so far.
    const std::string& readUntil(const std::string& text, std::chrono::milliseconds limit = 5000ms) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (output_.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd_, POLLIN, 0};
            // The short poll keeps a silent server from holding the loop past its deadline.
            if (::poll(&p, 1, 10) <= 0) continue;
            char chunk[4096];
            ssize_t n = ::read(fd_, chunk, sizeof chunk);
            if (n <= 0) break;
            output_.append(chunk, static_cast<std::size_t>(n));
        }
        return output_;
    }
    /// Waits at most `limit` for the exit; its exit code, or -1.
    int waitExit(std::chrono::milliseconds limit = 5000ms) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        int status = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            // `waitpid` has no time limit of its own, so it is asked without blocking. After a
            // timeout `exited_` stays false and the destructor still kills the child.
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(1ms);
        }
        return -1;
    }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int fd_ = -1;
    bool exited_ = false;
    std::string output_;
};

TEST(ServerProgram, RelaysOnTheAskedPortAndStopsCleanlyOnSigterm) {
    // The web service in the same program gets a free port and a database of its own.
    char dir[] = "/tmp/kolvane-server-test-XXXXXX";
    // `mkdtemp` writes the chosen name over the X's, so `dir` has to be a writable array.
    ASSERT_NE(mkdtemp(dir), nullptr);
    ServerProcess server({"--hub-port", "0", "--hub-loops", "2", "--max-output", "100000", "--web-port", "0", "--db",
                          std::string(dir) + "/accounts.db"});
    ASSERT_GT(server.pid(), 0);
    std::string marker = "hub: listening on 127.0.0.1:";
    const std::string& out = server.readUntil(marker);  // the line comes in one write
    auto at = out.find(marker);
    ASSERT_NE(at, std::string::npos) << out;
    int port = std::atoi(out.c_str() + at + marker.size());
    ASSERT_GT(port, 0) << out;

    RawClient client(port);
    ASSERT_TRUE(client.send(subscription("main-channel") + frame("{}")));
    EXPECT_EQ(client.readBytes(frame("{}").size()), frame("{}"));

    kill(server.pid(), SIGTERM);
    EXPECT_EQ(server.waitExit(), 0);
    // Output written before the exit stays in the pipe and can still be read.
    EXPECT_NE(server.readUntil("hub: stopped").find("hub: stopped"), std::string::npos);
    EXPECT_TRUE(client.waitClosed());
    std::filesystem::remove_all(dir);
}

TEST(ServerProgram, FewerDescriptorsThanConnectionsLowerTheConnectionLimit) {
    char dir[] = "/tmp/kolvane-server-test-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    ServerProcess server({"--hub-port", "0", "--hub-loops", "1", "--web-port", "0", "--db",
                          std::string(dir) + "/accounts.db"},
                         "ulimit -n 200");
    std::string marker = "hub: listening on 127.0.0.1:";
    const std::string& out = server.readUntil(marker);
    auto at = out.find(marker);
    ASSERT_NE(at, std::string::npos) << out;
    // `out` refers to the text read up to the listening line, so the limit must have been reported
    // by then. Here 64 of the 200 descriptors are not given to hub connections.
    EXPECT_NE(out.find("200 descriptors allowed: at most 136 hub connections"), std::string::npos) << out;
    int port = std::atoi(out.c_str() + at + marker.size());

    std::vector<std::unique_ptr<RawClient>> clients;
    clients.push_back(std::make_unique<RawClient>(port));
    ASSERT_TRUE(clients.front()->send(subscription("k") + frame("{}")));
    EXPECT_EQ(clients.front()->readBytes(frame("{}").size()), frame("{}"));
    // 140 connections in all, 4 above the limit of 136: clients 1 to 4 have to go, while client 0
    // has subscribed and stays.
    for (int i = 1; i < 140; ++i) clients.push_back(std::make_unique<RawClient>(port));
    // Past the limit the newcomers take the places of the oldest that never subscribed, so the
    // process never runs short of descriptors; the subscriber is served on.
    for (int i = 1; i <= 4; ++i) EXPECT_TRUE(clients[static_cast<std::size_t>(i)]->waitClosed()) << i;
    EXPECT_FALSE(clients.back()->waitClosed(100ms));
    ASSERT_TRUE(clients.front()->send(frame("[]")));
    // `readBytes` counts from the start of the connection, so the first frame is expected again
    // before the new one.
    EXPECT_EQ(clients.front()->readBytes(frame("{}").size() + frame("[]").size()), frame("{}") + frame("[]"));
    kill(server.pid(), SIGTERM);
    EXPECT_EQ(server.waitExit(), 0);
    std::filesystem::remove_all(dir);
}

TEST(ServerProgram, BadOptionsAreRefusedWithACode) {
    // Covers a port above 65535, a missing value, an unknown name, a negative number, a non-number
    // after `=`, an unusable address and a zero count.
    const std::vector<std::vector<std::string>> cases = {
        {"--hub-port", "70000"}, {"--hub-port"},           {"--no-such-option", "1"},
        {"--max-output", "-1"},  {"--max-connections=x"},  {"--bind", "not-an-address", "--hub-port", "0"},
        {"--hub-loops", "0"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : std::string()));
        ServerProcess server(args);
        EXPECT_NE(server.waitExit(), 0);
    }
    ServerProcess help({"--help"});
    EXPECT_EQ(help.waitExit(), 0);
    EXPECT_NE(help.readUntil("--max-output").find("--hub-port"), std::string::npos);
}

}  // namespace
