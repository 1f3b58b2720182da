/*
 * Keeps at most one hub running for the tests and lets watchers join it as plain clients. Building
 * a Watcher starts the hub if none is up, connects to its port and sends the channel's
 * subscription.
 */
#include "test_hub.h"

#include "hub/hub_fixture.h"

namespace testhub {

namespace {
std::unique_ptr<hubtest::RunningHub> running;
}

int start() {
    if (!running) running = std::make_unique<hubtest::RunningHub>();
    return running->port();
}

void stop() { running.reset(); }

std::size_t subscribers() { return running ? running->counters().subscribers.load() : 0; }

bool waitSubscribers(std::size_t n) { return running && running->waitSubscribers(n); }

struct Watcher::Impl {
    hubtest::RawClient client;
    explicit Impl(int port) : client(port) {}
};

// Only sends the request: waitSubscribers() tells when the hub has counted it, so wait there
// before publishing.
Watcher::Watcher(const std::string& channel) : impl_(std::make_unique<Impl>(start())) {
    impl_->client.send(hubtest::subscription(channel));
}
Watcher::~Watcher() = default;
bool Watcher::connected() const { return impl_->client.connected(); }
std::string Watcher::readUntil(const std::string& text, std::chrono::milliseconds limit) {
    return impl_->client.readUntil(text, limit);
}
void Watcher::clear() { impl_->client.clearReceived(); }
bool Watcher::publish(const std::string& json) { return impl_->client.send(hubtest::frame(json)); }

}  // namespace testhub
