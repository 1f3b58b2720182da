// kolvane-server: the hub (and the web service, when built) in one program.
// The hub runs on the main thread; other services run on their own threads. SIGINT and SIGTERM
// stop the hub, and everything else is stopped after it returns.
#include <algorithm>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

#include "server/hub/hub_server.h"
#include "server/web/webService.h"

namespace {

hub::HubServer* runningHub = nullptr;

void onStopSignal(int) {
    if (runningHub) runningHub->stop();
}

/// One command-line option: `--name value` (or `--name=value`); `apply` says whether the value is good.
struct Option {
    std::string name;
    std::string valueName;
    std::string help;
    std::function<bool(const std::string&)> apply;
};

bool toSize(const std::string& text, std::size_t& out, std::size_t min = 1) {
    char* end = nullptr;
    errno = 0;
    unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    if (text.empty() || text[0] == '-' || *end != '\0' || errno != 0 || value < min) return false;
    out = static_cast<std::size_t>(value);
    return true;
}

bool toPort(const std::string& text, int& out) {
    std::size_t value = 0;
    if (!toSize(text, value, 0) || value > 65535) return false;
    out = static_cast<int>(value);
    return true;
}

bool toMs(const std::string& text, std::chrono::milliseconds& out) {
    std::size_t value = 0;
    if (!toSize(text, value, 0) || value > 86400000) return false;
    out = std::chrono::milliseconds(value);
    return true;
}

void printHelp(const std::vector<Option>& options) {
    std::cout << "Usage: kolvane-server [options]\n";
    for (const Option& o : options)
        std::cout << "  --" << o.name << " " << o.valueName << "\n      " << o.help << "\n";
    std::cout << "  --help\n      This text.\n";
}

/// Applies argv to the options; false (after a message) on anything it does not understand.
bool parseArguments(int argc, char** argv, const std::vector<Option>& options, bool& help) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            help = true;
            return true;
        }
        std::string value;
        bool hasValue = false;
        if (auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            hasValue = true;
        }
        const Option* match = nullptr;
        for (const Option& o : options)
            if (arg == "--" + o.name) match = &o;
        if (!match) {
            std::cerr << "kolvane-server: unknown option " << arg << " (see --help)\n";
            return false;
        }
        if (!hasValue) {
            if (i + 1 >= argc) {
                std::cerr << "kolvane-server: " << arg << " needs a value\n";
                return false;
            }
            value = argv[++i];
        }
        if (!match->apply(value)) {
            std::cerr << "kolvane-server: bad value for " << arg << ": " << value << "\n";
            return false;
        }
    }
    return true;
}

/// Descriptors kept for the web service, the database and the hub's own.
constexpr std::size_t reservedDescriptors = 64;

/// Room for every client plus a few descriptors of our own. When the system allows fewer, the
/// connection limit comes down to fit, so that a client past it is refused at once instead of
/// waiting for a descriptor that never comes.
void fitDescriptorLimit(std::size_t& connections, std::size_t others) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    rlim_t wanted = static_cast<rlim_t>(connections) + reservedDescriptors;
    // Room for the others too when the system allows it; the hub's limit is the one fitted.
    rlimit more = limit;
    more.rlim_cur = std::min(wanted + static_cast<rlim_t>(others), limit.rlim_max);
    if (more.rlim_cur > limit.rlim_cur && setrlimit(RLIMIT_NOFILE, &more) == 0) limit = more;
    if (limit.rlim_cur >= wanted) return;
    limit.rlim_cur = std::min(wanted, limit.rlim_max);
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0 || getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    if (limit.rlim_cur >= wanted) return;
    std::size_t fits = limit.rlim_cur > 2 * reservedDescriptors ? limit.rlim_cur - reservedDescriptors
                                                                : std::max<std::size_t>(1, limit.rlim_cur / 2);
    std::cerr << "kolvane-server: " << limit.rlim_cur << " descriptors allowed: at most " << fits
              << " hub connections\n";
    connections = fits;
}

}  // namespace

