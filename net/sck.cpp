#include "net/sck.h"

#include <iostream>

#include "platform/runtime.h"
#include "shared/globals.h"

SckModule Sck;

bool SckModule::publish(nlohmann::json message) {
    message["timestamp"] = platform::getTimer();
    if (!hub) return false;
    if (!hub->publish(message)) {
        std::cout << "could not send " << message.value("action", std::string()) << std::endl;
        return false;
    }
    return true;
}

void SckModule::sendCreatePlayer(double posX, double posY, double orientation) {
    nlohmann::json m = {{"action", "CreatePlayer"}, {"posX", posX}, {"posY", posY},
                        {"orientation", orientation}, {"id", myId}};
    if (loggedUser && loggedUser->country) m["country"] = *loggedUser->country;
    publish(std::move(m));
}

void SckModule::sendUpdate(double posX, double posY, double orientation, const std::string& seq, int frame,
                           std::optional<int> play, const std::optional<std::string>& sound) {
    nlohmann::json m = {{"action", "updatePlayer"}, {"posX", posX}, {"posY", posY},
                        {"orientation", orientation}, {"seq", seq}, {"frame", frame}, {"id", myId}};
    if (play) m["play"] = *play;
    if (sound) m["sound"] = *sound;
    publish(std::move(m));
}

void SckModule::sendDropWeapon(const std::optional<std::string>& weapon, std::optional<int> bullets) {
    nlohmann::json m = {{"action", "DropWeapon"}, {"id", myId}};
    if (weapon) m["weapon"] = *weapon;
    if (bullets) m["bullets"] = *bullets;
    publish(std::move(m));
}

void SckModule::sendCreateWeapon(double posX, double posY, const std::string& id, std::optional<int> rnd) {
    nlohmann::json m = {{"action", "CreateWeapon"}, {"posX", posX}, {"posY", posY}, {"id", id}};
    if (rnd) m["rnd"] = *rnd;
    publish(std::move(m));
}
