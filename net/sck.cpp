/*
 * Turns calls from the game into flat JSON messages and passes them to one hub client shared by
 * the lobby and the match. Each sender fills an object and ends in `publish`, whose result it
 * discards, so its caller can't tell a lost message from a sent one. `joinServer` has to come
 * first, because it creates `hub`; `joinNewChannel` later moves that same client from the lobby to
 * the match channel. Both joins clear the peer records before they subscribe.
 */
#include "net/sck.h"

#include <cmath>
#include <iostream>

#include "fighters/player.h"
#include "net/pelwire.h"
#include "net/sck_internal.h"
#include "platform/runtime.h"
#include "platform/scene.h"
#include "platform/settings.h"
#include "shared/globals.h"

SckModule Sck;

namespace {

using nlohmann::json;

// A whole number goes out as an integer ("3", not "3.0"); anything else as it is.
json numberValue(double v) {
    // The finite test comes first because NaN and infinity can't be cast. The 9.0e15 bound stays
    // below 2^53, where a double still holds each whole number exactly and the cast fits in 64
    // bits. So 12.0 goes out as 12, while 2.5 stays 2.5.
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 9.0e15) return static_cast<std::int64_t>(v);
    return v;
}

// The start of a message meant for one client. It is published like the others, with no separate
// route, so the recipient travels in `to`.
json addressed(const char* action, const std::string& to) {
    return {{"action", action}, {"from", myId}, {"to", to}};
}

}  // namespace

void SckModule::log(const std::string& line) const {
    if (logSink) logSink(line);
    else std::cout << line << std::endl;
}

// Takes its own copy of the message, so the stamp never shows up in the caller's object; a
// `timestamp` already there is overwritten. Without a hub it returns false silently, while a
// failed send also leaves a log line. Neither is queued or tried again.
bool SckModule::publish(nlohmann::json message) {
    message["timestamp"] = platform::getTimer();
    if (!hub) return false;
    if (!hub->publish(message)) {
        log("could not send " + message.value("action", std::string()));
        return false;
    }
    return true;
}

// ---- Lobby ---------------------------------------------------------------------------------------

bool SckModule::joinServer() {
    // Cleared before the subscription, so the first messages on the new connection don't meet the
    // last visit's records, nor lose their own to a late reset.
    sck_detail::resetLobbyPeers();
    auto client = pelwire.create({.server = serverIP, .port = hubPort.value_or(platform::settings().hubPort)});
    // Set before subscribing, so a callback that answers at once already sends through the new
    // client. It is also set when the subscription fails: `Con`, not `hub`, tells whether the
    // lobby was joined.
    hub = client;
    Con = client && client->subscribe({.channel = std::string("main-channel"), .callback = onMainChannelMessage});
    return Con;
}

void SckModule::dealCheck() {
    // A channel that has arrived in the meantime makes this a no-op, which leaves the deal
    // standing.
    if (newChannelReceived == 0) clients_deal = 0;
}

bool SckModule::goToMapSelection() {
    // The timer and the key listener go before the scene change, so neither can act on the lobby
    // once it is being left. Emptying the handle makes a second call skip the cancel. The result
    // is true on every path and says nothing about the scene change.
    if (botTimer) {
        botTimer.cancel();
        botTimer = {};
    }
    onKeyEvent.remove();
    onKeyEvent = {};
    platform::gotoScene("s_MapSelect", 200);
    return true;
}

// Carries `id` and no `to`, since it speaks to the whole lobby; the replies below name their
// recipient.
void SckModule::sendAvailable() { publish({{"action", "Available"}, {"id", myId}}); }
void SckModule::sendConfirmAvailable(const std::string& to) { publish(addressed("ConfirmAvailable", to)); }
void SckModule::sendOffer(const std::string& to) { publish(addressed("Offer", to)); }
void SckModule::sendRejectingOffer(const std::string& to) { publish(addressed("RejectingOffer", to)); }
void SckModule::sendDeal(const std::string& to) { publish(addressed("Deal", to)); }

void SckModule::sendNewChannel(const std::string& to, const std::string& channel, int map1, int map2) {
    json m = addressed("NewChannel", to);
    m["channel"] = channel;
    m["map1"] = map1;
    m["map2"] = map2;
    publish(std::move(m));
}

// ---- Match channel ------------------------------------------------------------------------------

void SckModule::joinNewChannel(const std::string& channel) {
    // The records are reset even when there is no hub, in which case nothing is subscribed.
    sck_detail::resetMatchPeers();
    if (!hub) return;
    // What the lobby's connection left unread came from lobby peers: none of it may reach the match
    // handler (a stranger's Join, CreatePlayer or GameLoad right behind the NewChannel).
    hub->unsubscribe();
    hub->subscribeTo(channel, onMatchChannelMessage);
}

