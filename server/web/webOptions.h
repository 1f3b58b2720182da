// What the web service is told at start: where it listens, where it keeps its data, the game
// settings it hands out and the cost of its password hashes. The program's option parsing reuses
// takeWebOption, so that the web service's options live in one place.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace web {

// The settings every game loads after signing in.
struct GameSettings {
    double minVersion = 1;  // lowest app version allowed to play
    double version = 1;     // highest app version allowed to play
    int numPlayers = 1;     // other players an online match is made with, 1 to 7
    // Map base names; the first two are the candidates of the map vote. "bg_dojo" exists only on
    // the service, so the default list makes a game download one map and its thumbnail.
    std::vector<std::string> mapNames{"bg_hotel", "bg_dojo", "bg_road"};

    // The most points one match can give: 10 per online opponent, or 16 against bots (4 bots all
    // against the player, 4 points each), whichever is larger.
    std::int64_t mostPointsPerMatch() const;
    // Empty when the settings hold together, else what is wrong.
    std::string problem() const;
};

struct WebOptions {
    std::string bindAddress = "127.0.0.1";
    int port = 8080;                // 0: any free port (see WebService::boundPort)
    std::filesystem::path dbPath;   // empty: defaultDatabasePath()
    std::filesystem::path mapsDir;  // empty: "server-maps" next to the executable
    GameSettings settings;
    // Argon2id cost of every stored password: libsodium's interactive level by default
    // (about 80 ms and 64 MiB per hash or check).
    unsigned long long pwhashOpsLimit = 2;
    std::size_t pwhashMemLimit = std::size_t{64} << 20;
    std::chrono::seconds tokenLifetime = std::chrono::hours(24 * 30);
    std::chrono::milliseconds busyTimeout{10000};  // how long a write waits for another
    // Connections: a client has this long for a request's headers (from its first byte, or from
    // the connection's start); a kept-alive connection may idle this long between requests.
    std::chrono::milliseconds headerTimeout{10000};
    std::chrono::milliseconds keepAlive{5000};
    std::size_t maxHeaderBytes = 8192;  // request line and headers together
    std::size_t maxHeaders = 64;
    std::size_t maxConnections = 4096;  // in all
    std::size_t maxPerAddress = 256;    // from one address (many players may share one)
    int backlog = 4096;                 // connections waiting for their accept
    int threads = 0;                    // event loops serving the sockets; 0: one per core, at most 8
    // Password hashes run on their own workers, never on a socket's thread; past the queue a login
    // or registration is answered at once with resultBusy.
    int hashWorkers = 0;  // 0: one per core
    std::size_t hashQueue = 64;
    bool accessLog = true;  // one line per request on stderr, no query values
};

// One option of the web service, named without its leading "--"; every option takes a value.
struct WebOptionInfo {
    std::string_view name;
    std::string_view valueName;
    std::string_view help;
};

// The web service's options, for the program's parser and its help text.
std::span<const WebOptionInfo> webOptionList();

// Applies one option (named as in webOptionList) with its value; false, with the reason in error,
// for an unknown option or a bad value. Later options override earlier ones, also those read from
// a --web-config file.
bool applyWebOption(WebOptions& options, std::string_view name, std::string_view value, std::string& error);

// Reads a JSON settings file ({"minVersion", "version", "numPlayers", "map_names"}) into settings.
bool loadSettingsFile(const std::filesystem::path& file, GameSettings& settings, std::string& error);

// $XDG_DATA_HOME/kolvane-server/kolvane.db, else ~/.local/share/kolvane-server/kolvane.db;
// empty when neither variable is set.
std::filesystem::path defaultDatabasePath();

// "server-maps" beside the running executable.
std::filesystem::path defaultMapsDir();

}  // namespace web
