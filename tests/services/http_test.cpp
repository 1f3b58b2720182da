/*
 * Checks the HTTP client against a real server on loopback. A test starts its requests, keeps
 * polling until the expected replies or events have come in, and only then examines what the
 * callbacks collected; the last test lets harness frames do the polling. The server answers on its
 * own threads, so what its handlers share with a test is atomic, a future or the constant payload.
 * The download tests also compare the directory's contents, since a failed transfer must leave
 * nothing behind.
 */
#include "platform/http.h"
#include "platform/files.h"
#include "platform/harness.h"
#include "platform/socket.h"

#include <httplib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>

using namespace platform;
namespace fs = std::filesystem;

namespace {

// The letters repeat every 26 bytes, which does not divide the 40000-byte pieces: they start at
// letters 0, 12, 24, 10 and 22 of the alphabet. A piece written at the wrong place therefore shows
// in the comparison.
const std::string payload = [] {
    std::string s(200000, '\0');
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>('a' + i % 26);
    return s;
}();

// A local server on a free 127.0.0.1 port, with the routes the tests need.
class LocalServer {
public:
    LocalServer() {
        server_.Get("/hello", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content("hi " + req.get_param_value("name"), "text/plain");
        });
        server_.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("nope", "text/plain");
        });
        server_.Get("/count", [this](const httplib::Request&, httplib::Response& res) {
            ++hits;
            res.set_content("{}", "application/json");
        });
        server_.Get("/held", [this](const httplib::Request&, httplib::Response& res) {
            // Blocks this server thread until releaseHeld(). The future is shared so that several
            // held requests can wait for the one promise.
            release_.wait();
            res.set_content("late", "text/plain");
        });
        // Sent in pieces with pauses, so the client sees it arrive in several polls.
        server_.Get("/maps/arena.jpg", [](const httplib::Request&, httplib::Response& res) {
            // The provider is called again with a growing offset until the promised size is sent:
            // 200000 bytes in pieces of up to 40000 take at least five calls, each after a 10 ms
            // pause.
            res.set_content_provider(payload.size(), "image/jpeg",
                                     [](size_t offset, size_t length, httplib::DataSink& sink) {
                                         std::this_thread::sleep_for(std::chrono::milliseconds(10));
                                         sink.write(payload.data() + offset, std::min<size_t>(length, 40000));
                                         return true;
                                     });
        });
        // Promises the whole payload, sends half, then drops the connection.
        server_.Get("/maps/broken.jpg", [](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(payload.size(), "image/jpeg",
                                     [](size_t offset, size_t, httplib::DataSink& sink) {
                                         // The first call, at offset 0, sends 100000 bytes; the
                                         // next arrives with offset 100000 and returns false,
                                         // which aborts the reply short of its promised length.
                                         if (offset >= payload.size() / 2) return false;
                                         sink.write(payload.data() + offset, payload.size() / 2);
                                         return true;
                                     });
        });
        server_.set_keep_alive_max_count(1);  // no idle connection holds up stop()
        // Bound before the thread starts, so port_ is set before that thread runs and url() can be
        // used once the constructor returns.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~LocalServer() {
        // Must come first: a handler still waiting in /held would keep the server from finishing,
        // and the join below would hang.
        releaseHeld();
        server_.stop();
        thread_.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    void releaseHeld() {
        // A promise can be set only once, and a second set_value() throws. The exchange lets a
        // test release the requests and the destructor call this again.
        if (!released_.exchange(true)) releasePromise_.set_value();
    }
    std::atomic<int> hits{0};

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::promise<void> releasePromise_;
    // Initialised from releasePromise_, so it must stay declared after it.
    std::shared_future<void> release_ = releasePromise_.get_future().share();
    std::atomic<bool> released_{false};
};

