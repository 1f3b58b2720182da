// Slows password guessing: after a few failed logins for one name, or from one address, the next
// try is refused unheard until a waiting time has passed, doubling with each further failure up to
// a short cap, so that a player who mistyped (or whose name someone else is guessing) is kept out
// for seconds, never for long. A success clears the name. Forgotten after a quiet spell.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace web {

struct ThrottleOptions {
    std::size_t freeNameFailures = 5;      // failures for one name before waiting starts
    std::size_t freeAddressFailures = 50;  // from one address (many players may share one)
    std::chrono::milliseconds firstWait{1000};
    std::chrono::milliseconds longestWait{30000};
    std::chrono::milliseconds forgetAfter{15 * 60 * 1000};
    std::size_t mostEntries = 100000;  // kept names and addresses; the oldest go first past it
};

class LoginThrottle {
public:
    using Clock = std::chrono::steady_clock;
    explicit LoginThrottle(ThrottleOptions options = {});

    // True when a login for name from address may be checked now. The try then counts as failed
    // until succeeded() says otherwise: checks running side by side on several workers cannot all
    // pass through the same open moment.
    bool begin(std::string_view name, std::string_view address, Clock::time_point now = Clock::now());
    // The try was right: the name's failures go, and the address gets its try back.
    void succeeded(std::string_view name, std::string_view address);
    // What the kept names and addresses take, roughly: bounded by mostEntries whatever is tried.
    std::size_t keptBytes();

private:
    struct Entry {
        std::size_t failures = 0;
        Clock::time_point last{};
    };
    bool open(std::unordered_map<std::string, Entry>& table, const std::string& key, std::size_t free,
              Clock::time_point now);
    void note(std::unordered_map<std::string, Entry>& table, const std::string& key, Clock::time_point now);

    // Names are kept as digests of a fixed size: a name of any length costs an entry's room.
    static std::string keyOf(std::string_view text);

    ThrottleOptions options_;
    std::mutex mutex_;
    std::unordered_map<std::string, Entry> names_, addresses_;
};

}  // namespace web
