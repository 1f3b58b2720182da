#pragma once
// A real hub on a free loopback port, and a raw client watching one channel of it. Kept apart from
// the game's headers: the hub server's namespace and the game's global `hub` share a name.
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

namespace testhub {

/// Starts the hub (once per process); returns its port.
int start();
void stop();
std::size_t subscribers();
/// Waits (real time, at most 3 s) until exactly n connections are subscribed.
bool waitSubscribers(std::size_t n);

/// A raw connection subscribed to a channel, keeping what the hub relays to it.
class Watcher {
public:
    explicit Watcher(const std::string& channel);
    ~Watcher();
    bool connected() const;
    /// Reads until `text` has arrived or `limit` passes; returns everything received so far.
    std::string readUntil(const std::string& text, std::chrono::milliseconds limit = std::chrono::milliseconds(3000));
    void clear();
    /// Publishes one JSON text, framed.
    bool publish(const std::string& json);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace testhub