// Polls as the main loop would, one frame at a time, until `done` or a generous bound.
template <class F>
bool pollUntil(F done) {
    // At least 1 ms passes per round, so the bound is five seconds or more. `done` runs many times
    // and once more at the end, so it should only look, not change anything.
    for (int frame = 0; frame < 5000 && !done(); ++frame) {
        httpPoll();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

// The process id keeps test processes running side by side apart. Within one process the path is
// the same each time, so only one may exist at once; the constructor clears what an earlier run
// left.
struct TempDir {
    fs::path path = fs::temp_directory_path() / ("kolvane-http-" + std::to_string(::getpid()));
    TempDir() {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
    // Directory order is unspecified. The callers expect a single name, so nothing is sorted here.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (auto& e : fs::directory_iterator(path)) out.push_back(e.path().filename().string());
        return out;
    }
};

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

TEST(HttpGet, DeliversBodyAndStatusOrError) {
    LocalServer server;
    int freePort = TcpListener::listen().port();  // closed again at once: nobody listens there
    struct Case { std::string url; bool ok; long status; std::string body; };
    std::vector<Case> cases = {
        {server.url("/hello?name=" + urlEncode("Ann & Bo")), true, 200, "hi Ann & Bo"},
        {server.url("/missing"), true, 404, "nope"},  // a reply, not an error
        {"http://127.0.0.1:" + std::to_string(freePort) + "/hello", false, 0, ""},
        {"file:///etc/passwd", false, 0, ""},  // only http and https
    };
    std::vector<std::optional<HttpResponse>> got(cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // The index is captured by value because the loop is over when the callback runs; `got`
        // already has its full size, so each reply has its own slot whatever order they arrive in.
        httpGet(cases[i].url, [&got, i](const HttpResponse& r) { got[i] = r; });
    }
    ASSERT_TRUE(pollUntil([&] { return httpPending() == 0; }));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        ASSERT_TRUE(got[i]) << cases[i].url;
        EXPECT_EQ(got[i]->ok(), cases[i].ok) << cases[i].url << ": " << got[i]->error;
        EXPECT_EQ(got[i]->status, cases[i].status) << cases[i].url;
        EXPECT_EQ(got[i]->body, cases[i].body) << cases[i].url;
    }
}

TEST(HttpGet, PollNeverWaitsForTheServerAndCancelSilencesTheCallback) {
    LocalServer server;
    int calls = 0;
    HttpRequestId kept = httpGet(server.url("/held"), [&](const HttpResponse& r) {
        ++calls;
        EXPECT_EQ(r.body, "late");
    });
    HttpRequestId dropped = httpGet(server.url("/held"), [&](const HttpResponse&) { ADD_FAILURE(); });
    // No reply can come before releaseHeld() below, so a poll that waited for one would hang the
    // test here.
    for (int frame = 0; frame < 20; ++frame) httpPoll();  // the server holds the reply: polls return
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(httpPending(), 2u);
    httpCancel(dropped);
    // Cancelling the same request again must do nothing, and must not touch the one that is kept.
    httpCancel(dropped);
    server.releaseHeld();
    ASSERT_TRUE(pollUntil([&] { return calls == 1; }));
    // The cancelled request no longer counts as pending, although its reply was released too.
    EXPECT_EQ(httpPending(), 0u);
    httpCancel(kept);  // finished: harmless
}

TEST(HttpFire, RequestReachesTheServer) {
    LocalServer server;
    httpFire(server.url("/count"));
    httpFire(server.url("/count"));
    ASSERT_TRUE(pollUntil([&] { return httpPending() == 0; }));
    // There is no callback to look at, so the server's count is the evidence. Two equal addresses
    // must give two requests, not one shared or cached.
    EXPECT_EQ(server.hits, 2);
}

TEST(HttpDownload, ProgressThenCompletionAndTheFileUnderItsName) {
    LocalServer server;
    TempDir dir;
    std::vector<DownloadEvent> events, again;
    httpDownload(server.url("/maps/arena.jpg"), "arena.jpg", [&](const DownloadEvent& e) { events.push_back(e); },
                 dir.path);
    // The same name twice at once: each writes its own temporary, the file is whole either way.
    httpDownload(server.url("/maps/arena.jpg"), "arena.jpg", [&](const DownloadEvent& e) { again.push_back(e); },
                 dir.path);
    ASSERT_TRUE(pollUntil([&] { return httpPending() == 0; }));
    ASSERT_FALSE(again.empty());
    EXPECT_EQ(again.back().phase, DownloadEvent::Phase::completed) << again.back().error;

    ASSERT_GE(events.size(), 3u);  // at least two progress events and the completion
    EXPECT_EQ(events.back().phase, DownloadEvent::Phase::completed) << events.back().error;
    EXPECT_EQ(events.back().bytes, payload.size());
    EXPECT_EQ(events.back().path, dir.path / "arena.jpg");
    std::uint64_t last = 0;
    // Stops before the last event, which is the completion. Each progress event must report more
    // bytes than the one before, and the first more than zero.
    for (std::size_t i = 0; i + 1 < events.size(); ++i) {
        EXPECT_EQ(events[i].phase, DownloadEvent::Phase::progress);
        EXPECT_GT(events[i].bytes, last);
        last = events[i].bytes;
        EXPECT_EQ(events[i].total, payload.size());
    }
    EXPECT_EQ(readFile(dir.path / "arena.jpg"), payload);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"arena.jpg"});  // no temporary left
}

