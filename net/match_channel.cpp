// The match channel's handler: the pre-match table, the vote, the start and every move, blow,
// item, power-up, presence beat, chat line and death of the match. Each client applies the
// messages of the others, and some of its own as the hub returns them.
#include <climits>
#include <cmath>
#include <map>
#include <set>

#include "fighters/player.h"
#include "net/refusals.h"
#include "net/sck.h"
#include "net/sck_internal.h"
#include "platform/audio.h"
#include "platform/device.h"
#include "platform/runtime.h"
#include "platform/scene.h"
#include "platform/timer.h"
#include "screens/s_MapSelect.h"
#include "screens/screenKit.h"
#include "shared/geometry.h"
#include "shared/globals.h"
#include "shared/text.h"

using peer::Need;
using peer::PeerFields;

namespace {

using nlohmann::json;

const std::initializer_list<std::string_view> weaponKinds = {"gun", "bomb", "stick", "pistol"};
const std::initializer_list<std::string_view> blowKinds = {"hit1", "hit2", "hit3", "hit4", "stand"};
const std::initializer_list<std::string_view> powers = {"tornado", "light"};
constexpr int maxFrame = 1000;
constexpr int maxUses = 1000;
constexpr double maxScale = 10;
constexpr double maxStat = 1.0e12;  // wins, losts, points
constexpr std::size_t maxBombs = 256;
constexpr std::size_t maxPickups = 64;

// Ids that have voted on this channel: one vote each.
std::set<std::string> voters;
// Rows of the pre-match table made on this channel. Not the size of `clients`: an inviter comes
// here with the lobby's latest count still in it.
std::size_t rowsMade = 0;

// Kinds that make objects are held to a rate far above what a real client sends, so that a
// flooding peer cannot bury the match in bullets, bombs, items or tornadoes.
struct Window {
    double start = 0;
    int count = 0;
};
std::map<std::pair<std::string, std::string>, Window> windows;

bool withinRate(const json& m, const std::string& kind, const std::string& who, int perSecond) {
    // Live windows are at most the five held kinds for each fighter and for the shared allowance;
    // the rest belong to ids gone from the match.
    if (windows.size() > 8 * peer::maxPeers) windows.clear();
    Window& w = windows[{kind, who}];
    const double now = platform::getTimer();
    if (w.count == 0 || now - w.start >= 1000) w = {now, 0};
    if (++w.count <= perSecond) return true;
    sck_detail::dropMessage(m, "too many this second");
    return false;
}

std::shared_ptr<fighter> fighterOf(const std::string& id) { return players.get(id); }

// Whose allowance a message that names its maker in `by` draws on: a fighter's own, or one shared
// by every message that names none or no fighter (a client that does not send `by`, a forged id).
// Made-up makers therefore never grow the rate table.
std::string makerOf(const std::optional<std::string>& by) { return by && players.contains(*by) ? *by : ""; }

// Whole numbers as integers, others as the shortest text that reads back the same.
std::string numberText(double v) {
    if (v == std::floor(v) && std::fabs(v) < 1e15) return std::to_string(static_cast<long long>(v));
    json j = v;
    return j.dump();
}

// The match-time kinds need the match scene and the local fighter.
bool inMatch() { return player != nullptr; }

void onJoin(const json& m) {
    PeerFields f(m);
    auto id = f.id("id");
    auto name = f.text("name", peer::maxTextBytes, Need::optional);
    auto country = f.text("country", peer::maxTextBytes, Need::optional);
    auto wins = f.number("wins", -maxStat, maxStat, Need::optional);
    auto losts = f.number("losts", -maxStat, maxStat, Need::optional);
    auto points = f.number("points", -maxStat, maxStat, Need::optional);
    if (!f.ok()) return sck_detail::dropMessage(m, f.fault());
    // The table is the vote screen's: a Join that comes later (a peer's last ones cross the
    // GameLoad) would draw its rows over the arena.
    if (platform::currentSceneName() != "s_MapSelect") return;
    if (clients.contains(*id)) return;
    if (rowsMade >= peer::maxPeers) return sck_detail::dropMessage(m, "too many rows");
    ++rowsMade;
    clients.set(*id, *id);
    clients_num += 1;
    auto put = [](const std::string& text, double left) {
        platform::TextOptions o;
        o.text = text;
        o.left = left;
        o.top = TextPosY;
        o.fontSize = 30;
        platform::newText(textGroup, o);
    };
    if (name) put(*name, 250);
    if (country) put(*country, 455);
    if (wins) put(numberText(*wins), 670);
    if (losts) put(numberText(*losts), 770);
    if (points) put(numberText(*points), 880);
    TextPosY += 100;
}

void onMapVote(const json& m) {
    PeerFields f(m);
    auto id = f.id("id");
    auto map = f.text("map");
    if (!f.ok()) return sck_detail::dropMessage(m, f.fault());
    if (*id == myId || (*map != "mapA" && *map != "mapB")) return;
    if (voters.count(*id)) return sck_detail::dropMessage(m, "voted already");
    if (voters.size() >= peer::maxPeers) return sck_detail::dropMessage(m, "too many voters");
    voters.insert(*id);
    if (*map == "mapA") {
        map1Vote += 1;
        if (mapAtext) mapAtext.setText(std::to_string(map1Vote));
    } else {
        map2Vote += 1;
        if (mapBtext) mapBtext.setText(std::to_string(map2Vote));
    }
}

void onGameLoad() {
    leaveVoteForMatch();
    onKeyEvent.remove();
    onKeyEvent = {};
    screenKit::changeScene("game");
}

void onGameStart() {
    if (gameStarted != 0) return;
    platform::play(soundBell);
    gameStarted = 1;
    if (player) player->gettingHit = 0;
}

// `id` was heard from: its presence entry becomes 1. The table holds at most maxPeers entries; an
// entry whose id has no fighter can take no one out, and gives its place to a new one. False when
// every place is a fighter's.
bool heardFrom(const std::string& id) {
    if (!alivePlayers.contains(id) && alivePlayers.size() >= peer::maxPeers) {
        std::optional<std::string> idle;
        for (const auto& [other, state] : alivePlayers)
            if (!players.contains(other)) {
                idle = other;
                break;
            }
        if (!idle) return false;
        alivePlayers.erase(*idle);
    }
    alivePlayers.set(id, 1);
    return true;
}

// A remote fighter is watched from the moment it is made, not from its first beat: one whose peer
// never beats (it left within its first second, or its id was made up) is found silent and taken
// out like any other, so that it neither keeps the match from being decided nor holds a place.
void makePeer(double x, double y, double orientation, const std::string& id,
              const std::optional<std::string>& country = std::nullopt) {
    playerMgr.create(x, y, orientation, id, country);
    heardFrom(id);
}

void onIamAlive(const json& m) {
    PeerFields f(m);
    auto id = f.id("id");
    if (!f.ok()) return sck_detail::dropMessage(m, f.fault());
    if (!heardFrom(*id)) sck_detail::dropMessage(m, "too many players");
}

void onCreatePlayer(const json& m) {
    PeerFields f(m);
    auto x = f.coord("posX");
    auto y = f.coord("posY");
    auto orientation = f.number("orientation", -maxScale, maxScale);
    auto country = f.text("country", peer::maxTextBytes, Need::optional);
    auto id = f.id("id");
    if (!f.ok()) return sck_detail::dropMessage(m, f.fault());
    if (!inMatch() || *id == myId || players.contains(*id)) return;
    if (players.size() >= peer::maxPeers) return sck_detail::dropMessage(m, "too many players");
    makePeer(*x, *y, *orientation, *id, country);
    // After its death nothing more is sent for the local fighter: the peers removed it on its
    // Death, and a reply would make it stand there again on their screens.
    if (player && player->alive) Sck.sendCreatePlayer(player->x(), player->y(), player->xScale());
}

bool knownSequence(const std::string& name) {
    for (const auto& s : playerMgr.sequences)
        if (s.name == name) return true;
    return false;
}

void onUpdatePlayer(const json& m) {
    PeerFields f(m);
    auto x = f.coord("posX");
    auto y = f.coord("posY");
    auto orientation = f.number("orientation", -maxScale, maxScale);
    auto seq = f.text("seq");
    auto frame = f.whole("frame", 0, maxFrame);
    auto play = f.whole("play", 0, 1, Need::optional);
    auto sound = f.text("sound", peer::maxTextBytes, Need::optional);
    auto id = f.id("id");
    if (f.ok() && !knownSequence(*seq)) return sck_detail::dropMessage(m, "seq: not a sequence");
    if (!f.ok()) return sck_detail::dropMessage(m, f.fault());
    if (!inMatch() || *id == myId) return;
    if (auto p = fighterOf(*id)) return playerMgr.move2(*p, *x, *y, *orientation, *seq, *frame, play, sound);
    if (players.size() >= peer::maxPeers) return sck_detail::dropMessage(m, "too many players");
    makePeer(*x, *y, *orientation, *id);
}

void onHitUpdate(const json& m) {
    PeerFields f(m);
    auto gettingHit = f.whole("gettingHit", 0, 1);
    auto direction = f.coord("hitDirection");
    auto seq = f.oneOf("seq", blowKinds);
    auto frame = f.whole("frame", 0, maxFrame);
    auto id = f.id("id");
    if (!f.ok()) return sck_detail::dropMessage(m, f.fault());
    if (!inMatch()) return;
    if (auto p = fighterOf(*id)) playerMgr.gotHit(*p, *gettingHit, *direction, *seq, *frame);
}

// A peer's fighter filed under the message's id; null for an unknown id or the own one.
std::shared_ptr<fighter> remoteOf(const std::string& id) {
    if (id == myId) return nullptr;
    return fighterOf(id);
}

void onJump(const json& m) {
    PeerFields f(m);
    auto direction = f.whole("direction", 0, 1);
    auto anim = f.oneOf("anim", weaponKinds, Need::optional);
    auto id = f.id("id");
    if (!f.ok()) return sck_detail::dropMessage(m, f.fault());
    if (!inMatch()) return;
    if (auto p = remoteOf(*id)) playerMgr.jump(*p, *direction, anim);
}

void onJumpKick(const json& m) {
    PeerFields f(m);
    auto id = f.id("id");
    if (!f.ok()) return sck_detail::dropMessage(m, f.fault());
    if (!inMatch()) return;
    if (auto p = remoteOf(*id)) playerMgr.jumpKick(p.get());
}

void onCreateWeapon(const json& m) {
    PeerFields f(m);
    auto x = f.coord("posX");
    auto y = f.coord("posY");
    auto id = f.id("id");
    auto rnd = f.whole("rnd", 1, static_cast<int>(objects.size()));
    auto by = f.id("by", Need::optional);
    if (!f.ok()) return sck_detail::dropMessage(m, f.fault());
    if (!inMatch() || weapons.contains(*id)) return;
    if (weapons.size() >= maxPickups) return sck_detail::dropMessage(m, "too many pickups");
    if (!withinRate(m, "CreateWeapon", makerOf(by), 8)) return;
    if (weaponTimer) weaponTimer.cancel();
    if (gameStarted != 1) return;
    const double wait = static_cast<double>(platform::random(rand1, rand2));
    weaponTimer = platform::performWithDelay(wait, [](const platform::TimerEvent&) {
        if (weaponEvent) weaponEvent();
    });
    // Where nobody could reach it the pickup would lie for the rest of the match.
    const Vector2D at = arenaSpot(*x, *y);
    playerMgr.createWeapon(at.x, at.y, *id, *rnd);
}

void onDeleteWeapon(const json& m) {
    PeerFields f(m);
    auto id = f.id("id");
    if (!f.ok()) return sck_detail::dropMessage(m, f.fault());
    if (!inMatch() || !weapons.contains(*id)) return;
    playerMgr.deleteWeapon(*id);
}

void onDropWeapon(const json& m) {
    PeerFields f(m);
    auto id = f.id("id");
    auto weapon = f.oneOf("weapon", weaponKinds, Need::optional);
    auto bullets = f.whole("bullets", 0, maxUses, Need::optional);
    if (!f.ok()) return sck_detail::dropMessage(m, f.fault());
    if (!inMatch()) return;
    auto p = fighterOf(*id);
    if (!p || p == player) return;
    playerMgr.dropWeapon(p, weapon, bullets);
}

void onCreateBullet(const json& m) {
    PeerFields f(m);
    f.coord("posX");
    f.coord("posY");
    f.number("orientation", -maxScale, maxScale);
    auto id = f.id("id");
    if (!f.ok()) return sck_detail::dropMessage(m, f.fault());
    if (!inMatch()) return;
    auto p = fighterOf(*id);
    if (!p || p == player) return;
    if (!withinRate(m, "CreateBullet", *id, 10)) return;
    playerMgr.createEnemyBullet(p->x(), p->y(), p->xScale());
}

void onCreateBomb(const json& m) {
    PeerFields f(m);
    auto x = f.coord("posX");
    auto y = f.coord("posY");
    auto vx = f.coord("posX2");
    auto vy = f.coord("posY2");
    auto landX = f.coord("posX3");
    auto landY = f.coord("posY3");
    f.number("orientation", -maxScale, maxScale);
    auto id = f.id("id");
    auto by = f.id("by", Need::optional);
    if (!f.ok()) return sck_detail::dropMessage(m, f.fault());
    if (!inMatch() || bombs.contains(*id)) return;
    if (bombs.size() >= maxBombs) return sck_detail::dropMessage(m, "too many bombs");
    if (!withinRate(m, "CreateBomb", makerOf(by), 5)) return;
    playerMgr.createBomb(*x, *y, *vx, *vy, *landX, *landY, 0, *id, by);
}

void onHealthInc(const json& m) {
    PeerFields f(m);
    auto id = f.id("id");
    if (!f.ok()) return sck_detail::dropMessage(m, f.fault());
    if (!inMatch()) return;
    auto p = fighterOf(*id);
    if (!p) return;
    if (!withinRate(m, "HealthInc", *id, 10)) return;
    if (p->health <= INT_MAX - 20) p->health += 20;
}

void onPowerup(const json& m) {
    PeerFields f(m);
    auto power = f.oneOf("power", powers);
    auto id = f.id("id");
    if (!f.ok()) return sck_detail::dropMessage(m, f.fault());
    if (!inMatch()) return;
    auto p = remoteOf(*id);
    if (!p) return;
    if (!withinRate(m, "Powerup", *id, 2)) return;
    playerMgr.powerup(*p, *power);
}

void onUpdateTornado(const json& m) {
    PeerFields f(m);
    auto x = f.coord("x");
    auto y = f.coord("y");
    auto id = f.whole("id", 1, 2);
    auto sender = f.id("sender");
    if (!f.ok()) return sck_detail::dropMessage(m, f.fault());
    if (!inMatch() || *sender == myId) return;
    if (auto t = tornados.get(*id)) playerMgr.updateTornado(t.get(), *x, *y);
}

void onMsg(const json& m) {
    PeerFields f(m);
    auto msg = f.text("msg", peer::maxMsgBytes, Need::optional);
    auto id = f.id("id");
    if (!f.ok()) return sck_detail::dropMessage(m, f.fault());
    if (!msg || msg->empty()) return;
    playerMgr.chatUpdate(*id, firstChars(*msg, 80));
}

void onDeath(const json& m) {
    PeerFields f(m);
    auto id = f.id("id");
    if (!f.ok()) return sck_detail::dropMessage(m, f.fault());
    if (!inMatch()) return;
    auto p = fighterOf(*id);
    if (!p || p == player) return;
    playerMgr.die(p.get());
}

}  // namespace

