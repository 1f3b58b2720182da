#include "server/web/webService.h"

#include <microhttpd.h>
#include <sodium.h>

#include <arpa/inet.h>
#include <sched.h>
#include <strings.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "server/web/accountStore.h"
#include "server/web/loginThrottle.h"
#include "server/web/passwordHash.h"
#include "server/web/webChecks.h"

namespace web {

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// A reply the client does not take (or a body it does not send) for this long closes the connection.
constexpr unsigned stallTimeoutSeconds = 30;
// Writes gathered into one commit at most.
constexpr std::size_t mostWritesPerCommit = 512;
constexpr std::size_t writeQueueLimit = 8192;
// An idle hash worker gives its hash memory back after this long.
constexpr auto hashMemoryKept = std::chrono::seconds(30);

json reply(int result) { return json{{"result", result}}; }

// The reply of a successful "register" or "login": the account's record and its new token, never
// a password or its hash.
json userReply(const PlayerRecord& r, const std::string& token) {
    return json{{"result", resultOk}, {"playername", r.playername}, {"country", r.country}, {"wins", r.wins},
                {"losts", r.losts},   {"points", r.points},         {"token", token}};
}

// Request text as it may appear in the log: control characters would forge log lines.
std::string loggable(std::string_view text) {
    std::string out(text.substr(0, 200));
    for (char& c : out) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    }
    return out;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Percent-decoding as browsers and the game's client encode: "%41" is "A", "+" is a space in a
// query value; a "%" not followed by two hex digits stays as it is.
std::string decode(std::string_view text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

using Query = std::vector<std::pair<std::string, std::string>>;

Query parseQuery(std::string_view query) {
    Query out;
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view part = query.substr(0, amp);
        if (!part.empty()) {
            const auto eq = part.find('=');
            out.emplace_back(decode(part.substr(0, eq), true),
                             eq == std::string_view::npos ? std::string() : decode(part.substr(eq + 1), true));
        }
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return out;
}

// A key given exactly once; a repeated key is as good as a missing one, so that no two parts of
// the service can read different values of it.
std::optional<std::string> param(const Query& query, std::string_view key) {
    const std::string* found = nullptr;
    for (const auto& [k, v] : query) {
        if (k != key) continue;
        if (found) return std::nullopt;
        found = &v;
    }
    if (!found) return std::nullopt;
    return *found;
}

// A bounded queue of jobs served by its own threads.
class WorkerPool {
public:
    WorkerPool(std::size_t threads, std::size_t queueLimit, bool background, std::function<void()> onIdle = {})
        : limit_(queueLimit), onIdle_(std::move(onIdle)) {
        for (std::size_t i = 0; i < threads; ++i) {
            threads_.emplace_back([this, background] {
                // Hashing yields to the threads that serve the sockets.
                if (background) setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
                work();
            });
        }
    }
    ~WorkerPool() { stop(); }

    // False when the queue is full or the pool stopping: the caller answers "busy" itself.
    bool trySubmit(std::function<void()> job) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_ || queue_.size() >= limit_) return false;
            queue_.push_back(std::move(job));
        }
        wake_.notify_one();
        return true;
    }

    // Runs what is queued, then ends the threads.
    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (auto& t : threads_) t.join();
        threads_.clear();
    }

private:
    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (queue_.empty()) {
                if (stopping_) return;
                if (!wake_.wait_for(lock, hashMemoryKept, [&] { return stopping_ || !queue_.empty(); })) {
                    if (onIdle_) onIdle_();
                    wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
                }
                continue;
            }
            auto job = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            job();
            lock.lock();
        }
    }

    std::size_t limit_;
    std::function<void()> onIdle_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// One thread that writes to the database: the writes waiting when it is free go into one commit,
// so concurrent results and logins share its disk sync. A write's reply is given only after the
// commit that holds it is on disk.
class CommitWriter {
public:
    struct Write {
        std::function<json()> apply;        // runs inside the gathering commit
        std::function<void(json)> done;     // gets the reply once committed (or the fault)
    };

    explicit CommitWriter(AccountStore& store) : store_(store), thread_([this] { run(); }) {}
    ~CommitWriter() { stop(); }

    bool trySubmit(Write write) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_ || queue_.size() >= writeQueueLimit) return false;
            queue_.push_back(std::move(write));
        }
        wake_.notify_one();
        return true;
    }

    // Submits and waits for the reply (from a worker thread).
    json submitAndWait(std::function<json()> apply) {
        std::promise<json> promise;
        auto future = promise.get_future();
        if (!trySubmit({std::move(apply), [&promise](json r) { promise.set_value(std::move(r)); }}))
            return reply(resultBusy);
        return future.get();
    }

    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