void SckModule::sendJoin() {
    json m = {{"action", "Join"}, {"id", myId}};
    // Without a signed-in user the message holds only `id`. Each figure is tested by itself, so a
    // user with wins but no points sends just the wins.
    if (loggedUser) {
        m["name"] = loggedUser->playername;
        if (loggedUser->country) m["country"] = *loggedUser->country;
        if (loggedUser->wins) m["wins"] = numberValue(*loggedUser->wins);
        if (loggedUser->losts) m["losts"] = numberValue(*loggedUser->losts);
        if (loggedUser->points) m["points"] = numberValue(*loggedUser->points);
    }
    publish(std::move(m));
}

void SckModule::sendMapVote(const std::string& map) { publish({{"action", "MapVote"}, {"id", myId}, {"map", map}}); }
void SckModule::sendGameLoad() { publish({{"action", "GameLoad"}}); }
void SckModule::sendGameStart() { publish({{"action", "GameStart"}}); }
void SckModule::sendAlive() { publish({{"action", "IamAlive"}, {"id", myId}}); }

void SckModule::sendCreatePlayer(double posX, double posY, double orientation) {
    json m = {{"action", "CreatePlayer"}, {"posX", posX}, {"posY", posY}, {"orientation", orientation}, {"id", myId}};
    if (loggedUser && loggedUser->country) m["country"] = *loggedUser->country;
    publish(std::move(m));
}

void SckModule::sendUpdate(double posX, double posY, double orientation, const std::string& seq, int frame,
                           std::optional<int> play, const std::optional<std::string>& sound) {
    json m = {{"action", "updatePlayer"}, {"posX", posX}, {"posY", posY}, {"orientation", orientation},
              {"seq", seq},  {"frame", frame}, {"id", myId}};
    // Tests whether a value was given, not what it is: a `play` of 0 is still sent.
    if (play) m["play"] = *play;
    if (sound) m["sound"] = *sound;
    publish(std::move(m));
}

// Here `id` is the caller's choice and not `myId`, because the message describes the fighter being
// hit rather than the sender.
void SckModule::sendHitUpdate(int gettingHit, double hitDirection, const std::string& seq, int frame,
                              const std::string& id) {
    publish({{"action", "hitUpdate"}, {"gettingHit", gettingHit}, {"hitDirection", hitDirection},
             {"seq", seq}, {"frame", frame}, {"id", id}});
}

void SckModule::sendJump(int direction, const std::optional<std::string>& anim) {
    json m = {{"action", "Jump"}, {"direction", direction}, {"id", myId}};
    if (anim) m["anim"] = *anim;
    publish(std::move(m));
}

void SckModule::sendJumpKick() { publish({{"action", "JumpKick"}, {"id", myId}}); }

void SckModule::sendCreateWeapon(double posX, double posY, const std::string& id, std::optional<int> rnd) {
    // `by`: whose pickups these are, so that each peer's are held to a rate of their own.
    json m = {{"action", "CreateWeapon"}, {"posX", posX}, {"posY", posY}, {"id", id}, {"by", myId}};
    if (rnd) m["rnd"] = *rnd;
    publish(std::move(m));
}

void SckModule::sendDeleteWeapon(const std::string& id) { publish({{"action", "DeleteWeapon"}, {"id", id}}); }

void SckModule::sendDropWeapon(const std::optional<std::string>& weapon, std::optional<int> bullets) {
    json m = {{"action", "DropWeapon"}, {"id", myId}};
    if (weapon) m["weapon"] = *weapon;
    // A weapon dropped with nothing left still sends `bullets` 0; the field is left out only when
    // the caller gives no count.
    if (bullets) m["bullets"] = *bullets;
    publish(std::move(m));
}

void SckModule::sendCreateBullet(double posX, double posY, double orientation, const std::string& id) {
    publish({{"action", "CreateBullet"}, {"posX", posX}, {"posY", posY}, {"orientation", orientation}, {"id", id}});
}

void SckModule::sendCreateBomb(double posX, double posY, double posX2, double posY2, double posX3, double posY3,
                               double orientation, const std::string& id) {
    json m = {{"action", "CreateBomb"}, {"posX", posX},   {"posY", posY},   {"posX2", posX2},
              {"posY2", posY2},         {"posX3", posX3}, {"posY3", posY3}, {"orientation", orientation},
              {"id", id}};
    // The thrower comes from the local `player` object, as `id` already names the bomb. With no
    // local player the bomb goes out without `by`.
    if (player) m["by"] = player->id;
    publish(std::move(m));
}

void SckModule::sendHealthInc() { publish({{"action", "HealthInc"}, {"id", myId}}); }
void SckModule::sendPowerup(const std::string& power) { publish({{"action", "Powerup"}, {"power", power}, {"id", myId}}); }

// Since `id` is taken by the tornado's number, the sending client needs a field of its own.
void SckModule::sendUpdateTornado(int id, double x, double y) {
    publish({{"action", "UpdateTornado"}, {"x", x}, {"y", y}, {"id", id}, {"sender", myId}});
}

void SckModule::sendMsg(const std::string& msg) { publish({{"action", "Msg"}, {"msg", msg}, {"id", myId}}); }
void SckModule::sendDeath() { publish({{"action", "Death"}, {"id", myId}}); }
