#pragma once
// What the game's senders need of the current hub connection. The hub client (pelwire) implements
// it; tests put a recording stand-in in its place.
#include <nlohmann/json.hpp>

class HubLink {
public:
    virtual ~HubLink() = default;
    /// Sends one message object, framed. False when it could not be sent (the message is dropped).
    virtual bool publish(const nlohmann::json& message) = 0;
    /// Closes the connection and empties the receive buffer; the channel stays stored.
    virtual void unsubscribe() = 0;
};
