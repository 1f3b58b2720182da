#pragma once
// The networking module: joining the hub, the senders of the lobby ("main-channel") and of the
// match channel, and the two channels' message handlers.
//
// Each sender builds one flat message (fields without a value are left out), stamps it with the
// milliseconds since start and publishes it on `hub` when there is one; a message that cannot be
// sent is dropped. Senders send whatever they are given: callers test `botMode` first, so a match
// against bots sends nothing.
//
// Peers are not trusted: a handler checks every field it reads before it acts. A message with a
// field missing or of the wrong kind (text for a number, NaN or infinity, a number out of range,
// an array or an object, an overlong text) is dropped whole and counted; the first of each kind
// and reason on a channel is a log line, the rest are logged as counts every 10 s.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

struct SckModule {
    // ---- Lobby -------------------------------------------------------------------------------------
    /// `hub` becomes a new hub client subscribed to "main-channel" with onMainChannelMessage; the
    /// result of the subscription is kept in `Con` and returned. Blocks while it connects.
    bool joinServer();
    /// 3000 ms after accepting an invitation: without a channel yet, free to accept another one.
    void dealCheck();
    /// Cancels `botTimer`, removes `onKeyEvent` and changes to "s_MapSelect" with a 200 ms fade.
    bool goToMapSelection();

    /// "Available" with `myId`.
    void sendAvailable();
    /// "ConfirmAvailable" / "Offer" / "RejectingOffer" / "Deal": from `myId` to one client.
    void sendConfirmAvailable(const std::string& to);
    void sendOffer(const std::string& to);
    void sendRejectingOffer(const std::string& to);
    void sendDeal(const std::string& to);
    /// "NewChannel": the match channel and the map pair, to one client that accepted.
    void sendNewChannel(const std::string& to, const std::string& channel, int map1, int map2);

    // ---- Match channel ------------------------------------------------------------------------------
    /// Subscribes `hub` to the match channel with onMatchChannelMessage (the lobby's connection
    /// is closed and replaced).
    void joinNewChannel(const std::string& channel);

    /// "Join": `myId` and the signed-in user's name, country, wins, losts and points.
    void sendJoin();
    /// "MapVote": "mapA" or "mapB".
    void sendMapVote(const std::string& map);
    /// "GameLoad", "GameStart": no fields of their own.
    void sendGameLoad();
    void sendGameStart();
    /// "IamAlive" with `myId`.
    void sendAlive();
    /// "CreatePlayer": the local fighter's place and facing, with `loggedUser.country` and `myId`.
    void sendCreatePlayer(double posX, double posY, double orientation);
    /// "updatePlayer": the local fighter's state; play and sound only when given.
    void sendUpdate(double posX, double posY, double orientation, const std::string& seq, int frame,
                    std::optional<int> play = std::nullopt,
                    const std::optional<std::string>& sound = std::nullopt);
    /// "hitUpdate": a blow (gettingHit 1) or a release (0) of the fighter `id`.
    void sendHitUpdate(int gettingHit, double hitDirection, const std::string& seq, int frame, const std::string& id);
    /// "Jump": the jumper's `moving` and its weapon, if any.
    void sendJump(int direction, const std::optional<std::string>& anim);
    /// "JumpKick".
    void sendJumpKick();
    /// "CreateWeapon": a new pickup; rnd is its kind's place in `objects`, from 1; `by` is `myId`.
    void sendCreateWeapon(double posX, double posY, const std::string& id, std::optional<int> rnd);
    /// "DeleteWeapon": the pickup the local fighter took.
    void sendDeleteWeapon(const std::string& id);
    /// "DropWeapon": the local fighter lost its weapon with that many uses left.
    void sendDropWeapon(const std::optional<std::string>& weapon, std::optional<int> bullets);
    /// "CreateBullet": a shot of the fighter `id`.
    void sendCreateBullet(double posX, double posY, double orientation, const std::string& id);
    /// "CreateBomb": launch point, launch velocity, landing point, orientation, the bomb's id; the
    /// thrower (`by`) is the local fighter.
    void sendCreateBomb(double posX, double posY, double posX2, double posY2, double posX3, double posY3,
                        double orientation, const std::string& id);
    /// "HealthInc": +20 for the local fighter, applied through the echo.
    void sendHealthInc();
    /// "Powerup": "tornado" or "light".
    void sendPowerup(const std::string& power);
    /// "UpdateTornado": the new target of the local tornado 1 or 2; `sender` is `myId`.
    void sendUpdateTornado(int id, double x, double y);
    /// "Msg": a chat line.
    void sendMsg(const std::string& msg);
    /// "Death": the local fighter died.
    void sendDeath();

    /// Stamps and publishes one message; false when there is no hub or the send failed.
    bool publish(nlohmann::json message);

    /// The hub's port; the build setting's (1337 unless overridden) when not given.
    std::optional<int> hubPort;
    /// Peer messages dropped whole since start (each one counted, however few are log lines).
    std::uint64_t refusals() const;

    /// Where the handlers' log lines go (a dropped message, the lobby's notes); stdout when empty.
    std::function<void(const std::string& line)> logSink;
    void log(const std::string& line) const;
};

extern SckModule Sck;

/// The "main-channel" callback: lobby matchmaking. Does nothing while `botMode` is true.
void onMainChannelMessage(const nlohmann::json& message);
/// The match channel's callback: the pre-match table, the vote, the start and the match itself.
void onMatchChannelMessage(const nlohmann::json& message);
