#pragma once
// What the game's senders need of the current hub connection. The hub client (pelwire) implements
// it; tests put a recording stand-in in its place.
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

class HubLink {
public:
    using Callback = std::function<void(const nlohmann::json& message)>;

    virtual ~HubLink() = default;
    /// Sends one message object, framed. False when it could not be sent (the message is dropped).
    virtual bool publish(const nlohmann::json& message) = 0;
    /// Closes the connection and empties the receive buffer; the channel stays stored.
    virtual void unsubscribe() = 0;
    /// Drops the connection and subscribes anew to `channel`, handing its messages to `callback`.
    /// False when the connection could not be made. A stand-in without a hub behind it says false.
    virtual bool subscribeTo(const std::string& channel, Callback callback) {
        (void)channel;
        (void)callback;
        return false;
    }
};