TEST(HttpDownload, FailureLeavesNoFileUnderTheFinalNameAndKeepsAnOlderOne) {
    LocalServer server;
    TempDir dir;
    // The unnamed stream closes at the end of this statement, so the old text is on disk before
    // the downloads start.
    std::ofstream(dir.path / "old.jpg") << "older picture";
    struct Case { std::string path, fileName; };
    std::vector<Case> cases = {
        {"/missing", "missing.jpg"},          // 404: its body is not the file
        {"/maps/broken.jpg", "broken.jpg"},   // connection dropped half way
        {"/maps/broken.jpg", "old.jpg"},      // a failed refresh keeps the file that was there
        {"/maps/arena.jpg", "../escaped.jpg"},  // a name that leaves the directory
    };
    std::vector<std::vector<DownloadEvent>> events(cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        httpDownload(server.url(cases[i].path), cases[i].fileName,
                     [&events, i](const DownloadEvent& e) { events[i].push_back(e); }, dir.path);
    }
    ASSERT_TRUE(pollUntil([&] { return httpPending() == 0; }));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        ASSERT_FALSE(events[i].empty()) << cases[i].fileName;
        EXPECT_EQ(events[i].back().phase, DownloadEvent::Phase::failed) << cases[i].fileName;
        EXPECT_NE(events[i].back().error, "") << cases[i].fileName;
    }
    // Comparing the whole listing also catches a leftover temporary, whatever it is called.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"old.jpg"});
    EXPECT_EQ(readFile(dir.path / "old.jpg"), "older picture");
    // That name would land one level up, where names() does not look.
    EXPECT_FALSE(fs::exists(dir.path.parent_path() / "escaped.jpg"));
}

TEST(UrlEncode, QueryValues) {
    struct Case { std::string value, encoded; };
    // A space becomes %20, not +, and a real + becomes %2B, so the two cannot be confused. Text
    // outside ASCII is encoded byte by byte: C3 A9 gives %C3%A9.
    for (const Case& c : {
             Case{"two words", "two%20words"},
             Case{"a,b", "a%2Cb"},
             Case{"O'Neil", "O%27Neil"},
             Case{"(x)", "%28x%29"},
             Case{"a&b=c+d", "a%26b%3Dc%2Bd"},
             Case{"Az09-._~", "Az09-._~"},
             Case{"\xC3\xA9?/#%", "%C3%A9%3F%2F%23%25"},
             Case{"", ""},
         }) {
        EXPECT_EQ(urlEncode(c.value), c.encoded) << c.value;
    }
}

TEST(HttpDownload, TheMainLoopPollsAndTheDocumentsDirectoryIsTheDefault) {
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    LocalServer server;
    TempDir dir;
    // Made after the two variables are set, since SDL chooses its drivers from them when it
    // starts.
    Harness h;
    overrideDocumentsDirectory(dir.path);
    std::optional<DownloadEvent> last;
    // No directory is passed, so the file goes to the documents directory, which the override
    // points at the temporary one.
    httpDownload(server.url("/maps/arena.jpg"), "arena.jpg", [&](const DownloadEvent& e) { last = e; });
    for (int frame = 0; frame < 5000 && httpPending(); ++frame) {  // frames only: no httpPoll() here
        h.frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Reset before the ASSERT, which leaves the test on failure and would let later tests inherit
    // a directory that TempDir deletes.
    overrideDocumentsDirectory({});
    ASSERT_TRUE(last);
    EXPECT_EQ(last->phase, DownloadEvent::Phase::completed) << last->error;
    EXPECT_EQ(readFile(dir.path / "arena.jpg"), payload);
}
