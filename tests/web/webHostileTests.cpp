// The web service against unfriendly clients, over raw sockets: idle, half-sent and dripping
// connections, header floods, pipelines, smuggled bodies, heads framed against the standard, range
// floods, links out of the maps folder, crowds from one address or filling every place, login
// floods and password guessing.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "tests/web/webFixture.h"

namespace {

using namespace std::chrono_literals;
using webtest::json;

// A blocking loopback connection that writes bytes as given and reads HTTP replies.
class Raw {
public:
    explicit Raw(int port, const char* from = nullptr) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (from) {
            sockaddr_in local{};
            local.sin_family = AF_INET;
            inet_pton(AF_INET, from, &local.sin_addr);
            ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
        }
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~Raw() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool connected() const { return connected_; }
    bool send(const std::string& data) {
        std::size_t sent = 0;
        while (sent < data.size()) {
            const ssize_t n = ::send(fd_, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }
    // Reads until `done(received)` or the peer closes or `limit` passes.
    const std::string& readUntil(const std::function<bool(const std::string&)>& done,
                                 std::chrono::milliseconds limit = 5000ms) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done(in_) && !closed_ && std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0) continue;
            char chunk[65536];
            const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n > 0) in_.append(chunk, static_cast<std::size_t>(n));
            else closed_ = true;
        }
        return in_;
    }
    bool waitClosed(std::chrono::milliseconds limit = 5000ms) {
        readUntil([](const std::string&) { return false; }, limit);
        return closed_;
    }
    const std::string& received() const { return in_; }
    // Leaves at once with a reset, as a client that is killed does; what was unsent is lost.
    void resetNow() {
        linger hard{1, 0};
        setsockopt(fd_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
    bool connected_ = false;
    bool closed_ = false;
    std::string in_;
};

struct Reply {
    int status = 0;
    std::string headers;
    std::string body;
};

// The complete replies at the front of text (each with a Content-Length, as the service sends).
std::vector<Reply> replies(const std::string& text) {
    std::vector<Reply> out;
    std::size_t at = 0;
    for (;;) {
        const auto end = text.find("\r\n\r\n", at);
        if (end == std::string::npos) break;
        Reply r;
        r.headers = text.substr(at, end - at);
        r.status = std::atoi(r.headers.c_str() + r.headers.find(' ') + 1);
        std::size_t length = 0;
        if (const auto cl = r.headers.find("Content-Length: "); cl != std::string::npos)
            length = std::strtoull(r.headers.c_str() + cl + 16, nullptr, 10);
        if (text.size() < end + 4 + length) break;
        r.body = text.substr(end + 4, length);
        out.push_back(std::move(r));
        at = end + 4 + length;
    }
    return out;
}

auto hasReplies(std::size_t n) {
    return [n](const std::string& text) { return replies(text).size() >= n; };
}

std::string request(const std::string& target, const std::string& extra = "") {
    return "GET " + target + " HTTP/1.1\r\nHost: x\r\n" + extra + "\r\n";
}

class WebHostileTest : public webtest::WebServiceTest {
protected:
    void startWith(const std::function<void(web::WebOptions&)>& change) {
        auto o = webtest::testOptions(dir);
        change(o);
        start(o);
    }
    int port() const { return service->boundPort(); }
    // The replies to one request sent on a fresh connection, once the first has come.
    std::vector<Reply> askFresh(const std::string& text) {
        Raw c(port());
        c.send(text);
        return replies(c.readUntil(hasReplies(1)));
    }
    // One "settings" on a fresh connection; its reply status (0: none came).
    int freshSettings() {
        auto got = askFresh(request("/data2.php?action=settings"));
        return got.empty() ? 0 : got[0].status;
    }
};

TEST_F(WebHostileTest, HeldConnectionsDelayNoOneAndGoAtTheirDeadlines) {
    startWith([](web::WebOptions& o) {
        o.headerTimeout = 400ms;
        o.keepAlive = 400ms;
    });
    std::vector<std::unique_ptr<Raw>> idle, halfSent, dripping, keptAlive;
    for (int i = 0; i < 60; ++i) idle.push_back(std::make_unique<Raw>(port()));
    for (int i = 0; i < 30; ++i) {
        halfSent.push_back(std::make_unique<Raw>(port()));
        halfSent.back()->send("GET /data2.php?action=settings HTTP/1.1\r\nHost: x\r\nX-Wait: ");
    }
    for (int i = 0; i < 10; ++i) {
        dripping.push_back(std::make_unique<Raw>(port()));
        dripping.back()->send("GET /data2.php?action=settings HTTP/1.1\r\n");
    }
    for (int i = 0; i < 5; ++i) {
        keptAlive.push_back(std::make_unique<Raw>(port()));
        keptAlive.back()->send(request("/data2.php?action=settings"));
        EXPECT_EQ(replies(keptAlive.back()->readUntil(hasReplies(1))).size(), 1u);
    }
    EXPECT_EQ(freshSettings(), 200) << "answered while the others hold their connections";
    // The drip goes on, a byte at a time, past the header deadline.
    for (int step = 0; step < 8; ++step) {
        for (auto& d : dripping) d->send("X");
        std::this_thread::sleep_for(100ms);
    }
    const struct {
        const char* name;
        std::vector<std::unique_ptr<Raw>>& group;
    } groups[] = {{"idle from the start", idle}, {"half-sent headers", halfSent},
                  {"dripping headers", dripping}, {"kept alive after a reply", keptAlive}};
    for (const auto& g : groups) {
        SCOPED_TRACE(g.name);
        for (auto& c : g.group) EXPECT_TRUE(c->waitClosed(3000ms));
    }
    for (auto& c : halfSent) EXPECT_TRUE(replies(c->received()).empty()) << "no request was made of half a header";
    EXPECT_EQ(freshSettings(), 200);
}

TEST_F(WebHostileTest, ConnectionsCutAtTheirDeadlinesNeverCutANewcomerOnTheirDescriptor) {
    // Descriptors freed by connections that went (at a deadline or by their client) are at once
    // taken by newcomers; the deadline watch must never act on an old connection's descriptor.
    startWith([](web::WebOptions& o) {
        o.headerTimeout = 200ms;
        o.keepAlive = 200ms;
    });
    std::vector<std::unique_ptr<Raw>> idle;
    int asked = 0, unanswered = 0;
    auto now = std::chrono::steady_clock::now();
    const auto until = now + 1500ms;
    auto renew = now;
    for (; now < until; now = std::chrono::steady_clock::now()) {
        if (now >= renew) {
            // Held past their deadline, so that the watch cuts them before they are let go.
            idle.clear();
            for (int i = 0; i < 10; ++i) idle.push_back(std::make_unique<Raw>(port()));
            renew = now + 300ms;
        }
        Raw c(port());
        c.send(request("/data2.php?action=settings"));
        ++asked;
        if (replies(c.readUntil(hasReplies(1), 2000ms)).size() != 1) ++unanswered;
    }
    EXPECT_GT(asked, 100);
    EXPECT_EQ(unanswered, 0) << "of " << asked;
}

TEST_F(WebHostileTest, MalformedAndGreedyRequestsAreRefusedAndCloseTheirConnection) {
    startWith([](web::WebOptions& o) {
        o.maxHeaderBytes = 4096;
        o.maxHeaders = 16;
    });
    const std::string token = registerPlayer("ana", "ana@mail.org")["token"];
    std::string manyHeaders, longHeaders;
    for (int i = 0; i < 17; ++i) manyHeaders += "X-" + std::to_string(i) + ": 1\r\n";
    longHeaders = "X-Long: " + std::string(5000, 'a') + "\r\n";
    std::string flood;
    for (int i = 0; i < 20000; ++i) flood += "X-Flood: " + std::to_string(i) + "\r\n";
    const std::string smuggled = request("/data2.php?action=win&playername=ana&token=" + token);
    const struct {
        const char* name;
        std::string request;
        int status;
    } cases[] = {
        {"more headers than the cap", request("/data2.php?action=settings", manyHeaders), 431},
        {"headers longer than the cap", request("/data2.php?action=settings", longHeaders), 431},
        {"an endless run of header lines", request("/data2.php?action=settings", flood), 431},
        {"a GET with a body that is a request", request("/data2.php?action=settings", "Content-Length: " +
                                                    std::to_string(smuggled.size()) + "\r\n") + smuggled, 400},
        {"a GET with a chunked body", request("/data2.php?action=settings", "Transfer-Encoding: chunked\r\n") +
                                          "5\r\nhello\r\n0\r\n\r\n", 400},
        {"a method other than GET", "POST /data2.php?action=settings HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n",
         405},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Raw raw(port());
        raw.send(c.request);  // may fail once the service has closed
        EXPECT_TRUE(raw.waitClosed());
        const auto got = replies(raw.received());
        ASSERT_EQ(got.size(), 1u) << raw.received().substr(0, 300);
        EXPECT_EQ(got[0].status, c.status);
    }
    EXPECT_EQ(loginByName("ana")["wins"], 0) << "the smuggled request never ran";
    EXPECT_EQ(freshSettings(), 200);
}

TEST_F(WebHostileTest, RequestsFramedAgainstTheStandardGet400AndCloseTheirConnection) {
    // A proxy in front may read each of these another way than the service would: a smuggled
    // request, another header or a shorter target. None is guessed at.
    webtest::writeFile(dir.path / "maps" / "bg_hotel.jpg", "JPEG");
    const std::string token = registerPlayer("ana", "ana@mail.org")["token"];
    const std::string smuggled = request("/data2.php?action=win&playername=ana&token=" + token);
    const std::string settings = "GET /data2.php?action=settings HTTP/1.1\r\n";
    using namespace std::string_literals;
    const struct {
        const char* name;
        std::string request;
    } refused[] = {
        {"white space before a colon hides a length", settings + "Host: x\r\nContent-Length : " +
                                                          std::to_string(smuggled.size()) + "\r\n\r\n" + smuggled},
        {"white space before a colon hides chunking", settings + "Host: x\r\nTransfer-Encoding : chunked\r\n\r\n" +
                                                          "5\r\nhello\r\n0\r\n\r\n"},
        {"a tab before a colon", settings + "Host: x\r\nContent-Length\t: 5\r\n\r\nhello"},
        {"HTTP/1.1 without Host", settings + "\r\n"},
        {"two Host headers", settings + "Host: x\r\nHost: y\r\n\r\n"},
        {"two Host headers, one in lower case", settings + "Host: x\r\nhost: x\r\n\r\n"},
        {"a header folded onto a second line", settings + "Host: x\r\nX-A: one\r\n two\r\n\r\n"},
        {"a header folded with a tab", settings + "Host: x\r\nX-A: one\r\n\ttwo\r\n\r\n"},
        {"a folded line that renames the Host header", settings + "Host: x\r\n y\r\n\r\n"},
        {"a space inside the target", "GET /data2.php?action=settings junk HTTP/1.1\r\nHost: x\r\n\r\n"},
        {"a space inside the query", "GET /data2.php?action=set tings HTTP/1.1\r\nHost: x\r\n\r\n"},
        {"a raw NUL in the query", "GET /data2.php?action=settings\0junk HTTP/1.1\r\nHost: x\r\n\r\n"s},
        {"a raw NUL in a map's name", "GET /maps/bg_hotel.jpg\0.txt HTTP/1.1\r\nHost: x\r\n\r\n"s},
        {"a raw NUL in a header's value", settings + "Host: x\r\nX-A: a\0b\r\n\r\n"s},
        {"a raw NUL in the Host header", settings + "Host: x\0y\r\n\r\n"s},
        {"a raw NUL in a header's name", settings + "Host: x\r\nX-\0A: ab\r\n\r\n"s},
        {"a bare CR inside a value", settings + "Host: x\r\nX-A: a\rb\r\n\r\n"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        Raw raw(port());
        raw.send(c.request);  // may fail once the service has closed
        EXPECT_TRUE(raw.waitClosed());
        const auto got = replies(raw.received());
        EXPECT_EQ(got.size(), 1u) << raw.received().substr(0, 300);
        if (!got.empty()) {
            EXPECT_EQ(got[0].status, 400);
        }
    }
    EXPECT_EQ(loginByName("ana")["wins"], 0) << "the smuggled request never ran";

    // Forms the standard allows stay served, and an encoded NUL is only a character that no
    // action or map is named with.
    const struct {
        const char* name;
        std::string request;
        int status;
        int result;  // of a "/data2.php" reply; 0 for a map
    } served[] = {
        {"the usual form", request("/data2.php?action=settings"), 200, 200},
        {"HTTP/1.0 without Host", "GET /data2.php?action=settings HTTP/1.0\r\n\r\n", 200, 200},
        {"no space after a colon, an empty value", settings + "Host:x\r\nX-E:\r\n\r\n", 200, 200},
        {"bare line feeds", "GET /data2.php?action=settings HTTP/1.1\nHost: x\n\n", 200, 200},
        {"a tab inside a value", settings + "Host: x\r\nX-A: a\tb\r\n\r\n", 200, 200},
        {"an encoded NUL in the query", request("/data2.php?action=settings%00junk"), 200, 404},
        {"an encoded NUL in a map's name", request("/maps/bg_hotel.jpg%00.txt"), 404, 0},
    };
    for (const auto& c : served) {
        SCOPED_TRACE(c.name);
        const auto got = askFresh(c.request);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].status, c.status);
        if (c.result) {
            EXPECT_EQ(json::parse(got[0].body, nullptr, false)["result"], c.result) << got[0].body;
        }
    }
}

