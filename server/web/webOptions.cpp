/*
 * Turns command-line options and a JSON file into WebOptions, and supplies the default paths.
 * applyWebOption handles one option at a time in the order given, writing straight into the
 * options; web-config hands over to loadSettingsFile, which replaces the game settings as a whole
 * or leaves them as they were. Checks come in two layers: each number is held to its own range
 * when it is applied, while GameSettings::problem judges how the settings fit together, after a
 * file is read and again at service start.
 */
#include "server/web/webOptions.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "server/web/webChecks.h"

namespace web {

// One to seven players give 16, 20, 30, 40, 50, 60 and 70; the service uses this as the upper
// bound for points a client reports.
std::int64_t GameSettings::mostPointsPerMatch() const {
    return std::max<std::int64_t>(16, std::int64_t{10} * numPlayers);
}

std::string GameSettings::problem() const {
    // Written as a negated <= so that a NaN on either side also counts as a problem; a plain >
    // would let it through.
    if (!(minVersion <= version)) return "the lowest version is above the highest";
    if (numPlayers < 1 || numPlayers > 7) return "the number of players must be from 1 to 7";
    if (mapNames.size() < 2) return "the map list needs at least two names";
    for (const auto& name : mapNames) {
        // The service joins the names with single spaces for its clients, so a name holding a
        // space could not be told from two names.
        if (!validMapBaseName(name)) return "a map name may hold only letters, digits, '_' and '-': " + name;
    }
    return {};
}

namespace {

// Any run of white space separates, so "a  b" gives two words; empty or blank text gives an empty
// list, which problem() refuses later.
std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> out;
    std::istringstream in{std::string(text)};
    for (std::string word; in >> word;) out.push_back(word);
    return out;
}

// The whole text must be the number: "80x" fails because parsing stops at the x, and empty text or
// a leading space or "+" fails as well. In the "80x" case out has already been set to 80, so
// callers parse into a temporary or a copy.
template <typename Number>
bool parseNumber(std::string_view text, Number& out) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc{} && end == text.data() + text.size();
}

// A setting that may come as a JSON number or a numeric text.
template <typename Number>
bool jsonNumber(const nlohmann::json& value, Number& out) {
    if (value.is_number()) {
        out = value.get<Number>();
        // For an integer target, a JSON float passes if nothing was lost: 2.0 becomes 2 and
        // compares equal, while 2.5 becomes 2 and is refused.
        return !value.is_number_float() || std::is_floating_point_v<Number> ||
               static_cast<double>(out) == value.get<double>();
    }
    // Text such as "3" is read by the same strict rules as an option's value; booleans, null,
    // arrays and objects are refused.
    return value.is_string() && parseNumber(value.get<std::string>(), out);
}

}  // namespace

bool loadSettingsFile(const std::filesystem::path& file, GameSettings& settings, std::string& error) {
    std::ifstream in(file);
    if (!in) {
        error = "cannot read the settings file " + file.string();
        return false;
    }
    // With exceptions switched off, broken JSON gives a discarded value, which is no object, so
    // the test below covers both syntax errors and a wrong top-level type.
    const auto doc = nlohmann::json::parse(in, nullptr, false);
    if (!doc.is_object()) {
        error = "the settings file " + file.string() + " is not a JSON object";
        return false;
    }
    // Work goes on in a copy of the current settings: keys absent from the file keep their values,
    // and an error halfway through leaves the caller's settings untouched.
    GameSettings next = settings;
    for (const auto& [key, value] : doc.items()) {
        bool ok = false;
        if (key == "minVersion") {
            ok = jsonNumber(value, next.minVersion);
        } else if (key == "version") {
            ok = jsonNumber(value, next.version);
        } else if (key == "numPlayers") {
            ok = jsonNumber(value, next.numPlayers);
        } else if (key == "map_names") {
            ok = value.is_string();
            if (ok) next.mapNames = words(value.get<std::string>());
        } else {
            // An unknown key is an error rather than skipped, so a misspelt one cannot leave a
            // default silently in force.
            error = "unknown key in the settings file: " + key;
            return false;
        }
        if (!ok) {
            error = "the settings file's " + key + " has the wrong kind of value";
            return false;
        }
    }
    // The merged result is judged, not the file alone: if an earlier option set the lowest version
    // to 3 and the file sets only version 2, the load fails here.
    if (auto problem = next.problem(); !problem.empty()) {
        error = problem;
        return false;
    }
    settings = std::move(next);
    return true;
}

