#include "match_run.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "fighters/player.h"
#include "match/bots.h"
#include "match/game.h"
#include "platform/audio.h"
#include "platform/device.h"
#include "platform/scene.h"
#include "screens/s_NumPlayers.h"
#include "screens/webService.h"
#include "shared/globals.h"
#include "shared/startup.h"

namespace {

// Nothing listens there: result requests fail at once and change nothing of the match.
const char* noService = "http://127.0.0.1:9";

void prepare(int nBots, bool pe, std::uint64_t seed) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    registerScreens();
    globalsSetup();
    platform::seed(seed);
    webService.setBaseUrl(noService);
    myId = "me";
    loggedUser = userRecord{};
    loggedUser->playername = "me";
    loggedUser->country = "Chad";
    botMode = true;
    peMode = pe;
    numBots = nBots;
    bots.clear();
    for (int i = 1; i <= nBots; ++i) bots.push_back(botProfile{"bot" + std::to_string(i), std::string("Peru")});
    platform::gotoScene("game", 0);
}

void finish(std::unique_ptr<platform::Harness>& h) {
    if (platform::currentSceneName() == std::optional<std::string>("game")) leaveMatch();
    h->frames(2);
    resetGlobals();
    webService.setBaseUrl("");
    h.reset();
}

struct Fnv {
    std::uint64_t h = 1469598103934665603ull;
    void bytes(const void* p, std::size_t n) {
        const auto* c = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n; ++i) h = (h ^ c[i]) * 1099511628211ull;
    }
    void num(double v) { bytes(&v, sizeof v); }
    void num(int v) { bytes(&v, sizeof v); }
    void text(const std::string& s) { bytes(s.data(), s.size() + 1); }
};

std::uint64_t digest(const std::vector<std::shared_ptr<fighter>>& all) {
    Fnv f;
    for (const auto& p : all) {
        f.num(p->x());
        f.num(p->y());
        f.num(p->health);
        f.text(p->sequence());
        f.num(p->frame());
        f.num(p->botState ? static_cast<int>(*p->botState) : -1);
        f.num(p->gettingHit);
        f.num(p->alive ? 1 : 0);
    }
    return f.h;
}

// The plan of touches: a press on the pad toward one of eight points, held, then a few presses of
// B and one of C; the same every run.
}  // namespace

void touchPlan(platform::Harness& h, int frame) {
    constexpr double padX = 150, padY = H - 150;
    constexpr double bX = W - 150 - 250, bY = H - 150, cX = 750, cY = 425;
    const int cycle = frame % 180, round = frame / 180;
    const double ax[] = {50, 35, 0, -35, -50, -35, 0, 35};
    const double ay[] = {0, -35, -50, -35, 0, 35, 50, 35};
    if (cycle == 0) h.touchBegan(1, padX + ax[round % 8], padY + ay[round % 8]);
    if (cycle == 20) h.touchMoved(1, padX + ax[(round + 3) % 8], padY + ay[(round + 3) % 8]);
    if (cycle == 60) h.touchEnded(1, padX + ax[(round + 3) % 8], padY + ay[(round + 3) % 8]);
    if (cycle >= 70 && cycle < 150 && cycle % 16 == 0) {
        h.touchBegan(2, bX, bY);
    }
    if (cycle >= 70 && cycle < 150 && cycle % 16 == 4) h.touchEnded(2, bX, bY);
    if (cycle == 160) h.touchBegan(3, cX, cY);
    if (cycle == 164) h.touchEnded(3, cX, cY);
}

namespace {

bool isDecided() { return matchOver || resultsTimer.active(); }

}  // namespace

std::string describe(const fighter& f) {
    char line[400];
    const platform::Body body = f.body();
    // "state 0+" is state 0 with a new state due.
    std::snprintf(line, sizeof line,
                  "%s at %.1f,%.1f v %.0f,%.0f g %.0f ground %.1f landing %.1f/%d health %d %s/%d state %d%s busy %d "
                  "attack %d rnd %d fire %d weapon %s enemy %s contact %d listeners %d%d%d",
                  f.id.c_str(), f.x(), f.y(), body ? body.velocityX() : 0, body ? body.velocityY() : 0,
                  body ? body.gravityScale() : 0, f.ground, f.tempPos, f.escPos, f.health, f.sequence().c_str(),
                  f.frame(), f.botState ? static_cast<int>(*f.botState) : -1, f.stateChange ? "+" : "", f.gettingHit,
                  f.attack ? 1 : 0, f.rnd, f.fire ? 1 : 0, f.weapon.value_or("-").c_str(),
                  f.enemy ? f.enemy->id.c_str() : "-", f.botCollision ? f.botCollision->isCollision : -1,
                  f.hasSpriteListener("botAttackAnim"), f.hasSpriteListener("victimStandAnim"),
                  f.hasSpriteListener("playerHitAnim"));
    return line;
}