TEST_F(WebHostileTest, PipelinedRequestsAreAllAnsweredInOrderOnOneConnection) {
    const std::string token = registerPlayer("ana", "ana@mail.org")["token"];
    const std::string win = request("/data2.php?action=win&playername=ana&token=" + token);
    std::string pipeline = win + win + win + request("/data2.php?action=nope") +
                           request("/data2.php?action=lost&playername=ana&token=" + token);
    for (int i = 0; i < 4; ++i) pipeline += request("/data2.php?action=settings");
    pipeline += request("/data2.php?action=login&playername=ana&password=pw");
    Raw raw(port());
    ASSERT_TRUE(raw.send(pipeline));
    const auto got = replies(raw.readUntil(hasReplies(10)));
    ASSERT_EQ(got.size(), 10u) << raw.received();
    const int expected[] = {200, 200, 200, 404, 200, 200, 200, 200, 200, 200};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(got[i].status, 200) << i;
        EXPECT_EQ(json::parse(got[i].body, nullptr, false)["result"], expected[i]) << i << " " << got[i].body;
    }
    for (int i = 5; i < 9; ++i) EXPECT_TRUE(json::parse(got[i].body).contains("map_names")) << i;
    EXPECT_EQ(json::parse(got[9].body)["wins"], 3);
    EXPECT_EQ(json::parse(got[9].body)["losts"], 1);
    // Many requests, one after the other, on the same kept-alive connection.
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(raw.send(request("/data2.php?action=settings")));
    EXPECT_EQ(replies(raw.readUntil(hasReplies(210))).size(), 210u);
}

