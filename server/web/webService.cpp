#include "server/web/webService.h"

#include <httplib.h>
#include <sodium.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "server/web/accountStore.h"
#include "server/web/webChecks.h"

namespace web {

namespace {

using nlohmann::json;

json reply(int result) { return json{{"result", result}}; }

// The reply of a successful "register" or "login": the account's record and its new token, never
// a password or its hash.
json userReply(const PlayerRecord& r, const std::string& token) {
    return json{{"result", resultOk}, {"playername", r.playername}, {"country", r.country}, {"wins", r.wins},
                {"losts", r.losts},   {"points", r.points},         {"token", token}};
}

// A key given exactly once; a repeated key is as good as a missing one, so that no two parts of
// the service can read different values of it.
std::optional<std::string> param(const httplib::Request& req, const char* key) {
    if (req.get_param_value_count(key) != 1) return std::nullopt;
    return req.get_param_value(key);
}

// Request text as it may appear in the log: control characters would forge log lines.
std::string loggable(std::string_view text) {
    std::string out(text.substr(0, 200));
    for (char& c : out) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    }
    return out;
}

}  // namespace

struct WebService::Impl {
    WebOptions options;
    std::string error;
    std::string settingsBody;
    std::unique_ptr<AccountStore> store;
    httplib::Server server;
    std::thread thread;
    int port = 0;

    json handle(const httplib::Request& req);
    json registerPlayer(const httplib::Request& req);
    json login(const httplib::Request& req);
    json result(const httplib::Request& req, ResultKind kind);
    void serveMap(const std::string& fileName, httplib::Response& res) const;
    void install();
};

json WebService::Impl::handle(const httplib::Request& req) {
    const auto action = param(req, "action");
    if (!action) return reply(resultUnknownAction);
    try {
        if (*action == "register") return registerPlayer(req);
        if (*action == "login") return login(req);
        if (*action == "win") return result(req, ResultKind::win);
        if (*action == "lost") return result(req, ResultKind::lost);
        if (*action == "incpoints") return result(req, ResultKind::points);
    } catch (const StoreError& e) {
        std::fprintf(stderr, "web: %s\n", e.what());
        return reply(resultServerFault);
    }
    return reply(resultUnknownAction);
}

json WebService::Impl::registerPlayer(const httplib::Request& req) {
    const auto name = param(req, "playername");
    const auto password = param(req, "password");
    const auto email = param(req, "email");
    const auto country = param(req, "country");
    if (!name || !validPlayerName(*name) || !password || !validPassword(*password) || !email ||
        !validEmail(*email) || !country || !validCountry(*country)) {
        return reply(resultBadValue);
    }
    // Spares the costly hash for the common case; the unique columns still decide a race.
    if (store->nameOrEmailTaken(*name, *email)) return reply(resultTaken);
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash, password->data(), password->size(), options.pwhashOpsLimit,
                          options.pwhashMemLimit) != 0) {
        std::fprintf(stderr, "web: password hashing failed (out of memory?)\n");
        return reply(resultServerFault);
    }
    const auto created = store->addPlayer(*name, *email, *country, hash);
    if (!created) return reply(resultTaken);
    return userReply(created->record, created->token);
}

json WebService::Impl::login(const httplib::Request& req) {
    const auto name = param(req, "playername");
    const auto email = param(req, "email");
    const auto password = param(req, "password");
    if (name.has_value() == email.has_value() || !password) return reply(resultBadValue);
    if (!validPassword(*password)) return reply(resultBadLogin);
    const auto account = name ? store->findByName(*name) : store->findByEmail(*email);
    if (!account ||
        crypto_pwhash_str_verify(account->passwordHash.c_str(), password->data(), password->size()) != 0) {
        return reply(resultBadLogin);
    }
    return userReply(account->record, store->openSession(account->id));
}

json WebService::Impl::result(const httplib::Request& req, ResultKind kind) {
    const auto name = param(req, "playername");
    if (!name || !validPlayerName(*name)) return reply(resultBadValue);
    std::int64_t points = 0;
    if (kind == ResultKind::points) {
        const auto text = param(req, "points");
        const auto value =
            text ? wholeNumberUpTo(*text, options.settings.mostPointsPerMatch()) : std::nullopt;
        if (!value) return reply(resultBadValue);
        points = *value;
    }
    const auto token = param(req, "token");
    if (!token || !store->applyResult(*token, *name, kind, points)) return reply(resultBadToken);
    return reply(resultOk);
}

