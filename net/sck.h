#pragma once
// The networking module: the match-channel senders the fighters use. Each sender builds one flat
// message (fields without a value are left out), stamps it with the milliseconds since start and
// publishes it on `hub` when there is one; a message that cannot be sent is dropped. Senders send
// whatever they are given: callers test `botMode` first, so a match against bots sends nothing.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

struct SckModule {
    /// "CreatePlayer": the local fighter's place and facing, with `loggedUser.country` and `myId`.
    void sendCreatePlayer(double posX, double posY, double orientation);
    /// "updatePlayer": the local fighter's state; play and sound only when given.
    void sendUpdate(double posX, double posY, double orientation, const std::string& seq, int frame,
                    std::optional<int> play = std::nullopt,
                    const std::optional<std::string>& sound = std::nullopt);
    /// "DropWeapon": the local fighter lost its weapon with that many uses left.
    void sendDropWeapon(const std::optional<std::string>& weapon, std::optional<int> bullets);
    /// "CreateWeapon": a new pickup; rnd is its kind's place in `objects`, from 1.
    void sendCreateWeapon(double posX, double posY, const std::string& id, std::optional<int> rnd);

    /// Stamps and publishes one message; false when there is no hub or the send failed.
    bool publish(nlohmann::json message);
};

extern SckModule Sck;
