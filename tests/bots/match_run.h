#pragma once
// One whole headless match against bots through the real match scene: built by the scene change
// the map screen makes, fought to the end check's decision, optionally left. The local fighter
// stands still or follows a fixed plan of touches on the pad and the buttons. Every frame leaves a
// digest of every fighter (position, health, sequence, frame, state), so two runs can be compared.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/harness.h"

struct MatchPlan {
    int bots = 1;
    bool pe = false;
    bool touches = false;
    std::uint64_t seed = 1;
    /// Frames after the build at most (60 a second).
    int maxFrames = 60 * 600;
    /// Leave through leaveMatch() once decided, and check what is left.
    bool leave = true;
    /// Keep the per-frame digests.
    bool digests = true;
    /// Called after every frame with the frame's number (from 0 at the build).
    std::function<void(int)> onFrame;
};

/// The longest run of one kind seen in a match: how long, which bot, from which frame, and the
/// bot's state when the run ended or the match stopped.
struct StuckRun {
    int frames = 0;
    std::string bot;
    int from = 0;
    std::string state;
};

struct MatchRecord {
    bool decided = false;
    int decidedFrame = 0;  ///< frames from the build to the end check's decision
    bool playerWon = false;
    int fightersLeft = 0;
    std::string second, third, winner;  ///< ids ("" none)
    /// Deaths seen one per frame whose place does not match the count left (ids).
    std::vector<std::string> misplaced;
    int deaths = 0;
    std::vector<std::uint64_t> digests;
    /// Over every living bot from the bell to the decision, the longest run of each kind (see
    /// stuckBound): "still" (no move over 2 px, no change of state, busy flag, sequence or uses),
    /// "busy", and one per state other than the fight states ("state 0", "wander", "hit", ...).
    std::map<std::string, StuckRun> longest;
    /// Every fighter's state when the run stopped (for failure messages).
    std::string lastState;
    // After leaving:
    int liveFighterParts = 0;  ///< enter-frame listeners, sprites, bodies, sensors of fighters
    int pendingBotWork = 0;
    int liveBodies = 0;        ///< display objects with a body anywhere
    std::string liveBodyNames;
    bool matchTimersActive = false;
    bool somethingMovedAfter = false;  ///< a strike, a tornado or a sound of a blow after leaving
};

struct fighter;
/// One line of a fighter's state: position, velocity, gravity scale, ground line, the landing's
/// previous y and its flag, health, sequence and frame, state, busy, attack, rnd,
/// fire, weapon, target, contact, listeners (attack, victim, knock-down).
std::string describe(const fighter& f);

/// The longest a living bot may legitimately stay in a run of that kind, in seconds.
double stuckBound(const std::string& kind);
/// Every run of the record longer than its bound, one line each.
std::vector<std::string> overBounds(const MatchRecord& r);

/// The plan of touches of frame `frame` (from 0 at the build).
void touchPlan(platform::Harness& h, int frame);

/// Runs a match on a harness made here (none may exist yet) and tears it down.
MatchRecord runWholeMatch(const MatchPlan& plan);

/// The sweeps' modes: every tile of the bot count screen, with the local fighter still or on the
/// plan of touches.
struct SweepMode {
    int tile;  ///< in botCountTiles
    bool touches;
};
std::vector<SweepMode> sweepModes();
/// "7_all_touches", "1_alone_still", ...
std::string sweepModeName(const SweepMode& m);
/// A sweep's match: played to its decision, not left, no digests.
MatchPlan sweepPlan(const SweepMode& m, std::uint64_t seed);

/// For the benchmark: a match built and fought up to the bell plus `warm` frames, left running on
/// its harness. frame() runs one more frame.
class RunningMatch {
public:
    RunningMatch(int bots, bool pe, std::uint64_t seed);
    ~RunningMatch();
    void frames(int n);
    int fightersLeft() const;
    bool decided() const;
    platform::Harness& harness() { return *harness_; }
    /// leaveMatch(), then the same kind of match built again on the same harness.
    void leaveAndStartAgain();

private:
    std::unique_ptr<platform::Harness> harness_;
};
