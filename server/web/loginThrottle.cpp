/*
 * Decides whether a login try may be checked, from failure counts kept per name and per address
 * under one mutex. begin() asks open() about both keys and, if both agree, counts the try as
 * failed through note(); succeeded() takes that back. open() and note() expect the mutex to be
 * held.
 */
#include "server/web/loginThrottle.h"

#include <sodium.h>

#include <algorithm>

namespace web {

bool LoginThrottle::open(std::unordered_map<std::string, Entry>& table, const std::string& key,
                         std::size_t free, Clock::time_point now) {
    auto it = table.find(key);
    if (it == table.end()) return true;
    const Entry& e = it->second;
    if (now - e.last >= options_.forgetAfter) {
        table.erase(it);
        return true;
    }
    if (e.failures < free) return true;
    // With the defaults, the 5th failure of a name brings a wait of 1 s, the 6th 2 s, the 9th 16
    // s, and the 10th is cut from 32 s to 30 s. The limit of 20 keeps shift and product from
    // overflowing.
    const std::size_t doublings = std::min<std::size_t>(e.failures - free, 20);
    const auto wait = std::min(options_.longestWait, options_.firstWait * (std::int64_t{1} << doublings));
    return now - e.last >= wait;
}

void LoginThrottle::note(std::unordered_map<std::string, Entry>& table, const std::string& key,
                         Clock::time_point now) {
    if (table.size() >= options_.mostEntries && !table.count(key)) {
        // Full: the quietest entry goes (a flood of names cannot grow the table without bound).
        auto oldest = std::min_element(table.begin(), table.end(),
                                       [](const auto& a, const auto& b) { return a.second.last < b.second.last; });
        // The table can be empty here if mostEntries is 0.
        if (oldest != table.end()) table.erase(oldest);
    }
    Entry& e = table[key];
    if (now - e.last >= options_.forgetAfter) e.failures = 0;
    ++e.failures;
    e.last = now;
}

LoginThrottle::LoginThrottle(ThrottleOptions options) : options_(options) {
    (void)sodium_init();  // picks the fastest digest code; the digest is the same either way
}

// Raw digest bytes, possibly with zeros among them: fit as a map key, not as text. 16 is the
// shortest digest crypto_generichash accepts.
std::string LoginThrottle::keyOf(std::string_view text) {
    std::string key(16, '\0');
    crypto_generichash(reinterpret_cast<unsigned char*>(key.data()), key.size(),
                       reinterpret_cast<const unsigned char*>(text.data()), text.size(), nullptr, 0);
    return key;
}

std::size_t LoginThrottle::keptBytes() {
    std::lock_guard lock(mutex_);
    std::size_t bytes = 0;
    for (const auto* table : {&names_, &addresses_})
        for (const auto& [key, entry] : *table) bytes += key.capacity() + sizeof entry;
    return bytes;
}

bool LoginThrottle::begin(std::string_view name, std::string_view address, Clock::time_point now) {
    const std::string nameKey = keyOf(name), addressKey = keyOf(address);  // outside the lock
    std::lock_guard lock(mutex_);
    // Both are asked before either is noted, so a refused try adds no failure and does not prolong
    // the wait.
    if (!open(names_, nameKey, options_.freeNameFailures, now) ||
        !open(addresses_, addressKey, options_.freeAddressFailures, now)) {
        return false;
    }
    note(names_, nameKey, now);
    note(addresses_, addressKey, now);
    return true;
}

void LoginThrottle::succeeded(std::string_view name, std::string_view address) {
    const std::string nameKey = keyOf(name), addressKey = keyOf(address);
    std::lock_guard lock(mutex_);
    // The name loses all its failures, the address only the one begin() added: 3 before, 4 during
    // the try, 3 again. The entry may have been evicted meanwhile, and the test for 0 keeps the
    // unsigned count from wrapping.
    names_.erase(nameKey);
    if (auto it = addresses_.find(addressKey); it != addresses_.end() && it->second.failures > 0)
        --it->second.failures;
}

}  // namespace web
