/*
 * Turns refusals into few log lines. refuse() sends the first of each kind and reason to the sink
 * at once and counts the repeats; the first count starts a frame poller, which calls flush() when
 * the interval has passed. flush() stops the poller, writes one summary and empties the counts.
 */
#include "net/refusals.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "platform/runtime.h"

namespace {

// Kinds and reasons come from the handlers' own texts, a few dozen in all; the bounds hold
// whatever a peer sends.
constexpr std::size_t maxKeys = 256;
constexpr std::size_t kindsNamed = 8;
const std::string otherKey = "other";

std::string keyOf(const std::string& kind, const std::string& why) { return kind + " (" + why + ")"; }

}  // namespace

void RefusalLog::refuse(const std::string& kind, const std::string& why) {
    ++total_;
    std::string key = keyOf(kind, why);
    // Once lined_ is full, a new key gets no line of its own and goes straight to the counts.
    if (!lined_.count(key) && lined_.size() < maxKeys) {
        lined_.insert(key);
        sink_("dropped a peer's " + kind + " message (" + why + ")");
        return;
    }
    // The interval runs from the first counted refusal, not from the previous summary.
    if (counts_.empty()) countingSince_ = platform::getTimer();
    // Keys already counted keep their own entry; the shared one can bring the map to maxKeys + 1.
    if (!counts_.count(key) && counts_.size() >= maxKeys) key = otherKey;
    ++counts_[key];
    if (!watch_.active())
        watch_ = platform::addFramePoller([this] {
            if (platform::getTimer() - countingSince_ >= intervalMs_) flush();
        });
}

void RefusalLog::restart() {
    flush();
    lined_.clear();
}

void RefusalLog::flush() {
    watch_.remove();
    if (counts_.empty()) return;
    std::vector<std::pair<std::string, std::uint64_t>> byCount(counts_.begin(), counts_.end());
    // Equal counts stay in the map's key order.
    std::stable_sort(byCount.begin(), byCount.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::uint64_t sum = 0;
    for (const auto& [key, n] : byCount) sum += n;
    const auto seconds = std::llround((platform::getTimer() - countingSince_) / 1000);
    std::string line = "dropped " + std::to_string(sum) + " more peer message" + (sum == 1 ? "" : "s") + " in " +
                       std::to_string(seconds) + " s: ";
    std::uint64_t rest = 0;
    // With ten keys, eight are named and the last two are added up as "2 other kinds".
    for (std::size_t i = 0; i < byCount.size(); ++i) {
        if (i >= kindsNamed) {
            rest += byCount[i].second;
            continue;
        }
        line += (i ? ", " : "") + byCount[i].first + " " + std::to_string(byCount[i].second);
    }
    if (rest) line += ", " + std::to_string(byCount.size() - kindsNamed) + " other kinds " + std::to_string(rest);
    counts_.clear();
    sink_(line);
}
