#pragma once
// Test helpers: kolvane-server on free loopback ports with a database of its own, and scripted
// kolvane-client processes pointed at it. Each process's output is read by a thread of its own, so
// that a chatty client never blocks on a full pipe.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace mc {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

/// A fresh folder under the system's temporary folder, removed with the object.
class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "kolvane-mc-XXXXXX").string();
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

/// A child process with extra environment variables; standard output and error are collected.
class Process {
public:
    Process(std::vector<std::string> args, const std::map<std::string, std::string>& env = {}) {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, out[1], 2);
        std::vector<std::string> envText;
        for (char** e = environ; *e; ++e) {
            std::string kv = *e;
            if (!env.count(kv.substr(0, kv.find('=')))) envText.push_back(kv);
        }
        for (const auto& [k, v] : env) envText.push_back(k + "=" + v);
        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : envText) envp.push_back(e.data());
        envp.push_back(nullptr);
        if (posix_spawn(&pid_, args[0].c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        fd_ = out[0];
        reader_ = std::thread([this] {
            char chunk[8192];
            while (true) {
                ssize_t n = ::read(fd_, chunk, sizeof chunk);
                if (n <= 0) break;
                std::lock_guard lock(mutex_);
                output_.append(chunk, static_cast<std::size_t>(n));
            }
        });
    }
    ~Process() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (reader_.joinable()) reader_.join();
        if (fd_ >= 0) ::close(fd_);
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return pid_; }
    std::string output() {
        std::lock_guard lock(mutex_);
        return output_;
    }
    /// Waits until the output holds `text`; the output so far.
    std::string waitFor(const std::string& text, std::chrono::milliseconds limit = 10000ms) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            auto out = output();
            if (out.find(text) != std::string::npos || exited_) return out;
            std::this_thread::sleep_for(2ms);
            pollExit();
        }
        return output();
    }
    /// Waits at most `limit` for the exit; the exit code, 128 + signal, or -1 while it runs.
    int waitExit(std::chrono::milliseconds limit = 30000ms) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (!pollExit() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(2ms);
        if (exited_ && reader_.joinable()) reader_.join();  // the whole output is in
        return exited_ ? code_ : -1;
    }
    void signal(int sig) {
        if (pid_ > 0 && !exited_) kill(pid_, sig);
    }

private:
    bool pollExit() {
        if (exited_) return true;
        int status = 0;
        if (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_) {
            exited_ = true;
            code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return exited_;
    }

    pid_t pid_ = -1;
    int fd_ = -1;
    bool exited_ = false;
    int code_ = -1;
    std::thread reader_;
    std::mutex mutex_;
    std::string output_;
};

/// kolvane-server with the hub and the web service on free loopback ports and a database in a
/// temporary folder; cheap password hashing. Extra options go after the standard ones.
class Servers {
public:
    explicit Servers(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args = {KOLVANE_SERVER_PATH, "--hub-port", "0", "--web-port", "0", "--hub-loops", "2",
                                         "--db", (dir_.path() / "kolvane.db").string(), "--pwhash-ops", "1",
                                         "--pwhash-mem-kib", "8", "--access-log", "off"};
        args.insert(args.end(), extra.begin(), extra.end());
        process_ = std::make_unique<Process>(args);
        auto out = process_->waitFor("hub: listening on 127.0.0.1:");
        std::smatch m;
        if (std::regex_search(out, m, std::regex("web service on http://127\\.0\\.0\\.1:([0-9]+)"))) webPort_ = std::stoi(m[1]);
        out = process_->waitFor(" event loop");
        if (std::regex_search(out, m, std::regex("hub: listening on 127\\.0\\.0\\.1:([0-9]+)"))) hubPort_ = std::stoi(m[1]);
    }
    int hubPort() const { return hubPort_; }
    int webPort() const { return webPort_; }
    bool ready() const { return hubPort_ > 0 && webPort_ > 0; }
    std::string output() { return process_->output(); }
    Process& process() { return *process_; }
    const fs::path& dir() const { return dir_.path(); }

private:
    TempDir dir_;
    std::unique_ptr<Process> process_;
    int hubPort_ = 0, webPort_ = 0;
};

