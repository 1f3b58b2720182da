#pragma once
// Peer messages dropped whole are counted rather than logged one by one, so that a flood of bad
// frames does not become a flood of log lines: the first refusal of each kind and reason on a
// channel is a line of its own; the later ones are summed up in one line per interval that had
// any ("dropped 9998 more peer messages in 10 s: updatePlayer (posX: not a number) 4999, ...").
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "platform/handle.h"

class RefusalLog {
public:
    using Sink = std::function<void(const std::string& line)>;

    RefusalLog(Sink sink, double intervalMs) : sink_(std::move(sink)), intervalMs_(intervalMs) {}

    /// One message of `kind` dropped for `why`.
    void refuse(const std::string& kind, const std::string& why);
    /// Logs what is counted and not yet logged, and starts again with first lines (a new channel).
    void restart();
    /// Refusals since start.
    std::uint64_t total() const { return total_; }

private:
    void flush();

    Sink sink_;
    double intervalMs_;
    std::uint64_t total_ = 0;
    std::set<std::string> lined_;                  // kinds and reasons that had their line
    std::map<std::string, std::uint64_t> counts_;  // since the last summary
    double countingSince_ = 0;
    platform::Listener watch_;  // while counts wait for their summary
};