void sck_detail::resetMatchPeers() {
    restartRefusals();
    voters.clear();
    rowsMade = 0;
    windows.clear();
}

namespace {
RefusalLog refusalLog([](const std::string& line) { Sck.log(line); }, 10000);
}

std::uint64_t SckModule::refusals() const { return refusalLog.total(); }

void sck_detail::restartRefusals() { refusalLog.restart(); }

void sck_detail::dropMessage(const json& message, const std::string& why) {
    refusalLog.refuse(peer::actionForLog(message), why);
}

void onMatchChannelMessage(const json& message) {
    if (!message.is_object()) return;
    auto it = message.find("action");
    if (it == message.end() || !it->is_string()) return sck_detail::dropMessage(message, "action: not a text");
    const std::string& a = it->get_ref<const std::string&>();
    if (a == "Join") onJoin(message);
    else if (a == "MapVote") onMapVote(message);
    else if (a == "GameLoad") onGameLoad();
    else if (a == "GameStart") onGameStart();
    else if (a == "IamAlive") onIamAlive(message);
    else if (a == "CreatePlayer") onCreatePlayer(message);
    else if (a == "updatePlayer") onUpdatePlayer(message);
    else if (a == "hitUpdate") onHitUpdate(message);
    else if (a == "Jump") onJump(message);
    else if (a == "JumpKick") onJumpKick(message);
    else if (a == "CreateWeapon") onCreateWeapon(message);
    else if (a == "DeleteWeapon") onDeleteWeapon(message);
    else if (a == "DropWeapon") onDropWeapon(message);
    else if (a == "CreateBullet") onCreateBullet(message);
    else if (a == "CreateBomb") onCreateBomb(message);
    else if (a == "HealthInc") onHealthInc(message);
    else if (a == "Powerup") onPowerup(message);
    else if (a == "UpdateTornado") onUpdateTornado(message);
    else if (a == "Msg") onMsg(message);
    else if (a == "Death") onDeath(message);
}