namespace {

// Each name here needs its branch in applyWebOption, or the option is listed and then refused as
// unknown. The defaults in the help are plain text that repeats the initialisers in WebOptions, so
// a changed default must be changed in both places.
constexpr WebOptionInfo optionList[] = {
    {"web-port", "PORT", "TCP port of the web service (default 8080; 0 picks a free one)."},
    {"web-bind", "ADDRESS", "Address the web service listens on (default 127.0.0.1, loopback only)."},
    {"db", "FILE",
     "Account database (default $XDG_DATA_HOME/kolvane-server/kolvane.db, else ~/.local/share/...)."},
    {"maps-dir", "DIR", "Map pictures served under /maps/ (default server-maps/ next to the program)."},
    {"web-config", "FILE", "JSON game settings: minVersion, version, numPlayers, map_names."},
    {"min-version", "X", "Lowest app version allowed to play (default 1)."},
    {"max-version", "X", "Highest app version allowed to play (default 1)."},
    {"num-players", "N", "Opponents of an online match, 1 to 7 (default 1)."},
    {"map-names", "\"A B ...\"",
     "Map base names, the first two voted on (default \"bg_hotel bg_dojo bg_road\")."},
    {"pwhash-ops", "N", "Argon2id passes per password hash (default 2)."},
    {"pwhash-mem-kib", "KIB", "Argon2id memory per password hash (default 65536)."},
    {"token-days", "N", "Lifetime of a sign-in token in days (default 30)."},
    {"web-threads", "N", "Event loops serving the web connections (default 0: one per core, at most 8)."},
    {"header-timeout-ms", "MS", "Time a client has for a request's headers (default 10000)."},
    {"keep-alive-ms", "MS", "Time a kept-alive connection may idle between requests (default 5000)."},
    {"max-header-bytes", "BYTES", "Request line and headers together; larger gets 431 (default 8192)."},
    {"max-headers", "N", "Headers of one request; more gets 431 (default 64)."},
    {"web-max-connections", "N", "Web connections in all (default 4096)."},
    {"web-max-per-address", "N", "Web connections from one address (default 256: room for players behind one NAT)."},
    {"web-backlog", "N", "Connections waiting to be accepted (default 4096, at least 1024)."},
    {"hash-workers", "N", "Threads hashing passwords (default 0: one per core)."},
    {"hash-queue", "N", "Logins and registrations waiting for a hash worker; past it the reply is result 503 (default 64)."},
    {"busy-timeout-ms", "MS", "How long a database write waits for another (default 10000)."},
    {"access-log", "on|off", "One line per request on stderr, without query values (default on)."},
};

}  // namespace

// The span views an array with static storage, so it stays valid for the whole run.
std::span<const WebOptionInfo> webOptionList() { return optionList; }

