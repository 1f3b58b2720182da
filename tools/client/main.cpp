// kolvane-client: the real game, headless, driven by a script of touches, keys and typed text, for
// trying and testing several clients on one machine. Not part of the game.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "fighters/player.h"
#include "net/pelwire.h"
#include "net/sck.h"
#include "platform/device.h"
#include "platform/files.h"
#include "platform/harness.h"
#include "platform/scene.h"
#include "platform/settings.h"
#include "platform/timer.h"
#include "shared/globals.h"
#include "shared/startup.h"
#include "tools/client/script.h"

namespace {

// Inside Client a command answers -1 to go on or an exit code to stop; run() hands the first code
// up to main, which returns it as the process's status. Two codes have no name here: 0, when the
// script ends, and 1, when the harness cannot be built.
constexpr int exitScriptError = 2;
constexpr int exitTimeOut = 3;
constexpr int exitGameEnded = 4;
constexpr int exitNoStart = 5;

const char* usage = R"(kolvane-client [options] SCRIPT       (SCRIPT "-" reads the script from standard input)

Runs the game headless from its start-up, against the servers of the build settings (the
environment variables KOLVANE_SERVER_ADDRESS, KOLVANE_WEB_PORT and KOLVANE_HUB_PORT override them),
and follows the script. The game's log goes to standard output, with the client's own lines
("client: ...") among it. Several clients on one machine are several processes, each with its own
--documents folder.

Options:
  --seed N            seeds the game's random generator after the start-up (default: the clock)
  --speed S           frames at S times real time (1: 60 a second); 0, the default, runs them as
                      fast as they go
  --documents DIR     the game's documents folder (user and settings files)
  --start WHERE       startup (default): the real start-up and sign-in;
                      lobby: after the start-up picture, straight to the lobby (s_MultiPlayGUI);
                      match: straight to a match (the scene "game")
  --bots N            with --start match: a match against N bots (1 to 7); without it, online
  --pe                with --start match: peMode on
  --name NAME         with --start lobby|match: the signed-in player (myId and loggedUser)
  --country TEXT      with --name: the player's country
  --token TOKEN       with --name: the account's sign-in token, for the match results sent to
                      the web service
  --channel NAME      with --start match and no --bots: joins the hub on that match channel first
                      (what the lobby would have done), so that clients given one channel meet
  --players T         with --start lobby|match: settings.numPlayers = T (others met per match)
  --maps N            with --start lobby|match: settings.maps = N
  --help              this text

Exit codes: 0 the script ended (or the game ended on "waitexit"); 1 the game cannot start;
2 the script or an option is wrong; 3 a wait ran out of time (the line is named); 4 the game ended
before the script did; 5 the scene of --start is not in this build.

)";