private:
    void run() {
        std::vector<Write> batch;
        std::vector<json> replies;
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
                if (queue_.empty()) return;
                while (!queue_.empty() && batch.size() < mostWritesPerCommit) {
                    batch.push_back(std::move(queue_.front()));
                    queue_.pop_front();
                }
            }
            replies.assign(batch.size(), json());
            try {
                store_.inOneCommit([&] {
                    for (std::size_t i = 0; i < batch.size(); ++i) {
                        try {
                            replies[i] = batch[i].apply();
                        } catch (const StoreError& e) {
                            std::fprintf(stderr, "web: %s\n", e.what());
                            replies[i] = reply(resultServerFault);
                        }
                    }
                });
            } catch (const StoreError& e) {
                // Not on disk: nothing of this commit is acknowledged.
                std::fprintf(stderr, "web: commit failed: %s\n", e.what());
                for (auto& r : replies) r = reply(resultServerFault);
            }
            for (std::size_t i = 0; i < batch.size(); ++i) batch[i].done(std::move(replies[i]));
            batch.clear();
        }
    }

    AccountStore& store_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Write> queue_;
    bool stopping_ = false;
    std::thread thread_;
};

struct WaitingList;

// What the deadline watch knows of a connection: where its current wait started.
struct ConnectionWatch {
    int fd = -1;
    // Nanoseconds of the steady clock by which the headers must be in (or the next request must
    // start); 0 while a request is being served.
    std::atomic<std::int64_t> deadline{0};
    // In its list while it waits for a request's headers or idles between requests (under the
    // list's lock).
    WaitingList* list = nullptr;
    ConnectionWatch* prev = nullptr;
    ConnectionWatch* next = nullptr;
    bool waiting = false;
    std::int64_t waitingSince = 0;
};

// The waiting connections of one event loop, oldest first: the ones a newcomer may take the
// place of when every place is taken. Only its own loop and a newcomer making room lock it.
struct WaitingList {
    std::mutex mutex;
    ConnectionWatch* head = nullptr;
    ConnectionWatch* tail = nullptr;

    void unlink(ConnectionWatch* w) {
        (w->prev ? w->prev->next : head) = w->next;
        (w->next ? w->next->prev : tail) = w->prev;
        w->prev = w->next = nullptr;
        w->waiting = false;
    }
    // The oldest but `besides`; null when there is none.
    ConnectionWatch* oldest(const ConnectionWatch* besides) const {
        return head != besides ? head : head->next;
    }
};

std::int64_t nanosFromNow(std::chrono::milliseconds ms) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>((Clock::now() + ms).time_since_epoch()).count();
}

void startWaiting(ConnectionWatch* w) {
    std::lock_guard lock(w->list->mutex);
    if (w->waiting) return;
    WaitingList& l = *w->list;
    w->waiting = true;
    w->waitingSince = nanosFromNow(std::chrono::milliseconds(0));
    w->prev = l.tail;
    (l.tail ? l.tail->next : l.head) = w;
    l.tail = w;
}

void stopWaiting(ConnectionWatch* w) {
    std::lock_guard lock(w->list->mutex);
    if (w->waiting) w->list->unlink(w);
}

// Shutting the socket down makes the library see the end of the connection and close it itself.
void cut(ConnectionWatch* w) {
    w->deadline.store(0);
    ::shutdown(w->fd, SHUT_RDWR);
}

ConnectionWatch* watchOf(MHD_Connection* c) {
    const auto* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    return info ? static_cast<ConnectionWatch*>(info->socket_context) : nullptr;
}

// One request from its first line to its reply.
struct Request {
    std::string uri;   // as sent, still percent-encoded
    std::string path;  // decoded, without the query; set once the headers are in
    Query query;       // of "/data2.php", once it is answered
    bool headersSeen = false;
    bool started = false;
    std::optional<std::string> body;  // the reply, once a worker has made it
};

std::string addressText(MHD_Connection* connection) {
    const auto* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (!info || !info->client_addr) return "?";
    char text[INET6_ADDRSTRLEN] = "?";
    const sockaddr* a = info->client_addr;
    if (a->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a)->sin_addr, text, sizeof text);
    else if (a->sa_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr, text, sizeof text);
    return text;
}

}  // namespace