bool applyWebOption(WebOptions& options, std::string_view name, std::string_view value, std::string& error) {
    // Sets the message and returns false, so a branch can return its result directly. A port of
    // 70000 reads: --web-port wants a port from 0 to 65535 (got "70000").
    auto bad = [&](std::string_view what) {
        error = "--" + std::string(name) + " wants " + std::string(what) + " (got \"" + std::string(value) +
                "\")";
        return false;
    };
    // Parses into a temporary of the target's own type, so a refused value leaves the option as it
    // was. The bounds are compared with that type directly; unsigned targets are therefore given
    // unsigned bounds such as 1ull or std::size_t{8}, which avoids comparing mixed signs.
    auto number = [&](auto& out, auto least, auto most) {
        std::remove_reference_t<decltype(out)> parsed{};
        if (!parseNumber(value, parsed) || parsed < least || parsed > most) return false;
        out = parsed;
        return true;
    };

    GameSettings& s = options.settings;
    if (name == "web-port") {
        if (!number(options.port, 0, 65535)) return bad("a port from 0 to 65535");
    } else if (name == "web-bind") {
        if (value.empty()) return bad("an address");
        options.bindAddress = value;
    } else if (name == "db") {
        if (value.empty()) return bad("a file path");
        options.dbPath = value;
    } else if (name == "maps-dir") {
        if (value.empty()) return bad("a folder path");
        options.mapsDir = value;
    } else if (name == "web-config") {
        // loadSettingsFile has already set error on failure, so its result is passed on as it is.
        // Options given after this one change the loaded settings further.
        return loadSettingsFile(std::filesystem::path(value), s, error);
    } else if (name == "min-version") {
        // The lowest and highest version are not compared here: with "--min-version 3
        // --max-version 4" the highest is still its default 1 when the 3 arrives.
        if (!number(s.minVersion, 0.0, 1e9)) return bad("a version number");
    } else if (name == "max-version") {
        if (!number(s.version, 0.0, 1e9)) return bad("a version number");
    } else if (name == "num-players") {
        if (!number(s.numPlayers, 1, 7)) return bad("a number from 1 to 7");
    } else if (name == "map-names") {
        // Taken without a check; a bad name or a list of fewer than two shows up in problem().
        s.mapNames = words(value);
    } else if (name == "pwhash-ops") {
        if (!number(options.pwhashOpsLimit, 1ull, 64ull)) return bad("a number of passes from 1 to 64");
    } else if (name == "pwhash-mem-kib") {
        std::size_t kib = 0;
        if (!number(kib, std::size_t{8}, std::size_t{4} << 20)) return bad("KiB from 8 to 4194304");
        // The option counts KiB but the field holds bytes: 65536 << 10 is 67108864, which
        // hashPassword divides by 1024 again. The upper bound of 4194304 KiB is 4 GiB.
        options.pwhashMemLimit = kib << 10;
    } else if (name == "token-days") {
        int days = 0;
        if (!number(days, 1, 3650)) return bad("days from 1 to 3650");
        // The hours convert to the field's seconds without loss; the longest lifetime, 3650 days,
        // is 87600 hours or 315360000 seconds.
        options.tokenLifetime = std::chrono::hours(24 * days);
    } else if (name == "web-threads") {
        if (!number(options.threads, 0, 64)) return bad("a thread count from 0 to 64");
    } else if (name == "header-timeout-ms" || name == "keep-alive-ms") {
        int ms = 0;
        // Both timeouts share this range; the name then picks the field that receives the value.
        if (!number(ms, 100, 3600000)) return bad("milliseconds from 100 to 3600000");
        (name == "keep-alive-ms" ? options.keepAlive : options.headerTimeout) = std::chrono::milliseconds(ms);
    } else if (name == "max-header-bytes") {
        if (!number(options.maxHeaderBytes, std::size_t{256}, std::size_t{1} << 20))
            return bad("bytes from 256 to 1048576");
    } else if (name == "max-headers") {
        if (!number(options.maxHeaders, std::size_t{4}, std::size_t{10000})) return bad("a count from 4 to 10000");
    } else if (name == "web-max-connections") {
        if (!number(options.maxConnections, std::size_t{1}, std::size_t{1000000})) return bad("a count from 1 to 1000000");
    } else if (name == "web-max-per-address") {
        if (!number(options.maxPerAddress, std::size_t{1}, std::size_t{1000000})) return bad("a count from 1 to 1000000");
    } else if (name == "web-backlog") {
        if (!number(options.backlog, 1024, 1 << 20)) return bad("a count from 1024 to 1048576");
    } else if (name == "hash-workers") {
        // 0 is stored as it is and replaced by the number of usable cores when the service starts.
        if (!number(options.hashWorkers, 0, 1024)) return bad("a thread count from 0 to 1024");
    } else if (name == "hash-queue") {
        if (!number(options.hashQueue, std::size_t{1}, std::size_t{100000})) return bad("a count from 1 to 100000");
    } else if (name == "busy-timeout-ms") {
        int ms = 0;
        if (!number(ms, 0, 600000)) return bad("milliseconds from 0 to 600000");
        options.busyTimeout = std::chrono::milliseconds(ms);
    } else if (name == "access-log") {
        if (value != "on" && value != "off") return bad("on or off");
        options.accessLog = value == "on";
    } else {
        error = "unknown option --" + std::string(name);
        return false;
    }
    // The settings as a whole (bounds in order, map names) are checked when the service starts.
    return true;
}

std::filesystem::path defaultDatabasePath() {
    std::filesystem::path base;
    // A relative XDG_DATA_HOME is ignored, as if it were unset, and HOME is tried next; otherwise
    // the database's place would depend on the directory the program was started from.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = std::filesystem::path(home) / ".local" / "share";
    } else {
        // The empty path is the signal for "no place known"; the service's start turns it into an
        // error that names the variables to set.
        return {};
    }
    return base / "kolvane-server" / "kolvane.db";
}

std::filesystem::path defaultMapsDir() {
    std::error_code ec;
    // Linux keeps this link to the running executable, so the folder is found whatever the working
    // directory is. If the link cannot be read, ec is set instead of an exception thrown, and the
    // working directory takes its place.
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return (ec ? std::filesystem::current_path() : exe.parent_path()) / "server-maps";
}

}  // namespace web