// Milliseconds of the system clock since its epoch, not of the game's timer. Processes on one
// machine share that clock, so the wall times in their watch lines can be set side by side.
double wallMs() {
    using namespace std::chrono;
    return static_cast<double>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

// Writes to standard error, which main has by then pointed at standard output, so these lines fall
// in order among the game's own.
void say(const std::string& line) { std::fprintf(stderr, "client: %s\n", line.c_str()); }

// An empty optional means the option was not given, which differs from any value: readOptions
// tests it to refuse wrong combinations, and startStraight leaves the matching globals alone.
struct Options {
    std::optional<std::uint64_t> seed;
    double speed = 0;
    std::optional<std::string> documents;
    std::string start = "startup";
    std::optional<int> bots;
    bool pe = false;
    std::optional<std::string> name, country, channel, token;
    std::optional<double> players, maps;
    std::string script;
};

/// Reads the options; the message of the first wrong one, if any.
std::optional<std::string> readOptions(int argc, char** argv, Options& o, bool& help) {
    // The whole text must be a finite number: "12x" stops at the x and is refused, as are "",
    // "inf" and "nan", while "1e3" passes as 1000.
    auto num = [](const std::string& s, double& v) {
        char* end = nullptr;
        v = std::strtod(s.c_str(), &end);
        return !s.empty() && *end == '\0' && std::isfinite(v);
    };
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next argument whatever it looks like, even one that starts with a dash, and
        // gives false when none is left.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        double d = 0;
        if (a == "--help" || a == "-h") {
            help = true;
        } else if (a == "--pe") {
            o.pe = true;
        } else if (a == "--seed") {
            // A fraction is refused by comparing with its floor: 2.5 differs from 2.
            if (!value(v) || !num(v, d) || d < 0 || d != std::floor(d)) return "--seed takes a whole number";
            o.seed = static_cast<std::uint64_t>(d);
        } else if (a == "--speed") {
            if (!value(v) || !num(v, d) || d < 0) return "--speed takes a number from 0";
            o.speed = d;
        } else if (a == "--documents") {
            if (!value(v) || v.empty()) return "--documents takes a folder";
            o.documents = v;
        } else if (a == "--start") {
            if (!value(v) || (v != "startup" && v != "lobby" && v != "match")) return "--start takes startup, lobby or match";
            o.start = v;
        } else if (a == "--bots") {
            if (!value(v) || !num(v, d) || d < 1 || d > 7 || d != std::floor(d)) return "--bots takes 1 to 7";
            o.bots = static_cast<int>(d);
        } else if (a == "--name") {
            if (!value(v) || v.empty()) return "--name takes a name";
            o.name = v;
        } else if (a == "--channel") {
            if (!value(v) || v.empty()) return "--channel takes a channel name";
            o.channel = v;
        } else if (a == "--token") {
            if (!value(v) || v.empty()) return "--token takes a token";
            o.token = v;
        } else if (a == "--country") {
            if (!value(v)) return "--country takes a text";
            o.country = v;
        } else if (a == "--players") {
            if (!value(v) || !num(v, d) || d < 1) return "--players takes a number from 1";
            o.players = d;
        } else if (a == "--maps") {
            if (!value(v) || !num(v, d) || d < 1) return "--maps takes a number from 1";
            o.maps = d;
        } else if (!a.empty() && a[0] == '-' && a != "-") {
            // A lone "-" does not come here: it is the script's name for standard input.
            return "unknown option " + a;
        } else if (o.script.empty()) {
            o.script = a;
        } else {
            return "one script only";
        }
    }
    // Help skips the checks below, so it needs no script. A wrong option anywhere on the line
    // still wins, since the loop has already returned its message.
    if (help) return std::nullopt;
    if (o.script.empty()) return "no script given";
    // These checks wait until every option is read, so the order on the command line does not
    // matter. The token is stored in the user record that only --name creates.
    if (o.token && !o.name) return "--token goes with --name";
    if (o.start == "startup" && (o.bots || o.pe || o.name || o.players || o.maps))
        return "--bots, --pe, --name, --players and --maps go with --start lobby or match";
    if (o.start == "lobby" && (o.bots || o.pe || o.channel)) return "--bots, --pe and --channel go with --start match";
    if (o.start == "startup" && o.channel) return "--channel goes with --start match";
    if (o.bots && o.channel) return "a match against bots has no channel";
    return std::nullopt;
}

// Plays a parsed script against the running game. run() walks the commands and handles loops
// itself, execute() does one command, and nearly everything that takes time goes through step(),
// which paces the frame, runs it, reports what is watched and tells whether the game asked to end.
// Game time and wall time are kept apart: time limits count in game time, so a script behaves
// alike at any --speed.
class Client {
public:
    Client(platform::Harness& h, const Options& o) : h_(h), o_(o) {}

    // The index i moves by one after a plain command and jumps for loops and breaks. The loop
    // commands run no frame of their own, so a loop made only of them does not move the game on.
    int run(const std::vector<client::Command>& script) {
        std::map<std::size_t, long> left;  // runs still to go, by the index of the repeat
        for (std::size_t i = 0; i < script.size();) {
            const auto& c = script[i];
            current_ = &c;
            if (c.op == client::Op::repeat) {
                // Set again each time the repeat is reached, so an inner loop starts with its full
                // count on every pass of the outer one. A count of 0 takes the jump and skips the
                // body.
                left[i] = static_cast<long>(c.number);
                i = left[i] > 0 ? i + 1 : c.jump;
                continue;
            }
            if (c.op == client::Op::end) {
                // The jump of an end is the index of its repeat. For a repeat of 3 the count goes
                // 3, 2, 1, 0 at the ends: back twice, then on, which makes three runs of the body.
                i = --left[c.jump] > 0 ? c.jump + 1 : i + 1;
                continue;
            }
            if (c.op == client::Op::breakIf || c.op == client::Op::breakIfObject) {
                // The test looks at the game as the last frame left it; breakIf asks about a
                // fighter, breakIfObject whether an object of that name exists.
                bool leave = c.op == client::Op::breakIf ? fighterMatches(c) : h_.find(c.text).valid();
                i = leave ? c.jump : i + 1;
                continue;
            }
            if (int code = execute(c); code >= 0) return code;
            ++i;
        }
        say("the script ended");
        return 0;
    }

