#include "server/web/loginThrottle.h"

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
        if (oldest != table.end()) table.erase(oldest);
    }
    Entry& e = table[key];
    if (now - e.last >= options_.forgetAfter) e.failures = 0;
    ++e.failures;
    e.last = now;
}

bool LoginThrottle::allowed(std::string_view name, std::string_view address, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    return open(names_, std::string(name), options_.freeNameFailures, now) &&
           open(addresses_, std::string(address), options_.freeAddressFailures, now);
}

void LoginThrottle::failed(std::string_view name, std::string_view address, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    note(names_, std::string(name), now);
    note(addresses_, std::string(address), now);
}

void LoginThrottle::succeeded(std::string_view name) {
    std::lock_guard lock(mutex_);
    names_.erase(std::string(name));
}

}  // namespace web