TEST_F(WebHostileTest, MapsComeWholeOnceAndNeverFromOutsideTheirFolder) {
    const std::string picture(100 * 1024, 'J');
    webtest::writeFile(dir.path / "maps" / "bg_dojo.jpg", picture);
    webtest::writeFile(dir.path / "outside.jpg", "secret");
    std::filesystem::create_symlink(dir.path / "outside.jpg", dir.path / "maps" / "bg_out.jpg");
    std::filesystem::create_symlink("/etc/passwd", dir.path / "maps" / "bg_passwd.jpg");
    std::filesystem::create_directories(dir.path / "maps" / "bg_folder.jpg");
    auto ranges = [](int parts) {
        std::string header = "Range: bytes=0-0";
        for (int i = 1; i < parts; ++i) header += "," + std::to_string(i * 10) + "-" + std::to_string(i * 10 + 5);
        return header + "\r\n";
    };
    const struct {
        const char* name;
        std::string request;
        int status;
        std::size_t bodySize;  // npos: the refusal's own text
    } cases[] = {
        {"a map", request("/maps/bg_dojo.jpg"), 200, picture.size()},
        {"a map asked for in 500 ranges", request("/maps/bg_dojo.jpg", ranges(500)), 200, picture.size()},
        {"a map asked for in 2,600 ranges, past the header cap", request("/maps/bg_dojo.jpg", ranges(2600)), 431,
         std::string::npos},
        {"a link to a file outside the folder", request("/maps/bg_out.jpg"), 404, 0},
        {"a link to a system file", request("/maps/bg_passwd.jpg"), 404, 0},
        {"a folder named like a map", request("/maps/bg_folder.jpg"), 404, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = askFresh(c.request);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].status, c.status);
        if (c.bodySize != std::string::npos) {
            EXPECT_EQ(got[0].body.size(), c.bodySize);
        }
        EXPECT_LE(got[0].body.size(), picture.size()) << "one copy at most";
        EXPECT_EQ(got[0].body.find("secret"), std::string::npos);
    }
}

