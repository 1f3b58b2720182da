#pragma once
// The scripted client's script: one command a line, read whole before the game starts so that a
// mistake is reported before anything runs.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace client {

enum class Op {
    at,          // at MS: run until the game clock reaches MS
    wait,        // wait MS: run MS of game time
    frames,      // frames N
    waitText,    // waittext MS TEXT: until a shown text is exactly TEXT
    waitContains,// waitcontains MS TEXT: until a shown text holds TEXT
    waitObject,  // waitobject MS NAME
    waitGone,    // waitgone MS NAME: until no live object has that name
    waitScene,   // waitscene MS NAME
    waitExit,    // waitexit MS: until the game asks to end
    waitFile,    // waitfile MS PATH: until a file exists (another process's signal)
    tap,         // tap X Y
    tapText,     // taptext TEXT: a tap at the middle of the topmost shown text TEXT
    tapObject,   // tapobject NAME
    down,        // down ID X Y
    move,        // move ID X Y
    up,          // up ID X Y
    key,         // key NAME: raw key pressed and let go
    keyDown,     // keydown NAME
    keyUp,       // keyup NAME
    hwKey,       // hwkey back|volumeUp|volumeDown: pressed and let go
    type,        // type TEXT
    png,         // png PATH
    echo,        // echo TEXT
    texts,       // texts: logs every shown text
    watch,       // watch NAME: logs each new position of that object, with the wall clock
    status,      // status: logs the scene, the hub channel and the match-up globals
    waitChannel, // waitchannel MS: until the hub connection is on a channel other than "main-channel"
    where,       // where NAME: logs the box of the topmost object NAME
    fighters,    // fighters: logs every fighter of `players`
    waitFighter, // waitfighter MS ID FIELD OP VALUE: until a fighter's field compares so
    waitNoFighter, // waitnofighter MS ID: until no fighter has that id
    watchFighters, // watchfighters: from now on, logs each new position of every fighter, with the wall clock
    waitStarted, // waitstarted MS: until the match has started (its bell rang)
    approach,    // approach MS ID DIST: steers the pad toward the fighter ID until within DIST
    tryApproach, // tryapproach MS ID DIST: as approach, but running out of time is no failure
    approachObject, // approachobject MS NAME DIST: likewise toward the topmost object NAME
    flank,       // flank MS ID DIST: toward the striking spot beside the fighter ID, then faces it; no failure
    items,       // items: logs every pickup of `weapons`
    waitItems,   // waititems MS N: until at least N pickups lie on the arena
    spawn,       // spawn KIND: a pickup of that kind under the local fighter, announced online
    repeat,      // repeat N: runs the lines up to the matching "end" N times
    end,         // end of a repeat
    breakIf,     // breakif ID FIELD OP VALUE: inside a repeat, leaves it when the fighter condition holds
    breakIfObject, // breakifobject NAME: inside a repeat, leaves it when an object NAME exists
    waitFighters, // waitfighters MS N: until the match holds exactly N fighters
    send,        // send JSON: one message on the hub connection, exactly as written
    flood,       // flood MS RATE JSON: RATE messages a second for MS, "{n}" in texts counting up
    exit,        // exit
};

struct Command {
    Op op{};
    int line = 0;
    std::string source;  ///< the line as written, for messages
    double number = 0;   ///< MS, N or ID
    double x = 0, y = 0;
    std::string text;    ///< TEXT, NAME or PATH; waitfighter: the fighter's id ("me": the local one)
    std::string field, cmp, value;  ///< waitfighter
    double distance = 0;            ///< approach
    double rate = 0;                ///< flood: messages a second
    std::size_t jump = 0;           ///< repeat: the index after its end; end: the index of its repeat
    /// send: the message; flood: the messages sent in turn (an object, or each one of an array).
    std::vector<nlohmann::json> messages;
};

/// A flood's message number n: the template with every "{n}" inside its texts (keys and values)
/// replaced by n, so that each message can carry an id of its own.
nlohmann::json numbered(const nlohmann::json& message, unsigned long long n);

struct ParseResult {
    std::vector<Command> commands;
    std::optional<std::string> error;  ///< "line N: ..." for the first bad line
};

/// Reads a whole script. Blank lines and lines starting with '#' are skipped.
ParseResult parseScript(const std::string& text);

/// The script format, for --help.
extern const char* scriptHelp;

}  // namespace client