struct WebService::Impl {
    WebOptions options;
    std::string error;
    std::string settingsBody;
    std::unique_ptr<AccountStore> store;
    std::unique_ptr<CommitWriter> writer;
    std::unique_ptr<WorkerPool> hashers;
    LoginThrottle throttle;
    std::string dummyHash;  // checked for an unknown name, so that it costs a wrong password's time
    std::filesystem::path mapsRoot;  // the maps folder, resolved
    MHD_Daemon* daemon = nullptr;
    MHD_Response* settingsResponse = nullptr;
    int listenFd = -1;
    int port = 0;

    std::mutex watchMutex;
    std::unordered_set<ConnectionWatch*> watched;
    std::mutex listsMutex;  // taken before a list's own
    std::vector<std::unique_ptr<WaitingList>> waitingLists;  // one per event loop thread
    std::thread watchThread;
    std::mutex stopMutex;
    std::condition_variable stopWake;
    bool stopping = false;

    MHD_Result answer(MHD_Connection* c, Request& r);
    std::optional<MHD_Result> refuseEarly(MHD_Connection* c, Request& r, const char* method, const char* version);
    MHD_Result queueJson(MHD_Connection* c, const std::string& body, const std::string& path, const Query* q);
    MHD_Result queueStatus(MHD_Connection* c, unsigned status, const std::string& path, bool close = false);
    MHD_Result serveMap(MHD_Connection* c, const std::string& fileName, const std::string& path);
    void logLine(MHD_Connection* c, const std::string& path, const Query* q, unsigned status) const;
    std::optional<json> startWork(MHD_Connection* c, Request& r, const Query& query, const std::string& action);
    json registerPlayer(const Query& q);
    json login(const Query& q, const std::string& address);
    void watch();
    WaitingList* listOfThisThread();
    bool makeRoom(const ConnectionWatch* newcomer);
};

namespace {

// libmicrohttpd's callbacks, all on the threads of its event loops.

void* onRequestLine(void* cls, const char* uri, MHD_Connection* connection) {
    auto* s = static_cast<WebService::Impl*>(cls);
    if (ConnectionWatch* w = watchOf(connection)) w->deadline.store(nanosFromNow(s->options.headerTimeout));
    auto* r = new Request;
    r->uri = uri ? uri : "";
    return r;
}

void onConnection(void* cls, MHD_Connection* connection, void** socketContext, MHD_ConnectionNotificationCode code) {
    auto* s = static_cast<WebService::Impl*>(cls);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
        auto* w = new ConnectionWatch;
        const auto* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
        w->fd = info ? info->connect_fd : -1;
        // Until its first request line a connection is held to the header deadline.
        w->deadline.store(nanosFromNow(s->options.headerTimeout));
        w->list = s->listOfThisThread();
        startWaiting(w);
        std::size_t open = 0;
        {
            std::lock_guard lock(s->watchMutex);
            s->watched.insert(w);
            open = s->watched.size();
        }
        *socketContext = w;
        if (open > s->options.maxConnections && !s->makeRoom(w)) {
            // Every other place is taken by a request being answered: the newcomer goes at once.
            stopWaiting(w);
            cut(w);
        }
    } else if (code == MHD_CONNECTION_NOTIFY_CLOSED) {
        // Before the library closes the socket: the watch never touches a descriptor reused since.
        auto* w = static_cast<ConnectionWatch*>(*socketContext);
        if (!w) return;
        stopWaiting(w);
        {
            std::lock_guard lock(s->watchMutex);
            s->watched.erase(w);
        }
        delete w;
        *socketContext = nullptr;
    }
}

void onCompleted(void* cls, MHD_Connection* connection, void** requestContext, MHD_RequestTerminationCode toe) {
    auto* s = static_cast<WebService::Impl*>(cls);
    delete static_cast<Request*>(*requestContext);
    *requestContext = nullptr;
    // A request that ended any other way ends its connection too: it waits for no next request.
    if (toe != MHD_REQUEST_TERMINATED_COMPLETED_OK) return;
    if (ConnectionWatch* w = watchOf(connection)) {
        w->deadline.store(nanosFromNow(s->options.keepAlive));
        startWaiting(w);
    }
}

MHD_Result onRequest(void* cls, MHD_Connection* connection, const char*, const char* method, const char* version,
                     const char*, std::size_t* uploadSize, void** requestContext) {
    auto* s = static_cast<WebService::Impl*>(cls);
    auto* r = static_cast<Request*>(*requestContext);
    if (!r) return MHD_NO;
    if (!r->headersSeen) {
        // The headers are in. A reply queued now would close the connection (the request may still
        // have a body to come), so only refusals go out now; the answer comes with the next call.
        r->headersSeen = true;
        if (auto refused = s->refuseEarly(connection, *r, method, version)) return *refused;
        return MHD_YES;
    }
    if (*uploadSize > 0) {
        // A body we never asked for: read and dropped.
        *uploadSize = 0;
        return MHD_YES;
    }
    return s->answer(connection, *r);
}

}  // namespace