TEST_F(WebHostileTest, AClientGoneInTheMiddleOfAMapEndsOnlyItsOwnDownload) {
    // A map far larger than the socket buffers, so that the client leaves while it is being sent.
    webtest::writeFile(dir.path / "maps" / "bg_big.jpg", std::string(16 << 20, 'J'));
    for (int i = 0; i < 6; ++i) {
        auto leaving = std::make_unique<Raw>(port());
        leaving->send(request("/maps/bg_big.jpg"));
        leaving->readUntil([](const std::string& text) { return text.size() > 100000; });
        // Half of them with a reset, half with a plain close (the service then writes into a reset).
        if (i % 2) leaving->resetNow();
        leaving.reset();
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(freshSettings(), 200) << "the service (and this process) lives on";
}

TEST_F(WebHostileTest, ACrowdFromOneAddressIsCappedAndOthersAreServed) {
    startWith([](web::WebOptions& o) { o.maxPerAddress = 3; });
    std::vector<std::unique_ptr<Raw>> crowd;
    for (int i = 0; i < 3; ++i) crowd.push_back(std::make_unique<Raw>(port(), "127.0.0.7"));
    for (auto& c : crowd) {
        c->send(request("/data2.php?action=settings"));
        ASSERT_EQ(replies(c->readUntil(hasReplies(1))).size(), 1u);
    }
    Raw fourth(port(), "127.0.0.7");
    fourth.send(request("/data2.php?action=settings"));
    EXPECT_TRUE(fourth.waitClosed());
    EXPECT_TRUE(replies(fourth.received()).empty()) << fourth.received();
    Raw other(port(), "127.0.0.8");
    other.send(request("/data2.php?action=settings"));
    EXPECT_EQ(replies(other.readUntil(hasReplies(1))).size(), 1u);
}

TEST_F(WebHostileTest, AtTheConnectionLimitANewcomerTakesThePlaceOfTheOldestWaitingConnection) {
    webtest::writeFile(dir.path / "maps" / "bg_big.jpg", std::string(16 << 20, 'J'));
    startWith([](web::WebOptions& o) {
        o.maxConnections = 12;
        o.maxPerAddress = 6;
        o.threads = 2;
        // Far beyond the test: only a newcomer can free a place.
        o.headerTimeout = 20s;
        o.keepAlive = 20s;
    });
    // The oldest connection is in the middle of a reply (a map it does not read): never cut.
    Raw busy(port(), "127.0.0.10");
    busy.send(request("/maps/bg_big.jpg"));
    busy.readUntil([](const std::string& text) { return text.size() > 1000; });
    // Then one kept alive after a reply, and the rest idle from the start, from two addresses.
    Raw keptAlive(port(), "127.0.0.10");
    keptAlive.send(request("/data2.php?action=settings"));
    ASSERT_EQ(replies(keptAlive.readUntil(hasReplies(1))).size(), 1u);
    std::vector<std::unique_ptr<Raw>> idle;
    for (int i = 0; i < 10; ++i) {
        idle.push_back(std::make_unique<Raw>(port(), i < 4 ? "127.0.0.10" : "127.0.0.11"));
        std::this_thread::sleep_for(5ms);  // a clear order of age
    }
    std::this_thread::sleep_for(100ms);
    auto open = [](Raw& c) { return !c.waitClosed(1ms); };
    ASSERT_TRUE(open(keptAlive));
    for (auto& c : idle) ASSERT_TRUE(open(*c));

    // Each newcomer is answered at once, and the oldest waiting connection gives up its place.
    // The newcomers stay, kept alive: younger than every other.
    std::vector<std::unique_ptr<Raw>> newcomers;
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        newcomers.push_back(std::make_unique<Raw>(port(), "127.0.0.12"));
        Raw& newcomer = *newcomers.back();
        ASSERT_TRUE(newcomer.send(request("/data2.php?action=settings")));
        EXPECT_EQ(replies(newcomer.readUntil(hasReplies(1), 2000ms)).size(), 1u);
        Raw& oldest = n == 0 ? keptAlive : *idle[static_cast<std::size_t>(n - 1)];
        EXPECT_TRUE(oldest.waitClosed(2000ms));
    }
    for (std::size_t i = 2; i < idle.size(); ++i) EXPECT_TRUE(open(*idle[i])) << i;
    // The map is still coming.
    const std::size_t before = busy.received().size();
    busy.readUntil([&](const std::string& text) { return text.size() > before + 100000; });
    EXPECT_GT(busy.received().size(), before + 100000);

    // When every place is taken by a reply being sent, a newcomer is closed at once, unanswered;
    // a place given back is taken again.
    startWith([](web::WebOptions& o) {
        o.maxConnections = 2;
        o.headerTimeout = 20s;
    });
    std::vector<std::unique_ptr<Raw>> downloads;
    for (int i = 0; i < 2; ++i) {
        downloads.push_back(std::make_unique<Raw>(port()));
        downloads.back()->send(request("/maps/bg_big.jpg"));
        downloads.back()->readUntil([](const std::string& text) { return text.size() > 1000; });
    }
    Raw refused(port());
    refused.send(request("/data2.php?action=settings"));
    EXPECT_TRUE(refused.waitClosed(2000ms));
    EXPECT_TRUE(replies(refused.received()).empty());
    downloads.pop_back();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(freshSettings(), 200);
}