int main(int argc, char** argv) {
    hub::HubOptions hubOptions;
    // One loop cannot carry a full hub's system calls within the latency budget; one per core, up
    // to 8, can (each channel stays on one loop, so per-sender order holds).
    hubOptions.loops = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
    std::vector<Option> options = {
        {"hub-port", "PORT", "TCP port of the hub (default 1337; 0 picks a free one).",
         [&](const std::string& v) { return toPort(v, hubOptions.port); }},
        {"bind", "ADDRESS", "IPv4 address the hub listens on (default 127.0.0.1, loopback only).",
         [&](const std::string& v) { hubOptions.bindAddress = v; return !v.empty(); }},
        {"max-connections", "N", "Clients served at once (default 10000; lowered to fit the descriptors the system allows).",
         [&](const std::string& v) { return toSize(v, hubOptions.maxConnections); }},
        {"max-input", "BYTES", "Input of a client that has not formed a complete frame (default 65536).",
         [&](const std::string& v) { return toSize(v, hubOptions.maxUnframedBytes); }},
        {"max-channel", "BYTES", "Length of a channel name (default 1024).",
         [&](const std::string& v) { return toSize(v, hubOptions.maxChannelBytes, 0); }},
        {"max-output", "BYTES", "Unsent output kept for a slow subscriber (default 4194304).",
         [&](const std::string& v) { return toSize(v, hubOptions.maxOutputBytes); }},
        {"max-per-address", "N", "Hub clients from one address at once (default 1000: room for many players behind one NAT).",
         [&](const std::string& v) { return toSize(v, hubOptions.maxPerAddress); }},
        {"max-total-output", "BYTES", "Output of all hub subscribers together, a full send buffer counted for each one behind; past it the ones holding most are closed until the rest have a fair share (default 268435456; 0: no bound).",
         [&](const std::string& v) { return toSize(v, hubOptions.maxTotalOutputBytes, 0); }},
        {"send-buffer", "BYTES", "Kernel send buffer of each hub client, counted in the total output when full (default 131072; 0: the kernel's own sizing, not counted).",
         [&](const std::string& v) { return toSize(v, hubOptions.sendBufferBytes, 0); }},
        {"subscribe-deadline-ms", "MS", "A hub connection that has not subscribed by then is closed (default 10000; 0: never).",
         [&](const std::string& v) { return toMs(v, hubOptions.subscribeDeadline); }},
        {"hub-log-interval-ms", "MS", "Hub connects and disconnects are logged as counts this often (default 10000; 0: a line each).",
         [&](const std::string& v) { return toMs(v, hubOptions.logInterval); }},
        {"hub-loops", "N", "Event loops of the hub, one thread each; channels are spread over them (default: one per core, at most 8).",
         [&](const std::string& v) { return toSize(v, hubOptions.loops) && hubOptions.loops <= 256; }},
    };
    // The web service's options (server/web/webOptions.h).
    web::WebOptions webOptions;
    for (const web::WebOptionInfo& info : web::webOptionList()) {
        options.push_back({std::string(info.name), std::string(info.valueName), std::string(info.help),
                           [&webOptions, name = std::string(info.name)](const std::string& v) {
                               std::string why;
                               if (web::applyWebOption(webOptions, name, v, why)) return true;
                               std::cerr << "kolvane-server: " << why << "\n";
                               return false;
                           }});
    }
    bool help = false;
    if (!parseArguments(argc, argv, options, help)) return 2;
    if (help) {
        printHelp(options);
        return 0;
    }

    // The web service's connections need descriptors of their own.
    fitDescriptorLimit(hubOptions.maxConnections, web::connectionsHeldAtMost(webOptions));
    hub::HubServer hubServer(hubOptions);
    if (!hubServer.ok()) {
        std::cerr << "kolvane-server: hub: " << hubServer.error() << "\n";
        return 1;
    }

    // Before the web service's threads start: it sends map files with sendfile(), which has no
    // flag to keep a write into a closed connection from raising SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    web::WebService webService(webOptions);
    if (!webService.start()) {
        std::cerr << "kolvane-server: web: " << webService.error() << "\n";
        return 1;
    }
    std::cerr << "kolvane-server: web service on http://" << webOptions.bindAddress << ":"
              << webService.boundPort() << " (database " << webService.options().dbPath.string() << ")\n";

    runningHub = &hubServer;
    struct sigaction action{};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    hubServer.run();
    runningHub = nullptr;
    webService.stop();
    return 0;
}