void WebService::Impl::logLine(MHD_Connection* c, const std::string& path, const Query* q, unsigned status) const {
    if (!options.accessLog) return;
    // Keys only: values hold passwords and tokens.
    std::string line = "web: " + loggable(addressText(c)) + " GET " + loggable(path);
    char sep = '?';
    if (q) {
        for (const auto& [key, value] : *q) {
            line += sep;
            line += loggable(key);
            sep = '&';
        }
    }
    line += " " + std::to_string(status) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

MHD_Result WebService::Impl::queueJson(MHD_Connection* c, const std::string& body, const std::string& path,
                                       const Query* q) {
    MHD_Response* res = MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()),
                                                        MHD_RESPMEM_MUST_COPY);
    if (!res) return MHD_NO;
    MHD_add_response_header(res, "Content-Type", "application/json");
    MHD_add_response_header(res, "Cache-Control", "no-store");
    const MHD_Result ok = MHD_queue_response(c, MHD_HTTP_OK, res);
    MHD_destroy_response(res);
    logLine(c, path, q, MHD_HTTP_OK);
    return ok;
}

MHD_Result WebService::Impl::queueStatus(MHD_Connection* c, unsigned status, const std::string& path, bool close) {
    MHD_Response* res = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
    if (!res) return MHD_NO;
    if (close) MHD_add_response_header(res, "Connection", "close");
    if (status == MHD_HTTP_METHOD_NOT_ALLOWED) MHD_add_response_header(res, "Allow", "GET, HEAD");
    const MHD_Result ok = MHD_queue_response(c, status, res);
    MHD_destroy_response(res);
    logLine(c, path, nullptr, status);
    return ok;
}

// What one pass over a request's headers finds.
struct HeadScan {
    std::size_t bytes = 0;  // of the request line and headers, written "Name: value" with CRLF
    std::size_t hosts = 0;
    bool malformed = false;  // a name that is no token, or a control character in a value
};

std::optional<MHD_Result> WebService::Impl::refuseEarly(MHD_Connection* c, Request& r, const char* method,
                                                         const char* version) {
    if (ConnectionWatch* w = watchOf(c)) {
        w->deadline.store(0);
        stopWaiting(w);
    }
    r.path = decode(std::string_view(r.uri).substr(0, r.uri.find('?')), false);
    const std::string& path = r.path;
    HeadScan scan;
    scan.bytes = std::strlen(method) + 1 + r.uri.size() + 1 + std::strlen(version) + 2 + 2;
    const int headers = MHD_get_connection_values_n(
        c, MHD_HEADER_KIND,
        [](void* context, MHD_ValueKind, const char* key, std::size_t keySize, const char* value,
           std::size_t valueSize) {
            auto& scan = *static_cast<HeadScan*>(context);
            const std::string_view name(key, keySize), text(value ? value : "", value ? valueSize : 0);
            scan.bytes += name.size() + 2 + text.size() + 2;
            if (!validFieldName(name) || !validFieldValue(text)) scan.malformed = true;
            if (name.size() == 4 && strncasecmp(key, "host", 4) == 0) ++scan.hosts;
            return MHD_YES;
        },
        &scan);
    // The headers must fit their caps.
    if (headers < 0 || static_cast<std::size_t>(headers) > options.maxHeaders || scan.bytes > options.maxHeaderBytes)
        return queueStatus(c, MHD_HTTP_REQUEST_HEADER_FIELDS_TOO_LARGE, path, true);
    // Framing the standard forbids is refused, never guessed at: a proxy in front may have read
    // it another way. The library leaves a space in the target, white space before a colon and a
    // second Host to us. A raw NUL or a folded line it takes as the end of a string or glues onto
    // a name; either leaves more bytes received than the head it parsed takes when written out
    // (as every client writes it; fewer is fine: no space after a colon, bare line feeds). The
    // price: more than one blank after a colon, or trailing blanks, also count as lost bytes and
    // get 400, though the standard allows them; the library never shows us the raw head to tell.
    const auto* received = MHD_get_connection_info(c, MHD_CONNECTION_INFO_REQUEST_HEADER_SIZE);
    const bool http11 = std::strcmp(version, MHD_HTTP_VERSION_1_1) == 0;
    if (scan.malformed || !validRequestTarget(r.uri) || scan.hosts > 1 || (http11 && scan.hosts == 0) ||
        !received || received->header_size > scan.bytes)
        return queueStatus(c, MHD_HTTP_BAD_REQUEST, path, true);
    if (std::strcmp(method, "GET") != 0 && std::strcmp(method, "HEAD") != 0)
        return queueStatus(c, MHD_HTTP_METHOD_NOT_ALLOWED, path, true);
    // A GET carries no body. One announced is refused and the connection closed, so that its bytes
    // can never be read as a request of their own.
    const char* length = MHD_lookup_connection_value(c, MHD_HEADER_KIND, "Content-Length");
    if ((length && std::strcmp(length, "0") != 0) ||
        MHD_lookup_connection_value(c, MHD_HEADER_KIND, "Transfer-Encoding")) {
        return queueStatus(c, MHD_HTTP_BAD_REQUEST, path, true);
    }
    return std::nullopt;
}