TEST_F(WebHostileTest, AFullHashQueueAnswersAtOnceWithItsOwnCode) {
    startWith([](web::WebOptions& o) {
        o.hashWorkers = 1;
        o.hashQueue = 1;
        o.pwhashOpsLimit = 3;
        o.pwhashMemLimit = std::size_t{16} << 20;
    });
    ASSERT_EQ(registerPlayer("ana", "ana@mail.org")["result"], 200);
    constexpr int crowd = 12;
    std::vector<std::unique_ptr<Raw>> logins;
    for (int i = 0; i < crowd; ++i) logins.push_back(std::make_unique<Raw>(port()));
    for (auto& c : logins) c->send(request("/data2.php?action=login&playername=ana&password=pw"));
    std::map<int, int> results;
    for (auto& c : logins) {
        const auto got = replies(c->readUntil(hasReplies(1), 20000ms));
        ASSERT_EQ(got.size(), 1u);
        ++results[json::parse(got[0].body)["result"].get<int>()];
    }
    EXPECT_GE(results[200], 1);
    EXPECT_GE(results[503], 1) << "one worker and a queue of one cannot take twelve at once";
    EXPECT_EQ(results[200] + results[503], crowd);
    EXPECT_EQ(freshSettings(), 200);
}

TEST_F(WebHostileTest, GuessingIsSlowedPerNameWithoutLockingThePlayerOutForLong) {
    ASSERT_EQ(registerPlayer("ana", "ana@mail.org")["result"], 200);
    ASSERT_EQ(registerPlayer("bob", "bob@mail.org")["result"], 200);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(loginByName("ana", "guess" + std::to_string(i))["result"], 401) << i;
    EXPECT_EQ(loginByName("ana")["result"], 429) << "even the right password waits its turn";
    EXPECT_EQ(get("/data2.php?action=login&email=ANA@mail.org&password=pw")["result"], 429)
        << "the account's count, by e-mail address too";
    EXPECT_EQ(loginByName("bob")["result"], 200) << "another name from the same address is let in";
    EXPECT_EQ(loginByName("nobody", "x")["result"], 401);
    std::this_thread::sleep_for(1100ms);
    EXPECT_EQ(loginByName("ana")["result"], 200) << "after a second the player is let in again";
    EXPECT_EQ(loginByName("ana", "wrong")["result"], 401) << "and the success cleared the count";
}