    /// One frame, paced when asked; false once the game asked to end.
    bool step() {
        if (o_.speed > 0) {
            // Due times are counted from a fixed start, not from the last frame, so small errors
            // in the sleeps do not add up. At speed 2, frame 120 is due 1000 ms after paceStart_.
            double due = paceStart_ + static_cast<double>(paced_) * platform::frameMs / o_.speed;
            double now = wallMs();
            if (due > now) std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long>((due - now) * 1000)));
            else if (now - due > 250) paceStart_ = now, paced_ = 0;  // fell far behind: do not race to catch up
            ++paced_;
        }
        h_.frames(1);
        // Comes before the exit test, so the movements of the game's last frame are still
        // reported.
        reportWatches();
        return !h_.runtime().exitRequested();
    }

    /// Frames without pacing, until `cond` or `limitMs` of game time (the start-up before the
    /// first network use).
    bool runFree(const std::function<bool()>& cond, double limitMs) {
        double end = platform::getTimer() + limitMs;
        while (!cond()) {
            // Asks the condition once more on the way out, so the answer is the state at that
            // moment.
            if (platform::getTimer() >= end || h_.runtime().exitRequested()) return cond();
            h_.frames(1);
        }
        return true;
    }

    // Must be called after the unpaced start-up and before the script; counting from an older
    // start would make the first paced frame look far behind.
    void startPacing() { paceStart_ = wallMs(), paced_ = 0; }