MHD_Result WebService::Impl::answer(MHD_Connection* c, Request& r) {
    const std::string& path = r.path;
    if (r.started) {
        // Called again after a worker resumed the connection: its reply is ready.
        if (!r.body) return MHD_NO;
        return queueJson(c, *r.body, path, &r.query);
    }
    r.started = true;
    if (path == "/data2.php") {
        const std::string_view uri = r.uri;
        const auto mark = uri.find('?');
        r.query = parseQuery(mark == std::string_view::npos ? "" : uri.substr(mark + 1));
        const Query& query = r.query;
        const auto action = param(query, "action");
        if (action == std::optional<std::string>("settings")) {
            logLine(c, path, &query, MHD_HTTP_OK);
            return MHD_queue_response(c, MHD_HTTP_OK, settingsResponse);
        }
        if (!action) return queueJson(c, reply(resultUnknownAction).dump(), path, &query);
        if (auto now = startWork(c, r, query, *action)) return queueJson(c, now->dump(), path, &query);
        return MHD_YES;
    }
    constexpr std::string_view mapsPrefix = "/maps/";
    if (path.compare(0, mapsPrefix.size(), mapsPrefix) == 0) return serveMap(c, path.substr(mapsPrefix.size()), path);
    return queueStatus(c, MHD_HTTP_NOT_FOUND, path);
}

// Hands the action to a worker and suspends the connection until its reply is made; or gives the
// reply to send at once (a refused request, or "busy" when there is no room).
std::optional<json> WebService::Impl::startWork(MHD_Connection* c, Request& r, const Query& query,
                                                const std::string& action) {
    auto finish = [c, &r](json body) {
        r.body = body.dump();
        MHD_resume_connection(c);
    };
    // Suspended before the job is handed over: a worker may resume it at once.
    auto suspend = [c] { MHD_suspend_connection(c); };
    bool taken = false;
    if (action == "register" || action == "login") {
        std::string address = action == "login" ? addressText(c) : std::string();
        suspend();
        taken = hashers->trySubmit([this, query, action, address, finish] {
            json body;
            try {
                body = action == "register" ? registerPlayer(query) : login(query, address);
            } catch (const StoreError& e) {
                std::fprintf(stderr, "web: %s\n", e.what());
                body = reply(resultServerFault);
            }
            finish(std::move(body));
        });
    } else {
        std::optional<ResultKind> kind;
        if (action == "win") kind = ResultKind::win;
        if (action == "lost") kind = ResultKind::lost;
        if (action == "incpoints") kind = ResultKind::points;
        if (!kind) return reply(resultUnknownAction);
        // Checked here; only a well-formed result takes a place in the commit.
        const auto name = param(query, "playername");
        std::int64_t points = 0;
        std::optional<json> refused;
        if (!name || !validPlayerName(*name)) refused = reply(resultBadValue);
        if (!refused && *kind == ResultKind::points) {
            const auto text = param(query, "points");
            const auto value = text ? wholeNumberUpTo(*text, options.settings.mostPointsPerMatch()) : std::nullopt;
            if (!value) refused = reply(resultBadValue);
            else points = *value;
        }
        const auto token = param(query, "token");
        if (!refused && !token) refused = reply(resultBadToken);
        if (refused) return refused;
        suspend();
        taken = writer->trySubmit({[this, name = *name, token = *token, kind = *kind, points] {
                                       return reply(store->applyResult(token, name, kind, points) ? resultOk
                                                                                                  : resultBadToken);
                                   },
                                   finish});
    }
    if (!taken) finish(reply(resultBusy));
    return std::nullopt;
}

