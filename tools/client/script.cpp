#include "tools/client/script.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

namespace client {

const char* scriptHelp = R"(Script: one command a line; blank lines and lines starting with # are skipped. Times are
game milliseconds (60 frames a second), coordinates content pixels (1024 x 768, origin top left).
TEXT is the rest of the line after one blank, as written (\n is a line break, \\ a backslash).

  at MS                    run frames until the game clock reaches MS
  wait MS                  run MS of game time
  frames N                 run N frames
  waittext MS TEXT         run until a shown text is exactly TEXT; time-out after MS
  waitcontains MS TEXT     run until a shown text contains TEXT
  waitobject MS NAME       run until an object named NAME exists
  waitgone MS NAME         run until no object is named NAME
  waitscene MS NAME        run until the scene NAME is shown (its fade over)
  waitexit MS              run until the game asks to end; the script ends there
  waitfile MS PATH         run until the file PATH exists: a signal from outside, to keep several
                           clients in step
  tap X Y                  a tap (touch 0 down and up in one frame)
  taptext TEXT             a tap at the middle of the topmost shown text TEXT
  tapobject NAME           a tap at the middle of the topmost object named NAME
  down ID X Y              touch ID begins at X, Y (handled in the next frame)
  move ID X Y              touch ID moves
  up ID X Y                touch ID ends
  key NAME                 a raw keyboard key by its SDL name ("A", "Return", "Left") pressed and let go
  keydown NAME / keyup NAME
  hwkey NAME               a hardware key ("back", "volumeUp", "volumeDown") pressed and let go
  type TEXT                typed text (to the field that has the keyboard)
  png PATH                 a picture of the current frame
  echo TEXT                writes "client: echo TEXT" to the log
  texts                    writes every shown text to the log
  watch NAME               from now on, logs each new position of the topmost object NAME:
                           "client: watch NAME X Y frame F wall MS" (MS: wall clock, ms since 1970)
  status                   writes the scene, the hub channel (the last one asked for) and whether the
                           hub is connected, myId, botMode, map1, map2, the numbers of fighters and
                           pickups and whether the match has started: "client: status scene=... channel=..."
  waitchannel MS           run until the hub is connected on a match channel (not "main-channel")
  where NAME               writes the box of the topmost object NAME: "client: where NAME x0 y0 x1 y1",
                           and its text, when it is a text: ... text "TEXT"
  fighters                 writes every fighter: "client: fighter ID x=X y=Y health=H weapon=W seq=S alive=A"
  waitfighter MS ID FIELD OP VALUE
                           run until the fighter ID ("me": the local fighter) has FIELD (x, y, health,
                           weapon, seq, alive) OP (=, !=, <, >) VALUE; weapon "none" when it has none;
                           a fighter no longer in the match has alive 0 and nothing else
  waitnofighter MS ID      run until no fighter has the id ID
  watchfighters            from now on, logs each new position of every fighter:
                           "client: moved ID X Y frame F wall MS"
  waitstarted MS           run until the match has started (the start bell rang)
  approach MS ID DIST      hold a touch on the direction pad toward the fighter ID ("nearest": the
                           nearest other living fighter) until the local fighter is within DIST of
                           it, then let go (time-out after MS)
  tryapproach MS ID DIST   the same, but when the time runs out the script goes on
  approachobject MS NAME DIST
                           likewise toward the topmost object named NAME
  flank MS ID DIST         as tryapproach, toward the spot level with the fighter ID and a punch's
                           distance to its side (the local fighter's side if the arena has room),
                           until within DIST of it; then turns toward ID, so that a blow lands
  items                    writes every pickup: "client: item ID KIND x=X y=Y"
  waititems MS N           run until at least N pickups lie on the arena
  spawn KIND               a pickup of KIND (gun, aid, ...) under the local fighter, announced to
                           the match channel as the game's own spawns are
  repeat N ... end         the lines between run N times (repeats may nest)
  breakif ID FIELD OP VALUE
                           inside a repeat: leaves it at once when the fighter condition holds
  breakifobject NAME       inside a repeat: leaves it at once when an object named NAME exists
  waitfighters MS N        run until the match holds exactly N fighters (the local one included)
  send JSON                what a peer of any kind may send: one message on the hub connection
                           (a JSON object, on one line), exactly as written, no time stamp added
  flood MS RATE JSON       for MS of game time, RATE messages a second, spread over the frames: the
                           JSON object, or the objects of a JSON array in turn, each with every
                           "{n}" in its texts replaced by a running number from 0 (fresh ids)
  exit                     ends the script

Touches, keys and typed text are handled in the next frame that runs; tap, taptext and tapobject run
that frame themselves. A wait fails when its time runs out: the client says which line and exits 3.
)";

namespace {

const std::map<std::string, Op>& opNames() {
    static const std::map<std::string, Op> names = {
        {"at", Op::at},           {"wait", Op::wait},         {"frames", Op::frames},
        {"waittext", Op::waitText}, {"waitcontains", Op::waitContains}, {"waitobject", Op::waitObject},
        {"waitgone", Op::waitGone}, {"waitscene", Op::waitScene}, {"waitexit", Op::waitExit}, {"waitfile", Op::waitFile},
        {"tap", Op::tap},         {"taptext", Op::tapText},   {"tapobject", Op::tapObject},
        {"down", Op::down},       {"move", Op::move},         {"up", Op::up},
        {"key", Op::key},         {"keydown", Op::keyDown},   {"keyup", Op::keyUp},
        {"hwkey", Op::hwKey},     {"type", Op::type},         {"png", Op::png},
        {"echo", Op::echo},       {"texts", Op::texts},       {"watch", Op::watch},
        {"where", Op::where},     {"fighters", Op::fighters}, {"waitfighter", Op::waitFighter},
        {"waitnofighter", Op::waitNoFighter}, {"watchfighters", Op::watchFighters},
        {"waitstarted", Op::waitStarted}, {"approach", Op::approach}, {"approachobject", Op::approachObject},
        {"tryapproach", Op::tryApproach}, {"flank", Op::flank},
        {"items", Op::items},     {"waititems", Op::waitItems}, {"spawn", Op::spawn},     {"repeat", Op::repeat},     {"end", Op::end},         {"breakif", Op::breakIf}, {"breakifobject", Op::breakIfObject},
        {"status", Op::status},   {"waitchannel", Op::waitChannel}, {"exit", Op::exit},
        {"waitfighters", Op::waitFighters}, {"send", Op::send},  {"flood", Op::flood},
    };
    return names;
}

/// A finite number in plain decimal; nothing else on the word.
std::optional<double> number(const std::string& word) {
    if (word.empty()) return std::nullopt;
    char* end = nullptr;
    double v = std::strtod(word.c_str(), &end);
    if (*end != '\0' || !std::isfinite(v)) return std::nullopt;
    return v;
}

/// The messages of a send or a flood: one JSON object, or (flood) an array of them.
std::optional<std::vector<nlohmann::json>> messagesOf(const std::string& text, bool many) {
    auto j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_object()) return std::vector<nlohmann::json>{j};
    if (!many || !j.is_array() || j.empty()) return std::nullopt;
    std::vector<nlohmann::json> out;
    for (auto& m : j) {
        if (!m.is_object()) return std::nullopt;
        out.push_back(m);
    }
    return out;
}

std::string unescape(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == 'n' || s[i + 1] == '\\')) {
            out += s[i + 1] == 'n' ? '\n' : '\\';
            ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

/// Splits off the first blank-separated word; `rest` is what follows after one blank.
std::string firstWord(std::string s, std::string& rest) {
    auto sp = s.find(' ');
    if (sp == std::string::npos) {
        rest.clear();
        return s;
    }
    rest = s.substr(sp + 1);
    return s.substr(0, sp);
}

}  // namespace