TEST_F(WebHostileTest, GuessesCheckedSideBySideGetNoMoreTriesThanOneAfterAnother) {
    // Workers enough for every guess at once, and a hash slow enough for all of them to be in flight
    // together: the name's five free failures must still be five.
    startWith([](web::WebOptions& o) {
        o.hashWorkers = 12;
        o.pwhashOpsLimit = 3;
        o.pwhashMemLimit = std::size_t{8} << 20;
    });
    ASSERT_EQ(registerPlayer("ana", "ana@mail.org")["result"], 200);
    constexpr int guesses = 12;
    std::vector<std::unique_ptr<Raw>> crowd;
    for (int i = 0; i < guesses; ++i) crowd.push_back(std::make_unique<Raw>(port()));
    for (int i = 0; i < guesses; ++i)
        crowd[i]->send(request("/data2.php?action=login&playername=ana&password=guess" + std::to_string(i)));
    std::map<int, int> results;
    for (auto& c : crowd) {
        const auto got = replies(c->readUntil(hasReplies(1), 20000ms));
        ASSERT_EQ(got.size(), 1u);
        ++results[json::parse(got[0].body)["result"].get<int>()];
    }
    EXPECT_EQ(results[401], 5) << "only the free failures are heard";
    EXPECT_EQ(results[429], guesses - 5);
    // Right passwords from one address give their tries back: a crowd behind one address that
    // signs in often is never slowed for it.
    for (int i = 0; i < 60; ++i) ASSERT_EQ(registerPlayer("p" + std::to_string(i), "p" + std::to_string(i) + "@mail.org")["result"], 200);
    for (int i = 0; i < 60; ++i) ASSERT_EQ(loginByName("p" + std::to_string(i))["result"], 200) << i;
}

}  // namespace