json WebService::Impl::registerPlayer(const Query& q) {
    const auto name = param(q, "playername");
    const auto password = param(q, "password");
    const auto email = param(q, "email");
    const auto country = param(q, "country");
    if (!name || !validPlayerName(*name) || !password || !validPassword(*password) || !email ||
        !validEmail(*email) || !country || !validCountry(*country)) {
        return reply(resultBadValue);
    }
    // Spares the costly hash for the common case; the unique columns still decide a race.
    if (store->nameOrEmailTaken(*name, *email)) return reply(resultTaken);
    const auto hash = hashPassword(*password, options.pwhashOpsLimit, options.pwhashMemLimit);
    if (!hash) {
        std::fprintf(stderr, "web: password hashing failed (out of memory?)\n");
        return reply(resultServerFault);
    }
    return writer->submitAndWait([&] {
        const auto created = store->addPlayer(*name, *email, *country, *hash);
        if (!created) return reply(resultTaken);
        return userReply(created->record, created->token);
    });
}

json WebService::Impl::login(const Query& q, const std::string& address) {
    const auto name = param(q, "playername");
    const auto email = param(q, "email");
    const auto password = param(q, "password");
    if (name.has_value() == email.has_value() || !password) return reply(resultBadValue);
    if (!validPassword(*password)) return reply(resultBadLogin);
    const auto account = name ? store->findByName(*name) : store->findByEmail(*email);
    // Failures count against the account, however it was named; an unknown name against itself.
    std::string who = account ? "#" + std::to_string(account->id) : name ? "n:" + *name : "e:" + *email;
    if (!account && email)
        std::transform(who.begin(), who.end(), who.begin(), [](unsigned char ch) { return std::tolower(ch); });
    if (!throttle.begin(who, address)) return reply(resultTooManyTries);
    // An unknown name is checked against a hash of the same cost: its answer takes as long.
    const bool matches = verifyPassword(account ? account->passwordHash : dummyHash, *password);
    if (!account || !matches) return reply(resultBadLogin);
    throttle.succeeded(who, address);
    const std::int64_t id = account->id;
    return writer->submitAndWait([&] { return userReply(account->record, store->openSession(id)); });
}

MHD_Result WebService::Impl::serveMap(MHD_Connection* c, const std::string& fileName, const std::string& path) {
    // The name is checked before any path is made of it: no separator, no "..", nothing hidden.
    if (!validMapFileName(fileName)) return queueStatus(c, MHD_HTTP_NOT_FOUND, path);
    const int fd = ::open((options.mapsDir / fileName).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return queueStatus(c, MHD_HTTP_NOT_FOUND, path);
    // What was opened must be a regular file inside the maps folder: a link that leads out is not
    // followed, whatever it points to.
    struct stat st{};
    std::error_code ec;
    const auto opened = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ec || opened.parent_path() != mapsRoot) {
        ::close(fd);
        return queueStatus(c, MHD_HTTP_NOT_FOUND, path);
    }
    // The whole file; a Range header is not honoured (one reply, the file's own size).
    MHD_Response* res = MHD_create_response_from_fd(static_cast<std::uint64_t>(st.st_size), fd);
    if (!res) {
        ::close(fd);
        return MHD_NO;
    }
    MHD_add_response_header(res, "Content-Type", "image/jpeg");
    const MHD_Result ok = MHD_queue_response(c, MHD_HTTP_OK, res);
    MHD_destroy_response(res);
    logLine(c, path, nullptr, MHD_HTTP_OK);
    return ok;
}

// Closes connections past their header or keep-alive deadline.
void WebService::Impl::watch() {
    std::unique_lock stopLock(stopMutex);
    while (!stopWake.wait_for(stopLock, std::chrono::milliseconds(100), [&] { return stopping; })) {
        const std::int64_t now = nanosFromNow(std::chrono::milliseconds(0));
        std::lock_guard lock(watchMutex);
        for (ConnectionWatch* w : watched) {
            const std::int64_t due = w->deadline.load(std::memory_order_relaxed);
            if (due != 0 && due <= now && w->fd >= 0) cut(w);
        }
    }
}

WaitingList* WebService::Impl::listOfThisThread() {
    thread_local const Impl* owner = nullptr;
    thread_local WaitingList* mine = nullptr;
    if (owner != this) {
        std::lock_guard lock(listsMutex);
        waitingLists.push_back(std::make_unique<WaitingList>());
        mine = waitingLists.back().get();
        owner = this;
    }
    return mine;
}