ParseResult parseScript(const std::string& text) {
    ParseResult result;
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    std::vector<std::size_t> open;  // repeats waiting for their end
    std::vector<std::vector<std::size_t>> breaks;  // their breakifs
    auto fail = [&](const std::string& why) {
        result.error = "line " + std::to_string(lineNo) + ": " + why + ": " + line;
        result.commands.clear();
        return result;
    };
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        auto start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        std::string body = line.substr(start), rest;
        std::string name = firstWord(body, rest);
        auto found = opNames().find(name);
        if (found == opNames().end()) return fail("unknown command");
        Command c;
        c.op = found->second;
        c.line = lineNo;
        c.source = body;
        // Argument layouts: numbers first, then possibly one text.
        int numbers = 0;
        bool wantsText = false;
        switch (c.op) {
            case Op::at: case Op::wait: case Op::frames: case Op::waitExit: case Op::waitChannel: numbers = 1; break;
            case Op::waitText: case Op::waitContains: case Op::waitObject: case Op::waitGone:
            case Op::waitScene: case Op::waitFile: numbers = 1; wantsText = true; break;
            case Op::tap: case Op::waitItems: numbers = 2; break;
            case Op::down: case Op::move: case Op::up: numbers = 3; break;
            case Op::tapText: case Op::tapObject: case Op::key: case Op::keyDown: case Op::keyUp:
            case Op::hwKey: case Op::type: case Op::png: case Op::echo: case Op::watch: case Op::spawn: wantsText = true; break;
            case Op::texts: case Op::status: case Op::exit: case Op::fighters: case Op::watchFighters: case Op::items:
            case Op::end: break;
            case Op::waitStarted: case Op::repeat: numbers = 1; break;
            case Op::approach: case Op::approachObject: case Op::tryApproach: case Op::flank: {
                std::string word = firstWord(rest, rest);
                auto ms = number(word);
                c.text = firstWord(rest, rest);
                auto dist = number(firstWord(rest, rest));
                if (!ms || *ms < 0 || c.text.empty() || !dist || *dist <= 0 || !rest.empty())
                    return fail("approach wants MS ID DIST");
                c.number = *ms;
                c.distance = *dist;
                result.commands.push_back(std::move(c));
                continue;
            }
            case Op::where: wantsText = true; break;
            case Op::waitFighters: numbers = 2; break;
            case Op::send: case Op::flood: {
                if (c.op == Op::flood) {
                    auto ms = number(firstWord(rest, rest));
                    auto rate = number(firstWord(rest, rest));
                    if (!ms || *ms < 0 || !rate || *rate <= 0) return fail("flood wants MS RATE JSON");
                    c.number = *ms;
                    c.rate = *rate;
                }
                auto messages = messagesOf(rest, c.op == Op::flood);
                if (!messages) return fail(c.op == Op::flood ? "not a JSON object or an array of them" : "not a JSON object");
                c.messages = std::move(*messages);
                result.commands.push_back(std::move(c));
                continue;
            }
            case Op::breakIfObject:
                if (open.empty()) return fail("a breakifobject outside a repeat");
                wantsText = true;
                break;
            case Op::waitNoFighter: numbers = 1; wantsText = true; break;
            case Op::waitFighter: case Op::breakIf: {
                if (c.op == Op::waitFighter) {
                    std::string word = firstWord(rest, rest);
                    auto ms = number(word);
                    if (!ms || *ms < 0) return fail("a number is missing or wrong");
                    c.number = *ms;
                } else if (open.empty()) {
                    return fail("a breakif outside a repeat");
                }
                c.text = firstWord(rest, rest);
                c.field = firstWord(rest, rest);
                c.cmp = firstWord(rest, rest);
                c.value = firstWord(rest, rest);
                static const std::vector<std::string> fields = {"x", "y", "health", "weapon", "seq", "alive"};
                static const std::vector<std::string> cmps = {"=", "!=", "<", ">"};
                if (c.text.empty() || c.value.empty() || !rest.empty()) return fail("a fighter condition wants ID FIELD OP VALUE");
                if (std::find(fields.begin(), fields.end(), c.field) == fields.end()) return fail("not a fighter field");
                if (std::find(cmps.begin(), cmps.end(), c.cmp) == cmps.end()) return fail("not a comparison");
                bool numeric = c.field == "x" || c.field == "y" || c.field == "health";
                if ((c.cmp == "<" || c.cmp == ">") && !numeric) return fail("< and > compare numbers only");
                if (numeric && !number(c.value)) return fail("the value is not a number");
                if (c.op == Op::breakIf) breaks.back().push_back(result.commands.size());
                result.commands.push_back(std::move(c));
                continue;
            }
        }
        double values[3] = {0, 0, 0};
        for (int i = 0; i < numbers; ++i) {
            std::string word = firstWord(rest, rest);
            auto v = number(word);
            if (!v) return fail("a number is missing or wrong");
            values[i] = *v;
        }
        if (numbers == 1) c.number = values[0];
        if (numbers == 2) c.x = values[0], c.y = values[1];
        if (numbers == 3) c.number = values[0], c.x = values[1], c.y = values[2];
        if (c.number < 0) return fail("a negative count or time");
        if (wantsText) {
            c.text = unescape(rest);
            if (c.text.empty() && c.op != Op::type && c.op != Op::echo) return fail("the text or name is missing");
        } else if (!rest.empty()) {
            return fail("too many arguments");
        }
        if (c.op == Op::hwKey && c.text != "back" && c.text != "volumeUp" && c.text != "volumeDown")
            return fail("not a hardware key");
        if (c.op == Op::breakIfObject) breaks.back().push_back(result.commands.size());
        if (c.op == Op::repeat) {
            open.push_back(result.commands.size());
            breaks.emplace_back();
        }
        if (c.op == Op::end) {
            if (open.empty()) return fail("an end without its repeat");
            c.jump = open.back();
            result.commands[open.back()].jump = result.commands.size() + 1;
            for (std::size_t b : breaks.back()) result.commands[b].jump = result.commands.size() + 1;
            open.pop_back();
            breaks.pop_back();
        }
        result.commands.push_back(std::move(c));
    }
    if (!open.empty()) {
        lineNo = result.commands[open.back()].line;
        line = result.commands[open.back()].source;
        return fail("a repeat without its end");
    }
    return result;
}

nlohmann::json numbered(const nlohmann::json& message, unsigned long long n) {
    const std::string mark = "{n}", value = std::to_string(n);
    auto replaced = [&](std::string s) {
        for (auto at = s.find(mark); at != std::string::npos; at = s.find(mark, at + value.size()))
            s.replace(at, mark.size(), value);
        return s;
    };
    if (message.is_string()) return replaced(message.get<std::string>());
    if (message.is_array()) {
        nlohmann::json out = nlohmann::json::array();
        for (const auto& v : message) out.push_back(numbered(v, n));
        return out;
    }
    if (!message.is_object()) return message;
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [k, v] : message.items()) out[replaced(k)] = numbered(v, n);
    return out;
}

}  // namespace client