namespace {

std::string describe(const std::vector<std::shared_ptr<fighter>>& all) {
    std::string out;
    for (const auto& f : all) out += describe(*f) + "\n";
    return out;
}

std::string stateKind(const std::optional<BotState>& s) {
    if (!s) return "no state";
    switch (*s) {
    case BotState::none: return "state 0";
    case BotState::idle: return "idle";
    case BotState::wander: return "wander";
    case BotState::fetch: return "fetch";
    case BotState::hit: return "hit";
    case BotState::kick: return "kick";
    default: return "fight";
    }
}

// Watches one bot from the bell to the decision: how long it has stood still without acting, been
// busy, and kept its state, each as a run of frames that any change ends.
class BotWatch {
public:
    explicit BotWatch(std::shared_ptr<fighter> bot) : bot_(std::move(bot)) {}

    void frame(int frame, MatchRecord& r) {
        const fighter& b = *bot_;
        const int state = b.botState ? static_cast<int>(*b.botState) : -1;
        const bool acted = !started_ || state != lastState_ || b.gettingHit != lastBusy_ ||
                           b.sequence() != lastSequence_ || b.bullets != lastUses_;
        const bool moved = !started_ || std::hypot(b.x() - anchorX_, b.y() - anchorY_) > stillMove;
        if (acted || moved) {
            anchorX_ = b.x();
            anchorY_ = b.y();
            stillFrom_ = frame;
        }
        if (!started_ || b.gettingHit != 1) busyFrom_ = frame + (b.gettingHit == 1 ? 0 : 1);
        if (!started_ || state != lastState_) stateFrom_ = frame;
        started_ = true;
        lastState_ = state;
        lastBusy_ = b.gettingHit;
        lastSequence_ = b.sequence();
        lastUses_ = b.bullets;
        keep(r.longest["still"], frame - stillFrom_ + 1, stillFrom_);
        if (b.gettingHit == 1) keep(r.longest["busy"], frame - busyFrom_ + 1, busyFrom_);
        // A fight lasts as long as the fight: no timer bounds it, the two runs above do.
        const std::string kind = stateKind(b.botState);
        if (kind != "fight") keep(r.longest[kind], frame - stateFrom_ + 1, stateFrom_);
    }

private:
    static constexpr double stillMove = 2;

    void keep(StuckRun& run, int frames, int from) const {
        if (frames <= run.frames) return;
        run.frames = frames;
        run.bot = bot_->id;
        run.from = from;
        run.state = describe(*bot_);
    }

    std::shared_ptr<fighter> bot_;
    bool started_ = false;
    int lastState_ = -2, lastBusy_ = -1, lastUses_ = 0;
    std::string lastSequence_;
    double anchorX_ = 0, anchorY_ = 0;
    int stillFrom_ = 0, busyFrom_ = 0, stateFrom_ = 0;
};

}  // namespace

MatchRecord runWholeMatch(const MatchPlan& plan) {
    MatchRecord r;
    auto h = std::make_unique<platform::Harness>();
    prepare(plan.bots, plan.pe, plan.seed);
    std::vector<std::shared_ptr<fighter>> all;
    for (const auto& [id, f] : players) all.push_back(f);
    std::vector<bool> wasAlive(all.size(), true);
    std::vector<BotWatch> watches;
    for (const auto& f : all)
        if (f->isBot) watches.emplace_back(f);

    for (int frame = 0; frame < plan.maxFrames; ++frame) {
        if (plan.touches) touchPlan(*h, frame);
        h->frames(1);
        if (plan.digests) r.digests.push_back(digest(all));
        if (plan.onFrame) plan.onFrame(frame);
        int newlyDead = 0;
        std::size_t which = 0;
        for (std::size_t i = 0; i < all.size(); ++i)
            if (wasAlive[i] && !all[i]->alive) {
                wasAlive[i] = false;
                ++newlyDead;
                which = i;
            }
        r.deaths += newlyDead;
        if (newlyDead == 1) {
            const auto& d = all[which];
            const std::size_t left = players.size();
            const bool ok = left == 1   ? secondPosition == d
                            : left == 2 ? thirdPosition == d
                                        : secondPosition != d && thirdPosition != d;
            if (!ok) r.misplaced.push_back(d->id);
        }
        if (gameStarted == 1 && !isDecided())
            for (std::size_t i = 0, w = 0; i < all.size(); ++i) {
                if (!all[i]->isBot) continue;
                if (all[i]->alive) watches[w].frame(frame, r);
                ++w;
            }
        if (isDecided()) {
            r.decided = true;
            r.decidedFrame = frame + 1;
            break;
        }
    }
    r.lastState = describe(all);
    r.playerWon = player && player->alive && players.size() == 1;
    r.fightersLeft = static_cast<int>(players.size());
    if (secondPosition) r.second = secondPosition->id;
    if (thirdPosition) r.third = thirdPosition->id;
    if (players.size() == 1) r.winner = players.begin()->second->id;

    if (plan.leave) {
        h->frames(30);
        leaveMatch();
        h->frames(30);  // the scene change's 200 ms fade is over
        for (const auto& f : all) {
            if (f->hasEnterFrame()) ++r.liveFighterParts;
            if (f->sprite.valid() || f->body()) ++r.liveFighterParts;
            if (f->botCollision && (f->botCollision->circle.valid() || f->botCollision->collision.active()))
                ++r.liveFighterParts;
            for (const char* l : {"botAttackAnim", "botPickupAnim", "playerHitAnim", "victimStandAnim"})
                if (f->hasSpriteListener(l)) ++r.liveFighterParts;
        }
        r.pendingBotWork = pendingBotWork();
        for (const auto& o : platform::findObjects([](const platform::DisplayObject& o) { return static_cast<bool>(o.body()); })) {
            ++r.liveBodies;
            r.liveBodyNames += "'" + o.name() + "' (" + o.type() + ") ";
        }
        for (auto* t : {&gameStartTimer, &endCheckStarter, &playerWonTimer, &resultsTimer, &aliveTimer, &checkAliveTimer})
            if (t->active()) r.matchTimersActive = true;
        platform::clearAudioLog();
        std::vector<std::string> before;
        for (const auto& f : all) before.push_back(f->sequence() + std::to_string(f->health));
        h->frames(60 * 8);
        for (const auto& rec : platform::audioLog())
            if (rec.kind == platform::AudioRecord::Kind::played &&
                (rec.file == soundHit4.file() || rec.file == soundTornado.file() || rec.file == soundLight.file()))
                r.somethingMovedAfter = true;
        if (currentState == gameStates::lightning || h->find("lightningBolt") || h->find("tornado"))
            r.somethingMovedAfter = true;
        for (std::size_t i = 0; i < all.size(); ++i)
            if (all[i]->sequence() + std::to_string(all[i]->health) != before[i]) r.somethingMovedAfter = true;
    }
    all.clear();
    finish(h);
    return r;
}