// Every place is taken: the connection that has waited longest for its request's headers (or
// idled longest since its last reply), over all event loops, is cut for the newcomer. A client
// that holds places costs nothing this way: a player's request comes within milliseconds of its
// connect, so its connection is the youngest and the last to go; a connection being answered is
// never cut. False when there is none but the newcomer.
bool WebService::Impl::makeRoom(const ConnectionWatch* newcomer) {
    std::lock_guard listsLock(listsMutex);
    WaitingList* from = nullptr;
    std::int64_t since = 0;
    for (auto& l : waitingLists) {
        std::lock_guard lock(l->mutex);
        const ConnectionWatch* w = l->oldest(newcomer);
        if (w && (!from || w->waitingSince < since)) {
            from = l.get();
            since = w->waitingSince;
        }
    }
    if (!from) return false;
    std::lock_guard lock(from->mutex);
    ConnectionWatch* w = from->oldest(newcomer);
    if (!w) return false;  // its loop has started serving it meanwhile
    from->unlink(w);
    cut(w);  // as at a deadline
    return true;
}

WebService::WebService(WebOptions options) : impl_(std::make_unique<Impl>()) {
    impl_->options = std::move(options);
}

WebService::~WebService() { stop(); }

bool WebService::start() {
    Impl& s = *impl_;
    WebOptions& o = s.options;
    auto fail = [&](std::string why) {
        s.error = std::move(why);
        return false;
    };
    if (s.daemon) return fail("the web service is already running");
    if (auto problem = o.settings.problem(); !problem.empty()) return fail("game settings: " + problem);
    if (o.pwhashOpsLimit < crypto_pwhash_OPSLIMIT_MIN || o.pwhashMemLimit < crypto_pwhash_MEMLIMIT_MIN) {
        return fail("the password hash parameters are below libsodium's minimum");
    }
    if (o.dbPath.empty()) o.dbPath = defaultDatabasePath();
    if (o.dbPath.empty()) return fail("no database path: set --db, or HOME or XDG_DATA_HOME");
    if (o.mapsDir.empty()) o.mapsDir = defaultMapsDir();
    {
        std::error_code ec;
        if (!std::filesystem::is_directory(o.mapsDir, ec)) {
            std::fprintf(stderr, "web: the maps folder %s does not exist; map downloads will fail\n",
                         o.mapsDir.c_str());
        }
        s.mapsRoot = std::filesystem::weakly_canonical(std::filesystem::absolute(o.mapsDir, ec), ec);
    }
    try {
        s.store = std::make_unique<AccountStore>(o.dbPath, o.busyTimeout, o.tokenLifetime);
    } catch (const StoreError& e) {
        return fail(e.what());
    }
    const auto dummy = hashPassword("no such account", o.pwhashOpsLimit, o.pwhashMemLimit);
    if (!dummy) return fail("cannot hash a password with the given memory");
    s.dummyHash = *dummy;
    releaseHashMemory();  // the starting thread hashes no more: its hash memory goes back

    json settings{{"result", resultOk},
                  {"minVersion", o.settings.minVersion},
                  {"version", o.settings.version},
                  {"numPlayers", o.settings.numPlayers},
                  {"maps", o.settings.mapNames.size()}};
    std::string names;
    for (const auto& n : o.settings.mapNames) names += (names.empty() ? "" : " ") + n;
    settings["map_names"] = names;
    s.settingsBody = settings.dump();

    // The listening socket is our own: its address, its backlog and the port it was given.
    const bool v6 = o.bindAddress.find(':') != std::string::npos;
    sockaddr_storage address{};
    socklen_t addressSize = 0;
    if (v6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&address);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(static_cast<std::uint16_t>(o.port));
        if (inet_pton(AF_INET6, o.bindAddress.c_str(), &a->sin6_addr) != 1) return fail("bad address " + o.bindAddress);
        addressSize = sizeof *a;
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&address);
        a->sin_family = AF_INET;
        a->sin_port = htons(static_cast<std::uint16_t>(o.port));
        if (inet_pton(AF_INET, o.bindAddress.c_str(), &a->sin_addr) != 1) return fail("bad address " + o.bindAddress);
        addressSize = sizeof *a;
    }
    s.listenFd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    int yes = 1;
    if (s.listenFd >= 0) setsockopt(s.listenFd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (s.listenFd < 0 || bind(s.listenFd, reinterpret_cast<sockaddr*>(&address), addressSize) != 0 ||
        listen(s.listenFd, o.backlog) != 0) {
        if (s.listenFd >= 0) ::close(s.listenFd);
        s.listenFd = -1;
        return fail("cannot listen on " + o.bindAddress + ":" + std::to_string(o.port) + ": " + std::strerror(errno));
    }
    getsockname(s.listenFd, reinterpret_cast<sockaddr*>(&address), &addressSize);
    s.port = ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                      : reinterpret_cast<sockaddr_in*>(&address)->sin_port);

    // The cores this process may run on (fewer than the machine's when it is pinned to some).
    cpu_set_t allowed;
    const unsigned cores = sched_getaffinity(0, sizeof allowed, &allowed) == 0
                               ? static_cast<unsigned>(std::max(1, CPU_COUNT(&allowed)))
                               : std::max(1u, std::thread::hardware_concurrency());
    const unsigned loops = o.threads > 0 ? static_cast<unsigned>(o.threads) : std::min(cores, 8u);
    const std::size_t hashers = o.hashWorkers > 0 ? static_cast<std::size_t>(o.hashWorkers) : cores;
    s.writer = std::make_unique<CommitWriter>(*s.store);
    s.hashers = std::make_unique<WorkerPool>(hashers, o.hashQueue, true, [] { releaseHashMemory(); });

    s.settingsResponse =
        MHD_create_response_from_buffer(s.settingsBody.size(), s.settingsBody.data(), MHD_RESPMEM_PERSISTENT);
    MHD_add_response_header(s.settingsResponse, "Content-Type", "application/json");
    MHD_add_response_header(s.settingsResponse, "Cache-Control", "no-store");

    s.stopping = false;
    s.watchThread = std::thread([&s] { s.watch(); });
    // A connection's memory pool holds its request headers and its reply's: twice the cap leaves
    // the headers their whole cap.
    const std::size_t pool = std::max<std::size_t>(2 * o.maxHeaderBytes, 4096);
    s.daemon = MHD_start_daemon(
        MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME | (v6 ? MHD_USE_IPv6 : 0), 0,
        nullptr, nullptr, &onRequest, &s,
        MHD_OPTION_LISTEN_SOCKET, s.listenFd,
        MHD_OPTION_THREAD_POOL_SIZE, loops,
        MHD_OPTION_CONNECTION_LIMIT, static_cast<unsigned>(connectionsHeldAtMost(o)),
        MHD_OPTION_PER_IP_CONNECTION_LIMIT, static_cast<unsigned>(o.maxPerAddress),
        MHD_OPTION_CONNECTION_TIMEOUT, stallTimeoutSeconds,
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, pool,
        MHD_OPTION_URI_LOG_CALLBACK, &onRequestLine, &s,
        MHD_OPTION_NOTIFY_CONNECTION, &onConnection, &s,
        MHD_OPTION_NOTIFY_COMPLETED, &onCompleted, &s,
        MHD_OPTION_SIGPIPE_HANDLED_BY_APP, 0,
        // The library's own strictness, level 1, refuses HTTP/1.1 without Host but closes on a
        // space in the target without an answer; refuseEarly answers both (and more) with 400.
        MHD_OPTION_STRICT_FOR_CLIENT, 0,
        MHD_OPTION_END);
    if (!s.daemon) {
        stop();
        return fail("cannot start the HTTP server on " + o.bindAddress + ":" + std::to_string(o.port));
    }
    return true;
}

void WebService::stop() {
    Impl& s = *impl_;
    // Workers finish what they hold, so that no connection stays suspended.
    if (s.hashers) s.hashers->stop();
    if (s.writer) s.writer->stop();
    if (s.daemon) {
        MHD_stop_daemon(s.daemon);  // closes the listening socket too
        s.daemon = nullptr;
        s.listenFd = -1;
    }
    if (s.watchThread.joinable()) {
        {
            std::lock_guard lock(s.stopMutex);
            s.stopping = true;
        }
        s.stopWake.notify_all();
        s.watchThread.join();
    }
    s.hashers.reset();
    s.writer.reset();
    if (s.settingsResponse) {
        MHD_destroy_response(s.settingsResponse);
        s.settingsResponse = nullptr;
    }
    if (s.listenFd >= 0) {
        ::close(s.listenFd);
        s.listenFd = -1;
    }
}

std::size_t connectionsHeldAtMost(const WebOptions& options) {
    return options.maxConnections + options.maxConnections / 8 + 16;
}

int WebService::boundPort() const { return impl_->port; }
const std::string& WebService::error() const { return impl_->error; }
const WebOptions& WebService::options() const { return impl_->options; }

}  // namespace web