private:
    /// -1 to go on, else the exit code.
    int execute(const client::Command& c) {
        using client::Op;
        switch (c.op) {
            // The number is a moment of the game's timer, not a length: at 5000 with the timer on
            // 3000 runs 2000 ms of frames. A moment already past gives a negative length, and
            // runFor returns without running a frame.
            case Op::at: return runFor([] { return false; }, c.number - platform::getTimer(), false);
            case Op::wait: return runFor([] { return false; }, c.number, false);
            case Op::frames:
                for (int i = 0; i < static_cast<int>(c.number); ++i)
                    if (!step()) return gameEnded();
                return -1;
            // The text must match whole; waitContains below is content with a part of it. In both,
            // the number is the time allowed, and running out of it ends the script.
            case Op::waitText:
                return runFor([&] { return shownText([&](const std::string& t) { return t == c.text; }).valid(); }, c.number, true);
            case Op::waitContains:
                return runFor([&] { return shownText([&](const std::string& t) { return t.find(c.text) != std::string::npos; }).valid(); },
                              c.number, true);
            case Op::waitObject: return runFor([&] { return h_.find(c.text).valid(); }, c.number, true);
            case Op::waitGone: return runFor([&] { return !h_.find(c.text).valid(); }, c.number, true);
            case Op::waitScene:
                // The name alone is not enough: the wait also lasts until no scene change is under
                // way, so the next command does not act in the middle of one.
                return runFor([&] { return platform::currentSceneName() == c.text && !platform::sceneChanging(); }, c.number, true);
            case Op::waitFile: {
                // The file system is asked a few times a second of wall time, not on every frame.
                double next = 0;
                bool found = false;
                return runFor([&] {
                    // At most one look at the disk every 50 ms; the frames between reuse the last
                    // answer. next starts at 0, so the first test looks at once.
                    if (wallMs() >= next) found = std::filesystem::exists(c.text), next = wallMs() + 50;
                    return found;
                }, c.number, true);
            }
            // Here the end of the game is the wanted result, so it gives 0 where other commands
            // give exitGameEnded. That 0 also ends the script, and commands after it are not run.
            case Op::waitExit: {
                double end = platform::getTimer() + c.number;
                while (!h_.runtime().exitRequested()) {
                    if (platform::getTimer() >= end) return timedOut();
                    // The result can be dropped, because the loop's own condition asks the same
                    // question.
                    step();
                }
                say("the game ended");
                return 0;
            }
            case Op::tap: return tapAt(c.x, c.y);
            case Op::tapText: {
                auto t = shownText([&](const std::string& s) { return s == c.text; });
                if (!t.valid()) return fail("no shown text is \"" + c.text + "\"");
                auto b = t.contentBounds();
                // Taps the middle of the text's bounds: xMin 100 and xMax 160 give x 130.
                return tapAt((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
            }
            case Op::tapObject: {
                auto o = h_.find(c.text);
                if (!o.valid()) return fail("no object is named \"" + c.text + "\"");
                auto b = o.contentBounds();
                return tapAt((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
            }
            // These three run no frame. A script that wants the game to see a touch held or
            // dragged has to put a wait or some frames between them.
            case Op::down: h_.touchBegan(touchId(c), c.x, c.y); return -1;
            case Op::move: h_.touchMoved(touchId(c), c.x, c.y); return -1;
            case Op::up: h_.touchEnded(touchId(c), c.x, c.y); return -1;
            case Op::key:
                // Down and up follow with no frame between; keyDown and keyUp with a wait are the
                // way to hold a key.
                h_.rawKey(c.text, platform::KeyPhase::down);
                h_.rawKey(c.text, platform::KeyPhase::up);
                return -1;
            case Op::keyDown: h_.rawKey(c.text, platform::KeyPhase::down); return -1;
            case Op::keyUp: h_.rawKey(c.text, platform::KeyPhase::up); return -1;
            case Op::hwKey:
                h_.key(c.text, platform::KeyPhase::down);
                h_.key(c.text, platform::KeyPhase::up);
                return -1;
            case Op::type: h_.textInput(c.text); return -1;
            case Op::png:
                if (!h_.renderPng(c.text)) return fail("cannot write the picture " + c.text);
                say("picture " + c.text);
                return -1;
            case Op::echo: say("echo " + c.text); return -1;
            case Op::texts:
                for (const auto& t : h_.shownTexts()) {
                    auto b = t.contentBounds();
                    say("text \"" + t.text() + "\" at " + std::to_string(static_cast<int>(b.xMin)) + " " +
                        std::to_string(static_cast<int>(b.yMin)));
                }
                return -1;
            // An empty last position makes the next frame print where the object is, even if it
            // stands still. Watching the same name again prints it anew.
            case Op::watch: watches_[c.text] = std::nullopt; return -1;
            case Op::status: say(statusLine()); return -1;
            case Op::where: {
                auto o = h_.find(c.text);
                if (!o.valid()) return fail("no object is named \"" + c.text + "\"");
                auto b = o.contentBounds();
                char buf[200];
                std::snprintf(buf, sizeof buf, "where %s %.1f %.1f %.1f %.1f", c.text.c_str(), b.xMin, b.yMin, b.xMax, b.yMax);
                // Valid only when the object is a text; for other objects the line ends after the
                // bounds.
                auto t = platform::Text::from(o);
                say(std::string(buf) + (t.valid() ? " text \"" + t.text() + "\"" : std::string()));
                return -1;
            }
            case Op::fighters:
                for (const auto& [id, f] : players) say(fighterLine(*f));
                return -1;
            case Op::waitFighter: return runFor([&] { return fighterMatches(c); }, c.number, true);
            case Op::waitNoFighter:
                // "me" is turned into the local fighter's id at each test. When there is no local
                // fighter, the word itself is looked up as an id.
                return runFor([&] { return !players.contains(c.text == "me" && player ? player->id : c.text); }, c.number, true);
            case Op::watchFighters: watchFighters_ = true; return -1;
            case Op::waitItems:
                // For this command and waitFighters the count is in y and the time allowed in x.
                // Here more items than asked for will do, while waitFighters wants the exact
                // number.
                return runFor([&] { return static_cast<double>(weapons.size()) >= c.y; }, c.x, true);
            case Op::waitStarted: return runFor([] { return gameStarted == 1; }, c.number, true);
            case Op::approach: case Op::approachObject: case Op::tryApproach: case Op::flank: return approach(c);
            case Op::items:
                for (const auto& [id, w] : weapons) {
                    char buf[120];
                    std::snprintf(buf, sizeof buf, " x=%.1f y=%.1f", w->image.x(), w->image.y());
                    say("item " + id + " " + w->name + buf);
                }
                return -1;
            case Op::spawn: {
                // Bot matches and online matches have their own lists of item kinds, so a name may
                // be known in one mode and refused in the other.
                const auto& list = botMode ? objects2 : objects;
                auto k = std::find(list.begin(), list.end(), c.text);
                if (k == list.end()) return fail("no item kind \"" + c.text + "\" in this mode");
                if (!player) return fail("no local fighter");
                // The kind is passed counting from 1: the first name in the list, at index 0, goes
                // in as 1. The item is made at the local fighter's own position.
                auto made = playerMgr.createWeapon(player->x(), player->y(), std::nullopt, static_cast<int>(k - list.begin()) + 1);
                if (!made) return fail("no arena to spawn on");
                say("spawned " + made->id + " " + made->name);
                // Runs one frame before the next command, which may itself run none.
                return step() ? -1 : gameEnded();
            }
            // run() deals with these before it calls execute, so they do no work here.
            case Op::repeat: case Op::end: case Op::breakIf: case Op::breakIfObject: return -1;
            case Op::waitChannel:
                return runFor([] {
                    auto c = hubChannel();
                    auto* link = dynamic_cast<HubClient*>(hub.get());
                    // A channel name is not enough: the link must also be up, and "main-channel"
                    // does not count as having joined a match channel.
                    return c && *c != "main-channel" && link && link->connected();
                }, c.number, true);
            case Op::waitFighters:
                return runFor([&] { return static_cast<double>(players.size()) == c.y; }, c.x, true);
            case Op::send:
                if (!hub) return fail("no hub connection");
                hub->publish(c.messages[0]);
                return -1;
            case Op::flood: return flood(c);
            // Ends the script with 0 from any place, even inside a loop.
            case Op::exit: say("the script ended"); return 0;
        }
        return -1;
    }

    /// RATE messages a second of game time, as many in each frame as are due by its end.
    int flood(const client::Command& c) {
        if (!hub) return fail("no hub connection");
        // Both start and length are in game time, so the number of messages for each frame does
        // not depend on --speed.
        const double start = platform::getTimer(), rate = c.rate;
        unsigned long long sent = 0;
        // The length is in milliseconds and the rate per second: 5000 ms at 200 announces 1000
        // messages.
        say("flood of " + std::to_string(static_cast<long long>(c.number * rate / 1000)) + " messages begins");
        while (platform::getTimer() - start < c.number) {
            // Counts what is due by the end of the coming frame. At 100 a second and 60 frames a
            // second, the first frame is due 1.67 and sends 2, the second is due 3.33 and brings
            // the total to 4. The min keeps the last frame from sending past the flood's length.
            const double due = std::min(c.number, platform::getTimer() - start + platform::frameMs) * rate / 1000;
            // Goes round the given messages in turn, while the number handed to numbered() runs on
            // from 0 through the whole flood.
            for (; static_cast<double>(sent) < due; ++sent)
                hub->publish(client::numbered(c.messages[sent % c.messages.size()], sent));
            if (!step()) return gameEnded();
        }
        say("flood over: " + std::to_string(sent) + " messages sent");
        return -1;
    }

    /// Holds a touch on the pad in the direction of the target until the local fighter is near it.
    int approach(const client::Command& c) {
        // Differs from the id 0 of tapAt. A script that holds a touch of its own with id 9 would
        // share it with this one.
        constexpr platform::TouchId touch = 9;
        constexpr double reach = 50;  // from the pad's centre: well outside its dead zone
        // True while the touch is down. It decides between beginning and moving the touch, and
        // keeps letGo from ending one that was never begun.
        bool held = false;
        double end = platform::getTimer() + c.number;
        auto letGo = [&](double x, double y) {
            if (held) h_.touchEnded(touch, x, y);
            held = false;
        };
        double px = 0, py = 0;
        while (true) {
            // Pad and target are looked up again on every frame, since either may move, appear or
            // go. While one is missing the frames run on and a touch already down stays as it was.
            auto pad = h_.find("dpad");
            std::optional<std::pair<double, double>> target;
            bool toFighter = c.op != client::Op::approachObject;
            if (toFighter && c.text == "nearest") {
                // Larger than any distance in the arena, so the first living opponent is taken and
                // later ones replace it only when nearer.
                double best = 1e18;
                for (const auto& [id, f] : players)
                    if (f != player && f->alive && player) {
                        double d = std::hypot(f->x() - player->x(), f->y() - player->y());
                        if (d < best) best = d, target = std::make_pair(f->x(), f->y());
                    }
            } else if (toFighter) {
                if (auto f = players.get(c.text)) target = std::make_pair(f->x(), f->y());
            }
            // The punch sensor lies punchDistance ahead at the fighter's own height: a blow lands
            // from level with the target, beside it, not from above or below.
            std::optional<double> targetX;
            // Aims beside the target, not at it. targetX keeps the real position, which is needed
            // after arrival to tell which way to face.
            if (c.op == client::Op::flank && target && player) {
                targetX = target->first;
                // Prefers the side the fighter is already on: -1 is left of the target, 1 right of
                // it.
                double side = player->x() < target->first ? -1 : 1;
                auto within = [](double x) { return x >= 80 && x <= screenW - 80; };
                // The spot must keep 80 from both screen edges, else the other side is taken. With
                // a target at x 100 and the fighter to its left, a punchDistance over 20 would put
                // the spot below 80, so the fighter goes round to the right.
                if (!within(target->first + side * punchDistance)) side = -side;
                target->first += side * punchDistance;
            } else if (auto o = h_.find(c.text); o.valid()) {
                auto b = o.contentBounds();
                target = std::make_pair((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
            }
            if (pad.valid() && player && target) {
                auto b = pad.contentBounds();
                double cx = (b.xMin + b.xMax) / 2, cy = (b.yMin + b.yMax) / 2;
                double dx = target->first - player->x(), dy = target->second - player->y();
                double dist = std::hypot(dx, dy);
                // Arrival is tested before the direction is worked out: with a distance of 0 or
                // more, a dist of 0 returns here and never reaches the division below.
                if (dist <= c.distance) {
                    letGo(px, py);
                    // A negative xScale is facing right. With the target to the right and xScale 1
                    // the two sides of the test differ, so the fighter is turned; with xScale -1
                    // they agree and nothing is done.
                    if (targetX && (*targetX > player->x()) != (player->xScale() < 0)) {
                        // Facing away: a touch of the pad toward the target turns the fighter.
                        double tx = cx + (*targetX > player->x() ? reach : -reach);
                        h_.touchBegan(touch, tx, cy);
                        // The frame between the two calls is what lets the game act on the touch;
                        // without it the fighter might not turn.
                        if (!step()) return gameEnded();
                        h_.touchEnded(touch, tx, cy);
                    }
                    return step() ? -1 : gameEnded();
                }
                // Scales the direction to length reach, so the push is equally strong at any
                // distance. For dx 60 and dy 80 dist is 100, and the touch lies 30 right of the
                // pad's centre and 40 down from it.
                px = cx + dx / dist * reach, py = cy + dy / dist * reach;
                if (held) h_.touchMoved(touch, px, py);
                else h_.touchBegan(touch, px, py);
                held = true;
            }
            if (platform::getTimer() >= end) {
                // The touch must be lifted before leaving, or the fighter would walk on during the
                // commands that follow; the step lets the game see it lifted.
                letGo(px, py);
                step();
                // For these two, not arriving in time is an ordinary outcome and the script goes
                // on. approach and approachObject print where both sides were and end the script.
                if (c.op == client::Op::tryApproach || c.op == client::Op::flank) return -1;
                if (player) say(fighterLine(*player));
                if (target) say("target at " + std::to_string(target->first) + " " + std::to_string(target->second));
                return timedOut();
            }
            if (!step()) return gameEnded();
        }
    }

    static std::string fighterLine(const fighter& f) {
        char buf[120];
        std::snprintf(buf, sizeof buf, " x=%.1f y=%.1f health=%d", f.x(), f.y(), f.health);
        return "fighter " + f.id + buf + " weapon=" + f.weapon.value_or("none") + " seq=" + f.sequence() +
               " alive=" + (f.alive ? "1" : "0");
    }

    static bool fighterMatches(const client::Command& c) {
        // With no local fighter, "me" becomes an empty id, which then goes through the same lookup
        // as any other.
        std::string id = c.text == "me" ? (player ? player->id : std::string()) : c.text;
        auto found = players.get(id);
        // A fighter gone from the match is no longer alive; nothing else can be said of it.
        if (!found) return c.field == "alive" && ((c.value == "0") == (c.cmp == "="));
        const fighter& f = *found;
        if (c.field == "x" || c.field == "y" || c.field == "health") {
            double v = c.field == "x" ? f.x() : c.field == "y" ? f.y() : f.health;
            // A value that does not begin with a number reads as 0.
            double want = std::strtod(c.value.c_str(), nullptr);
            if (c.cmp == "<") return v < want;
            if (c.cmp == ">") return v > want;
            // Any sign other than "=" that gets this far means not equal. Health 50 against 50 is
            // true with "=" and false otherwise; 40 against 50 is the reverse.
            return (v == want) == (c.cmp == "=");
        }
        // Any field other than weapon and seq is read as alive, as "1" or "0". These values are
        // compared as text, so < and > have no order here and act as not equal.
        std::string v = c.field == "weapon" ? f.weapon.value_or("none") : c.field == "seq" ? f.sequence() : (f.alive ? "1" : "0");
        return (v == c.value) == (c.cmp == "=");
    }

    // Empty when there is no hub, when the hub is not a HubClient, or when the client has no
    // channel; callers need not tell these apart.
    static std::optional<std::string> hubChannel() {
        auto* client = dynamic_cast<HubClient*>(hub.get());
        return client ? client->channel() : std::nullopt;
    }

    static std::string statusLine() {
        auto scene = platform::currentSceneName();
        auto channel = hubChannel();
        auto* link = dynamic_cast<HubClient*>(hub.get());
        return "status scene=" + scene.value_or("none") + " channel=" + channel.value_or("none") +
               " connected=" + (link && link->connected() ? "1" : "0") + " myId=" + myId +
               " botMode=" + (botMode ? "1" : "0") + " map1=" + std::to_string(map1) + " map2=" + std::to_string(map2) +
               " fighters=" + std::to_string(players.size()) + " items=" + std::to_string(weapons.size()) +
               " started=" + std::to_string(gameStarted);
    }

    // For down, move and up the command's number is the finger, not a time, so a script can hold
    // several touches at once.
    static platform::TouchId touchId(const client::Command& c) { return static_cast<platform::TouchId>(c.number); }

    // Searches from the end of the harness's list, so among several matches the last one listed is
    // taken. With no match it gives an empty Text, and callers must ask valid() before using it.
    platform::Text shownText(const std::function<bool(const std::string&)>& match) const {
        auto all = h_.shownTexts();
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if (match(it->text())) return *it;
        return {};
    }

    // The touch begins and ends before the frame runs, so the game gets both within one step.
    int tapAt(double x, double y) {
        h_.touchBegan(0, x, y);
        h_.touchEnded(0, x, y);
        step();  // a tap that ends the game is for the next command to see (waitexit)
        return -1;
    }

    /// Runs frames for `ms` of game time; with `isWait`, until `cond` holds (then -1) or the time
    /// is out (then the time-out code).
    int runFor(const std::function<bool()>& cond, double ms, bool isWait) {
        double end = platform::getTimer() + ms;
        while (true) {
            // Asked before the clock: a condition that already holds costs no frame, and a wait of
            // 0 ms still gets one test.
            if (isWait && cond()) return -1;
            if (platform::getTimer() >= end) return isWait ? timedOut() : -1;
            // The frame that ends the game may also be the one that fulfils the wait, which then
            // counts as met; the next command that runs a frame reports the end.
            if (!step()) return isWait && cond() ? -1 : gameEnded();
        }
    }

    // Called after each paced frame and prints a line only for what has moved since its last line,
    // so a thing at rest adds nothing to the log.
    void reportWatches() {
        if (watchFighters_)
            for (const auto& [id, f] : players) {
                std::pair<double, double> at{f->x(), f->y()};
                auto& last = fighterAt_[id];
                // A fighter seen for the first time has an empty entry, just created by the lookup
                // above, and so gets a line even when it stands still.
                if (last && *last == at) continue;
                last = at;
                char buf[200];
                std::snprintf(buf, sizeof buf, "moved %s %.1f %.1f frame %llu wall %.0f", id.c_str(), at.first, at.second,
                              static_cast<unsigned long long>(platform::frameCount()), wallMs());
                say(buf);
            }
        for (auto& [name, last] : watches_) {
            auto o = h_.find(name);
            // The name stays watched while no such object exists, and its last position is kept:
            // an object that comes back elsewhere is reported, one that returns to the same spot
            // is not.
            if (!o.valid()) continue;
            std::pair<double, double> at{o.x(), o.y()};
            if (last && *last == at) continue;
            last = at;
            char buf[160];
            std::snprintf(buf, sizeof buf, "watch %s %.1f %.1f frame %llu wall %.0f", name.c_str(), at.first, at.second,
                          static_cast<unsigned long long>(platform::frameCount()), wallMs());
            say(buf);
        }
    }

    // Prints the script line being run, then gives the code for execute() to return; fail() and
    // gameEnded() work the same way with their own codes.
    int timedOut() {
        std::string line = "time-out at line " + std::to_string(current_->line) + ": " + current_->source;
        say(line);
        return exitTimeOut;
    }
    int fail(const std::string& why) {
        say("line " + std::to_string(current_->line) + ": " + why);
        return exitScriptError;
    }
    int gameEnded() {
        say("the game ended before the script, at line " + std::to_string(current_->line) + ": " + current_->source);
        return exitGameEnded;
    }

    // Both this and the options are references to objects of main, which must live longer than the
    // Client.
    platform::Harness& h_;
    const Options& o_;
    // The command being run, set by run() before anything is executed. The three error reports
    // read it without a test, so they may only be called from inside run().
    const client::Command* current_ = nullptr;
    // Last printed position by object name; an empty value means watched but not yet printed.
    std::map<std::string, std::optional<std::pair<double, double>>> watches_;
    bool watchFighters_ = false;
    std::map<std::string, std::optional<std::pair<double, double>>> fighterAt_;
    // Wall time of the pacing's start; with paced_, the frames run since then, it gives the due
    // time of the next frame.
    double paceStart_ = 0;
    long long paced_ = 0;
};

/// --start lobby|match: the globals the skipped screens would have set, then the scene.
int startStraight(Client& client, const Options& o) {
    // The start-up picture first, as in the game; its change to the sign-in screen must be over
    // before another change, or it would undo ours.
    if (!client.runFree([] { return platform::currentSceneName() == std::string("s_Login"); }, startupPictureMs + 1000)) {
        say("the start-up did not reach the sign-in screen");
        // From here on this function gives exitNoStart for any failure and -1 on success, which
        // main takes as the sign to run the script.
        return exitNoStart;
    }
    // Without a name neither global is touched. The player made here starts with no wins, losses
    // or points.
    if (o.name) {
        myId = *o.name;
        userRecord u;
        u.playername = *o.name;
        u.country = o.country;
        u.token = o.token;
        u.wins = 0, u.losts = 0, u.points = 0;
        loggedUser = u;
    }
    // If only one of the two is given, the other stays empty in the new settings.
    if (o.players || o.maps) {
        serverSettings s;
        s.numPlayers = o.players;
        s.maps = o.maps;
        settings = s;
    }
    std::string scene = o.start == "lobby" ? "s_MultiPlayGUI" : "game";
    if (o.start == "match") {
        // The mode follows from --bots alone: a match without it is an online one.
        botMode = o.bots.has_value();
        numBots = o.bots.value_or(1);
        peMode = o.pe;
        bots.clear();
        // The names count from 1: --bots 3 gives Bot 1, Bot 2 and Bot 3. The list is cleared first
        // so that nothing from before is left in it.
        for (int i = 1; i <= numBots; ++i) bots.push_back({"Bot " + std::to_string(i), std::nullopt});
        if (o.channel) {
            hub = pelwire.create({.server = serverIP, .port = platform::settings().hubPort});
            // Joined before the scene changes, so the match begins with its channel in place. A
            // refusal stops the client here, before any scene is entered.
            bool joined = hub && hub->subscribeTo(*o.channel, onMatchChannelMessage);
            say("joined the match channel " + *o.channel + ": " + (joined ? "true" : "false"));
            if (!joined) return exitNoStart;
        }
    }
    if (!platform::gotoScene(scene, 0)) {
        say("the scene " + scene + " is not in this build");
        return exitNoStart;
    }
    say("started at " + scene);
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    bool help = false;
    // An option error is written before the streams are joined, so it still reaches the real
    // standard error.
    if (auto error = readOptions(argc, argv, o, help)) {
        std::fprintf(stderr, "kolvane-client: %s (see --help)\n", error->c_str());
        return exitScriptError;
    }
    if (help) {
        std::fputs(usage, stdout);
        std::fputs(client::scriptHelp, stdout);
        return 0;
    }
    std::string text;
    if (o.script == "-") {
        std::ostringstream s;
        // Reads to the end of the input before anything starts, so a script cannot be fed line by
        // line while the game runs.
        s << std::cin.rdbuf();
        text = s.str();
    } else {
        std::ifstream in(o.script);
        if (!in) {
            std::fprintf(stderr, "kolvane-client: cannot read the script %s\n", o.script.c_str());
            return exitScriptError;
        }
        std::ostringstream s;
        s << in.rdbuf();
        text = s.str();
    }
    // The whole script is parsed before the harness exists, so a mistake on its last line is
    // reported at once and not after minutes of play.
    auto parsed = client::parseScript(text);
    if (parsed.error) {
        std::fprintf(stderr, "kolvane-client: %s\n", parsed.error->c_str());
        return exitScriptError;
    }

    // The game logs to standard error; the client's log is standard output, in one stream so that
    // its lines and the game's keep their order.
    std::fflush(stdout);
    dup2(STDOUT_FILENO, STDERR_FILENO);
    // Into a pipe or file, standard output would otherwise be held back in large blocks and fall
    // out of order with standard error, which is not buffered.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // Has to come before the harness and startGame(), so that the folder is already in force when
    // the game starts up.
    if (o.documents) platform::overrideDocumentsDirectory(*o.documents);

    std::unique_ptr<platform::Harness> harness;
    try {
        harness = std::make_unique<platform::Harness>();
    } catch (const std::exception& e) {
        say(std::string("the game cannot start: ") + e.what());
        return 1;
    }
    const auto& s = platform::settings();
    say("servers " + s.serverAddress + " web " + std::to_string(s.webPort) + " hub " + std::to_string(s.hubPort));
    startGame();
    // After startGame(), so the draws from here on follow the given seed whatever the start-up
    // drew.
    if (o.seed) platform::seed(*o.seed);
    Client client(*harness, o);
    // With the default start the script itself has to go through the sign-in; otherwise the
    // skipped screens are made up for first, and a code of 0 or more ends the process.
    if (o.start != "startup")
        if (int code = startStraight(client, o); code >= 0) return code;
    // Placed after the unpaced start-up, so that --speed is measured from the script's first
    // frame.
    client.startPacing();
    return client.run(parsed.commands);
}
