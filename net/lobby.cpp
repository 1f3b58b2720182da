// Lobby matchmaking on "main-channel": every waiting client counts the others, asks them to
// announce themselves again, invites them and accepts the first invitation it gets. The inviter
// with enough acceptances names the match channel and takes everyone there.
#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "net/sck.h"
#include "net/sck_internal.h"
#include "platform/device.h"
#include "platform/timer.h"
#include "shared/globals.h"

using peer::Need;
using peer::PeerFields;

namespace {

// Whom this client invited and whom it accepted during this lobby visit: a "Deal" counts only
// from a client invited here, and a "NewChannel" moves this client only when it comes from one
// it accepted, so no other peer on the channel can complete a match-up or pull a client away.
std::set<std::string> offered;
std::set<std::string> accepted;

// A busy lobby may hold many more waiting clients than one match has players: an inviter that
// holds some acceptances keeps counting every newcomer until the next one completes its count,
// and then invites them all. The bound is for floods of made-up ids only.
constexpr std::size_t maxLobbyIds = 1024;

// The size of a match-up: the number of other players each client meets.
std::optional<double> matchSize() {
    if (!settings || !settings->numPlayers || !std::isfinite(*settings->numPlayers)) return std::nullopt;
    return settings->numPlayers;
}

bool toMe(PeerFields& f) {
    std::optional<std::string> to = f.id("to");
    return f.ok() && *to == myId;
}

// The most maps a draw takes from (settings.maps beyond it counts as this many).
constexpr double maxMaps = 1.0e6;

// The vote offers the first two maps whatever the pair, so a NewChannel is taken whatever its
// finite pair; it is kept to the whole numbers a draw can give.
int drawableMap(double n) { return static_cast<int>(std::clamp(n, 1.0, maxMaps)); }

void drawMapPair() {
    const std::optional<double> maps = settings ? settings->maps : std::nullopt;
    if (!maps || !std::isfinite(*maps) || *maps < 1) {
        map1 = 1;
        map2 = 2;
        return;
    }
    // Below two maps there is no second one to draw: both are the one map.
    const auto count = static_cast<std::int64_t>(std::min(*maps, maxMaps));
    if (count < 2) {
        map1 = map2 = 1;
        return;
    }
    map1 = static_cast<int>(platform::random(1, count));
    do map2 = static_cast<int>(platform::random(1, count));
    while (map2 == map1);
}

void onAvailable(const nlohmann::json& m) {
    PeerFields f(m);
    std::optional<std::string> id = f.id("id");
    if (!f.ok()) return sck_detail::dropMessage(m, f.fault());
    if (*id == myId || clients.contains(*id)) return;
    if (clients.size() >= maxLobbyIds) return sck_detail::dropMessage(m, "too many clients counted");
    clients.set(*id, *id);
    clients_num += 1;
    const int n = clients_numDeals != 0 ? clients_numDeals + 1 : clients_num;
    const std::optional<double> T = matchSize();
    if (!T || n != *T || clients_deal != 0) return;
    const bool invite = listUpdate != 0;
    for (const auto& [counted, same] : clients.snapshot()) {
        if (invite) {
            // Past the bound an invitation could not be told from a stranger's Deal: none is sent.
            if (offered.size() >= maxLobbyIds && !offered.count(counted)) continue;
            offered.insert(counted);
            Sck.sendOffer(counted);
        } else {
            Sck.sendConfirmAvailable(counted);
        }
    }
    clients.clear();
    listUpdate = 1;
    clients_num = 0;
}

void onConfirmAvailable(const nlohmann::json& m) {
    PeerFields f(m);
    if (!toMe(f)) return f.ok() ? void() : sck_detail::dropMessage(m, f.fault());
    if (clients_deal == 0) Sck.sendAvailable();
}

void onOffer(const nlohmann::json& m) {
    PeerFields f(m);
    std::optional<std::string> from = f.id("from");
    if (!toMe(f)) return f.ok() ? void() : sck_detail::dropMessage(m, f.fault());
    if (clients_deal != 1) {
        clients_deal = 1;
        accepted.insert(*from);
        Sck.sendDeal(*from);
        platform::performWithDelay(3000, [](const platform::TimerEvent&) { Sck.dealCheck(); });
    } else {
        Sck.sendRejectingOffer(*from);
    }
}

void onRejectingOffer(const nlohmann::json& m) {
    PeerFields f(m);
    std::optional<std::string> from = f.id("from");
    if (!toMe(f)) return f.ok() ? void() : sck_detail::dropMessage(m, f.fault());
    if (!clients.contains(*from)) return;
    clients.erase(*from);
    clients_num -= 1;
}

void onDeal(const nlohmann::json& m) {
    PeerFields f(m);
    std::optional<std::string> from = f.id("from");
    if (!toMe(f)) return f.ok() ? void() : sck_detail::dropMessage(m, f.fault());
    if (clientsReady.contains(*from)) return;
    if (!offered.count(*from)) return sck_detail::dropMessage(m, "not invited");
    clientsReady.set(*from, *from);
    clients_numDeals += 1;
    const std::optional<double> T = matchSize();
    if (!T || clients_numDeals != *T) return;

    drawMapPair();
    Sck.log("-----------" + std::to_string(map1) + std::to_string(map2) + "------------");
    Sck.log("numDeals == numPlaers...sending new channel");
    newChannel = freshId();
    const std::string channel = *newChannel;
    for (const auto& [ready, same] : clientsReady.snapshot()) Sck.sendNewChannel(ready, channel, map1, map2);
    Sck.joinNewChannel(channel);
    Sck.goToMapSelection();
}

void onNewChannel(const nlohmann::json& m) {
    PeerFields f(m);
    std::optional<std::string> from = f.id("from");
    std::optional<std::string> channel = f.text("channel", peer::maxChannelChars);
    constexpr double anyFinite = std::numeric_limits<double>::max();
    std::optional<double> m1 = f.number("map1", -anyFinite, anyFinite);
    std::optional<double> m2 = f.number("map2", -anyFinite, anyFinite);
    if (!toMe(f)) return f.ok() ? void() : sck_detail::dropMessage(m, f.fault());
    if (!peer::validChannel(*channel)) return sck_detail::dropMessage(m, "channel: not a channel name");
    if (!accepted.count(*from)) return sck_detail::dropMessage(m, "not from an accepted inviter");
    clients_num = 0;
    clients_deal = 0;
    clients_numDeals = 0;
    newChannelReceived = 1;
    clients.clear();
    map1 = drawableMap(*m1);
    map2 = drawableMap(*m2);
    Sck.joinNewChannel(*channel);
    Sck.goToMapSelection();
}

}  // namespace

void sck_detail::resetLobbyPeers() {
    restartRefusals();
    offered.clear();
    accepted.clear();
}

void onMainChannelMessage(const nlohmann::json& message) {
    if (botMode) return;
    if (!message.is_object()) return;
    auto it = message.find("action");
    if (it == message.end() || !it->is_string()) return sck_detail::dropMessage(message, "action: not a text");
    const std::string& action = it->get_ref<const std::string&>();
    if (action == "Available") onAvailable(message);
    else if (action == "ConfirmAvailable") onConfirmAvailable(message);
    else if (action == "Offer") onOffer(message);
    else if (action == "RejectingOffer") onRejectingOffer(message);
    else if (action == "Deal") onDeal(message);
    else if (action == "NewChannel") onNewChannel(message);
}
