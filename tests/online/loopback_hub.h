#pragma once
// The real hub on a free loopback port in its own thread, behind a small face: the hub's own
// namespace cannot share a source file with the game's global `hub`.
#include <cstddef>
#include <memory>

class LoopbackHub {
public:
    LoopbackHub();
    ~LoopbackHub();
    int port() const;
    /// Waits (at most 3 s) until exactly n connections have subscribed.
    bool waitSubscribers(std::size_t n);
    /// Frames the hub has relayed so far (one count per receiver).
    std::size_t framesOut() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