// The longest legitimate waits, in seconds. A walk across the arena's diagonal takes 5.7 s (1141 px
// at 200 px/s); a knock-down's flight 1.4 s (up at 200 px/s against 294 px/s2 and back), then the
// lying picture; an idle wait or an armed bot's wait for a weapon item at most 3 s; a pick-up's or
// a blow's picture under a second; a fire lock at most 0.5 s. Each bound is over twice the longest
// run of its kind in 4200 matches (300 seeds of every tile and mode), given in brackets.
double stuckBound(const std::string& kind) {
    // A flight, again when a light blow in the air lets a knock-down throw the bot anew [2.7 s].
    if (kind == "hit" || kind == "kick" || kind == "no state") return 10;
    // One walk to a destination inside the margins [5.1 s].
    if (kind == "wander") return 10;
    // A walk to an item, another when that one is taken first, an armed bot's wait [8.7 s].
    if (kind == "fetch") return 20;
    // Knock-downs one after another while a bot flies or lies, several bots or a tornado in
    // reach [8.3 s].
    if (kind == "busy") return 20;
    // Still, or in state 0 (idle itself lasts one frame): idle waits follow one another when the
    // draw gives idle again and the other draws end at once (a lone bot too near its target, a
    // fetch with no item) [17.1 s].
    return 40;
}

std::vector<std::string> overBounds(const MatchRecord& r) {
    std::vector<std::string> out;
    for (const auto& [kind, run] : r.longest)
        if (run.frames > stuckBound(kind) * 60) {
            char line[128];
            std::snprintf(line, sizeof line, "%s %s for %.1f s from %.1f s (bound %.0f s): ", run.bot.c_str(),
                          kind.c_str(), run.frames / 60.0, run.from / 60.0, stuckBound(kind));
            out.push_back(line + run.state);
        }
    return out;
}

RunningMatch::RunningMatch(int nBots, bool pe, std::uint64_t seed) : harness_(std::make_unique<platform::Harness>()) {
    prepare(nBots, pe, seed);
}

RunningMatch::~RunningMatch() { finish(harness_); }

void RunningMatch::frames(int n) { harness_->frames(n); }

int RunningMatch::fightersLeft() const { return static_cast<int>(players.size()); }

bool RunningMatch::decided() const { return isDecided(); }

void RunningMatch::leaveAndStartAgain() {
    const int n = numBots;
    const bool pe = peMode;
    leaveMatch();
    harness_->frames(1);
    botMode = true;
    peMode = pe;
    numBots = n;
    platform::gotoScene("game", 0);
}

std::vector<SweepMode> sweepModes() {
    std::vector<SweepMode> m;
    for (int t = 0; t < static_cast<int>(std::size(botCountTiles)); ++t)
        for (bool touches : {false, true}) m.push_back({t, touches});
    return m;
}

std::string sweepModeName(const SweepMode& m) {
    const botCountTile& t = botCountTiles[m.tile];
    return std::to_string(t.numBots) + (t.peMode ? "_alone" : "_all") + (m.touches ? "_touches" : "_still");
}

MatchPlan sweepPlan(const SweepMode& m, std::uint64_t seed) {
    MatchPlan plan;
    plan.bots = botCountTiles[m.tile].numBots;
    plan.pe = botCountTiles[m.tile].peMode;
    plan.touches = m.touches;
    plan.seed = seed;
    plan.leave = false;
    plan.digests = false;
    return plan;
}
