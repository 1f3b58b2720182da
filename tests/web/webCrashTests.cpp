// The kolvane-server program killed (SIGKILL) in the middle of result requests: every result it
// acknowledged is still counted after a restart, and its log holds no password or token.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "webFixture.h"

namespace {

using webtest::json;

// kolvane-server as a child process, its stderr collected by a thread of its own.
class ServerProcess {
public:
    explicit ServerProcess(const webtest::TempDir& dir) {
        int fds[2];
        if (pipe(fds) != 0) return;
        const std::string db = (dir.path / "kolvane.db").string();
        const std::string maps = dir.path.string();
        std::vector<std::string> args = {KOLVANE_SERVER_EXE, "--hub-port", "0",  "--web-port", "0",
                                         "--db",             db,           "--maps-dir", maps,
                                         "--pwhash-ops",     "1",          "--pwhash-mem-kib", "8"};
        pid_ = fork();
        if (pid_ == 0) {
            dup2(fds[1], STDERR_FILENO);
            dup2(fds[1], STDOUT_FILENO);
            close(fds[0]);
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(fds[1]);
        reader_ = std::thread([this, fd = fds[0]] {
            char buf[4096];
            for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) {
                std::lock_guard lock(mutex_);
                output_.append(buf, static_cast<std::size_t>(n));
            }
            close(fd);
        });
    }

    ~ServerProcess() {
        kill();
        if (reader_.joinable()) reader_.join();
    }

    // The web port the program announced, or 0 after 10 s without it.
    int webPort() {
        const std::string marker = "web service on http://127.0.0.1:";
        for (int i = 0; i < 1000; ++i) {
            {
                std::lock_guard lock(mutex_);
                // Only a whole line: a read may end inside the port's digits.
                if (auto at = output_.find(marker); at != std::string::npos &&
                                                    output_.find('\n', at) != std::string::npos) {
                    return std::atoi(output_.c_str() + at + marker.size());
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return 0;
    }

    void kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    std::string output() {
        std::lock_guard lock(mutex_);
        return output_;
    }

private:
    pid_t pid_ = -1;
    std::thread reader_;
    std::mutex mutex_;
    std::string output_;
};

json get(int port, const std::string& pathAndQuery) {
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(2, 0);
    client.set_read_timeout(5, 0);
    auto res = client.Get(pathAndQuery.c_str());
    if (!res || res->status != 200) return nullptr;
    return json::parse(res->body, nullptr, false);
}

TEST(WebCrash, AcknowledgedResultsSurviveAKill) {
    webtest::TempDir dir;
    const std::string password = "hunter2-secret";
    std::string token;
    std::atomic<int> acknowledged{0}, sent{0};
    {
        ServerProcess server(dir);
        const int port = server.webPort();
        ASSERT_NE(port, 0) << server.output();
        const json ana = get(port, "/data2.php?action=register&playername=ana&password=" + password +
                                       "&email=ana@mail.org&country=Chad");
        ASSERT_EQ(ana["result"], 200) << ana;
        token = ana["token"];

        std::atomic<bool> stop{false};
        std::vector<std::thread> senders;
        for (int t = 0; t < 4; ++t) {
            senders.emplace_back([&] {
                httplib::Client client("127.0.0.1", port);
                client.set_read_timeout(5, 0);
                const std::string url = "/data2.php?action=win&playername=ana&token=" + token;
                for (int i = 0; i < 5000 && !stop; ++i) {
                    ++sent;
                    auto res = client.Get(url.c_str());
                    if (!res) break;  // the server is gone
                    if (json::parse(res->body, nullptr, false)["result"] == 200) ++acknowledged;
                }
            });
        }
        for (int i = 0; i < 2000 && acknowledged < 300; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        server.kill();  // while the senders are still sending
        stop = true;
        for (auto& s : senders) s.join();
        ASSERT_GT(acknowledged.load(), 0);

        const std::string log = server.output();
        EXPECT_NE(log.find("/data2.php"), std::string::npos) << "requests are logged: " << log.substr(0, 500);
        EXPECT_EQ(log.find(password), std::string::npos) << "the password is never logged";
        EXPECT_EQ(log.find(token), std::string::npos) << "the token is never logged";
    }

    ServerProcess again(dir);
    const int port = again.webPort();
    ASSERT_NE(port, 0) << again.output();
    const json ana = get(port, "/data2.php?action=login&playername=ana&password=" + password);
    ASSERT_EQ(ana["result"], 200) << ana;
    EXPECT_GE(ana["wins"].get<int>(), acknowledged.load()) << "an acknowledged win was lost";
    EXPECT_LE(ana["wins"].get<int>(), sent.load());
    EXPECT_EQ(get(port, "/data2.php?action=win&playername=ana&token=" + token)["result"], 200)
        << "the token outlives the restart";
}

}  // namespace
