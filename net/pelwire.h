#pragma once
// The hub client: one TCP connection to the hub, subscribed to one channel at a time. Messages go
// out as "__JSON__START__" + JSON text + "__JSON__END__"; every frame of the game loop the client
// reads what the hub relays, cuts the complete frames out of the stream and hands each decoded
// object to the callback of its channel.
//
//   auto client = pelwire.create({.server = serverIP, .port = 1337});
//   client->subscribe({.channel = "main-channel", .callback = onMessage});
//   client->publish(message);
//
// Connecting blocks the caller (a hub that does not answer is given up after 3 s); so does the
// wait of up to 3 s for the connection to become writable, and the reconnection that a publish
// without a connection makes.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "net/hub_link.h"
#include "platform/handle.h"
#include "platform/socket.h"

class HubClient : public HubLink, public std::enable_shared_from_this<HubClient> {
public:
    using Callback = HubLink::Callback;

    struct SubscribeParams {
        std::optional<std::string> channel = std::nullopt;  ///< "test-channel" when not given.
        Callback callback = nullptr;                         ///< Does nothing when not given.
    };

    ~HubClient() override;
    HubClient(const HubClient&) = delete;
    HubClient& operator=(const HubClient&) = delete;

    /// Stores channel and callback, drops the old connection, connects (blocking), then sends the
    /// subscription frame once the connection is writable (waiting at most 3 s). False only when
    /// the connection could not be made.
    bool subscribe(SubscribeParams params);
    bool subscribeTo(const std::string& channel, Callback callback) override {
        return subscribe({.channel = channel, .callback = std::move(callback)});
    }
    /// Closes the connection and empties the receive buffer; channel and callback stay stored.
    void unsubscribe() override;
    /// subscribe() again with the stored channel and callback; false when none are stored.
    bool reconnect();
    /// Sends one framed message at once. False when there is no connection (a reconnection is
    /// tried and the message is dropped) or the write failed (the message is dropped).
    bool publish(const nlohmann::json& message) override;
    /// Reads what has arrived and delivers every complete frame. Runs on every frame of the game
    /// loop; does nothing without a connection or without data.
    void poll();

    const std::string& server() const { return server_; }
    int port() const { return port_; }
    const std::optional<std::string>& channel() const { return channel_; }
    bool connected() const { return sock_.has_value(); }
    /// Received text not yet cut into messages (line ends already dropped).
    std::string_view buffer() const { return std::string_view(buffer_).substr(bufferHead_); }

private:
    friend struct PelwireModule;
    HubClient(std::string server, int port) : server_(std::move(server)), port_(port) {}
    void deliver();

    std::string server_;
    int port_ = 0;
    std::string buffer_;
    std::size_t bufferHead_ = 0;  // buffer_[0, bufferHead_) is delivered and no longer part of it
    std::optional<std::string> channel_;
    Callback callback_;           // empty until the first subscribe
    std::optional<platform::TcpSocket> sock_;
    platform::Listener framePoll_;
};

struct PelwireModule {
    struct NewParams {
        std::optional<std::string> server = std::nullopt;
        std::optional<int> port = std::nullopt;
    };

    /// A new client without a connection, polled on every frame from now on; null (after a log
    /// line) when server or port is missing.
    std::shared_ptr<HubClient> create(const NewParams& params) const;

    /// Where the client's log lines go: one plain line each; stdout when empty.
    std::function<void(const std::string& line)> logSink;
    void log(const std::string& line) const;
};

extern PelwireModule pelwire;