void WebService::Impl::serveMap(const std::string& fileName, httplib::Response& res) const {
    res.status = 404;
    // The name is checked before any path is made of it: no separator, no "..", nothing hidden.
    if (!validMapFileName(fileName)) return;
    const auto path = options.mapsDir / fileName;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return;
    std::ifstream in(path, std::ios::binary);
    if (!in) return;
    std::string body{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    res.status = 200;
    res.set_content(std::move(body), "image/jpeg");
}

void WebService::Impl::install() {
    server.Get("/data2.php", [this](const httplib::Request& req, httplib::Response& res) {
        const bool settings = param(req, "action") == std::optional<std::string>("settings");
        res.set_header("Cache-Control", "no-store");
        res.set_content(settings ? settingsBody : handle(req).dump(), "application/json");
    });
    server.Get(R"(/maps/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
        serveMap(req.matches[1].str(), res);
    });
    server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        res.status = 500;
        res.set_content(reply(resultServerFault).dump(), "application/json");
    });
    if (options.accessLog) {
        // Keys only: values hold passwords and tokens.
        server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
            std::string line =
                "web: " + loggable(req.remote_addr) + " " + loggable(req.method) + " " + loggable(req.path);
            char sep = '?';
            for (const auto& [key, value] : req.params) {
                line += sep;
                line += loggable(key);
                sep = '&';
            }
            line += " " + std::to_string(res.status) + "\n";
            std::fwrite(line.data(), 1, line.size(), stderr);
        });
    }
    if (options.threads > 0) {
        const auto count = static_cast<std::size_t>(options.threads);
        server.new_task_queue = [count] { return new httplib::ThreadPool(count); };
    }
    // Headers and body go out in separate writes: without this, Nagle's algorithm holds the body
    // back until the client's delayed acknowledgement, some 40 ms per reply.
    server.set_tcp_nodelay(true);
    server.set_payload_max_length(64 * 1024);
    server.set_read_timeout(10, 0);
    server.set_keep_alive_timeout(options.keepAlive.count());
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
    if (s.thread.joinable()) return fail("the web service is already running");
    if (auto problem = o.settings.problem(); !problem.empty()) return fail("game settings: " + problem);
    if (o.pwhashOpsLimit < crypto_pwhash_OPSLIMIT_MIN || o.pwhashMemLimit < crypto_pwhash_MEMLIMIT_MIN) {
        return fail("the password hash parameters are below libsodium's minimum");
    }
    if (o.dbPath.empty()) o.dbPath = defaultDatabasePath();
    if (o.dbPath.empty()) return fail("no database path: set --db, or HOME or XDG_DATA_HOME");
    if (o.mapsDir.empty()) o.mapsDir = defaultMapsDir();
    if (std::error_code ec; !std::filesystem::is_directory(o.mapsDir, ec)) {
        std::fprintf(stderr, "web: the maps folder %s does not exist; map downloads will fail\n",
                     o.mapsDir.c_str());
    }
    try {
        s.store = std::make_unique<AccountStore>(o.dbPath, o.busyTimeout, o.tokenLifetime);
    } catch (const StoreError& e) {
        return fail(e.what());
    }

    json settings{{"result", resultOk},
                  {"minVersion", o.settings.minVersion},
                  {"version", o.settings.version},
                  {"numPlayers", o.settings.numPlayers},
                  {"maps", o.settings.mapNames.size()}};
    std::string names;
    for (const auto& n : o.settings.mapNames) names += (names.empty() ? "" : " ") + n;
    settings["map_names"] = names;
    s.settingsBody = settings.dump();

    s.install();
    s.port = o.port == 0 ? s.server.bind_to_any_port(o.bindAddress)
                         : (s.server.bind_to_port(o.bindAddress, o.port) ? o.port : -1);
    if (s.port <= 0) {
        s.port = 0;
        return fail("cannot listen on " + o.bindAddress + ":" + std::to_string(o.port));
    }
    s.thread = std::thread([&server = s.server] { server.listen_after_bind(); });
    // Bounded wait for the accept loop, so that a request right after start() is served.
    for (int i = 0; i < 500 && !s.server.is_running(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

void WebService::stop() {
    if (!impl_->thread.joinable()) return;
    impl_->server.stop();
    impl_->thread.join();
}

int WebService::boundPort() const { return impl_->port; }
const std::string& WebService::error() const { return impl_->error; }
const WebOptions& WebService::options() const { return impl_->options; }

}  // namespace web
