#pragma once
// A stand-in for the hub that records what the game publishes, for the headless scene tests.
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "net/hub_link.h"

class RecordingHub : public HubLink {
public:
    bool publish(const nlohmann::json& message) override {
        sent.push_back(message);
        if (onPublish) onPublish(message);
        return !failing;
    }
    void unsubscribe() override { ++unsubscribes; }

    /// The messages of one action, oldest first.
    std::vector<nlohmann::json> ofAction(const std::string& action) const {
        std::vector<nlohmann::json> out;
        for (const auto& m : sent)
            if (m.value("action", std::string()) == action) out.push_back(m);
        return out;
    }

    std::vector<nlohmann::json> sent;
    int unsubscribes = 0;
    bool failing = false;  // publish reports a failure (the message is still recorded)
    std::function<void(const nlohmann::json&)> onPublish;
};