/// One scripted client: the script is written to a file of its own, the documents folder is its
/// own unless given, and the build settings point at `servers` (or at nothing listening).
class Client {
public:
    Client(const std::string& script, const std::vector<std::string>& options, int webPort, int hubPort,
           const std::map<std::string, std::string>& env = {}, std::optional<fs::path> documents = std::nullopt) {
        documents_ = documents.value_or(dir_.path() / "documents");
        fs::create_directories(documents_);
        std::ofstream(dir_.path() / "script.txt") << script;
        std::vector<std::string> args = {KOLVANE_CLIENT_PATH, "--documents", documents_.string()};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back((dir_.path() / "script.txt").string());
        std::map<std::string, std::string> all = {{"SDL_VIDEODRIVER", "dummy"},
                                                  {"SDL_AUDIODRIVER", "dummy"},
                                                  {"KOLVANE_RESOURCE_DIR", KOLVANE_RESOURCE_DIR_PATH},
                                                  {"KOLVANE_SERVER_ADDRESS", "127.0.0.1"},
                                                  {"KOLVANE_WEB_PORT", std::to_string(webPort)},
                                                  {"KOLVANE_HUB_PORT", std::to_string(hubPort)}};
        for (const auto& [k, v] : env) all[k] = v;
        process_ = std::make_unique<Process>(args, all);
    }
    Process& process() { return *process_; }
    std::string output() { return process_->output(); }
    int waitExit(std::chrono::milliseconds limit = 30000ms) { return process_->waitExit(limit); }
    const fs::path& documents() const { return documents_; }
    const fs::path& dir() const { return dir_.path(); }

private:
    TempDir dir_;
    fs::path documents_;
    std::unique_ptr<Process> process_;
};

/// A raw subscriber of one hub channel that keeps every message with its arrival on the wall
/// clock: the test's own view of what the clients put on the channel.
class ChannelObserver {
public:
    struct Message {
        double wallMs;
        std::string json;
    };
    ChannelObserver(int port, const std::string& channel) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
        std::string sub = "__SUBSCRIBE__" + channel + "__ENDSUBSCRIBE__";
        if (::send(fd_, sub.data(), sub.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(sub.size())) return;
        thread_ = std::thread([this] { read(); });
    }
    ~ChannelObserver() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) ::close(fd_);
    }
    std::vector<Message> messages() {
        std::lock_guard lock(mutex_);
        return messages_;
    }
    static double nowMs() {
        using namespace std::chrono;
        return static_cast<double>(duration_cast<microseconds>(system_clock::now().time_since_epoch()).count()) / 1000.0;
    }

private:
    void read() {
        const std::string start = "__JSON__START__", end = "__JSON__END__";
        std::string in;
        char chunk[65536];
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n <= 0) break;
            double at = nowMs();
            in.append(chunk, static_cast<std::size_t>(n));
            std::size_t pos = 0;
            while (true) {
                auto s = in.find(start, pos);
                if (s == std::string::npos) break;
                auto e = in.find(end, s);
                if (e == std::string::npos) {
                    pos = s;
                    break;
                }
                std::lock_guard lock(mutex_);
                messages_.push_back({at, in.substr(s + start.size(), e - s - start.size())});
                pos = e + end.size();
            }
            in.erase(0, pos);
        }
    }
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<Message> messages_;
};

/// The text of a field "key":"value" of a flat JSON text (enough for ids and actions), or "".
/// A client of an online match on `channel` (`others`: the other players it waits for).
inline std::unique_ptr<Client> matchClient(Servers& servers, const std::string& channel, const std::string& name,
                                           const std::string& country, int others, const std::string& speed,
                                           int seed, const std::string& script, const std::string& token = "") {
    std::vector<std::string> options{"--start", "match", "--channel", channel, "--name", name, "--country", country,
                                     "--players", std::to_string(others), "--speed", speed, "--seed", std::to_string(seed)};
    if (!token.empty()) options.insert(options.end(), {"--token", token});
    return std::make_unique<Client>(script, options, servers.webPort(), servers.hubPort());
}

inline std::string textField(const std::string& json, const std::string& key) {
    std::smatch m;
    if (std::regex_search(json, m, std::regex("\"" + key + "\":\"([^\"]*)\""))) return m[1];
    return "";
}

/// Every "client: ..." line of a log that starts with `prefix` (the prefix left out).
inline std::vector<std::string> clientLines(const std::string& log, const std::string& prefix) {
    std::vector<std::string> out;
    std::string want = "client: " + prefix;
    std::size_t at = 0;
    while ((at = log.find(want, at)) != std::string::npos) {
        if (at == 0 || log[at - 1] == '\n') {
            auto e = log.find('\n', at);
            out.push_back(log.substr(at + want.size(), e == std::string::npos ? std::string::npos : e - at - want.size()));
        }
        at += want.size();
    }
    return out;
}

/// A port nothing listens on (bound, then closed).
inline int closedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

}  // namespace mc
