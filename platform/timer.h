#pragma once
// Timers and transitions on the game clock (they stop when the clock stops).
#include <functional>
#include <optional>

#include "platform/display.h"

namespace platform {

struct TimerEvent {
    /// How many times it has fired, this time included (from 1).
    int count = 0;
    /// The frame's time in ms.
    double time = 0;
};

/// A pending timer; cancel() stops it (also inside its own callback; twice is harmless).
class Timer : public Cancellable {
public:
    using Cancellable::Cancellable;
};

/// Calls `fn` `iterations` times (0 or below: forever), every `delayMs` ms from now. A firing is
/// due on the first frame whose time reaches it; at most one firing per frame (delays below one
/// frame fire once per frame). A timer made during the timer phase first fires on a later frame.
Timer performWithDelay(double delayMs, std::function<void(const TimerEvent&)> fn, int iterations = 1);

/// What a transition changes; properties left empty keep their value.
struct TransitionParams {
    std::optional<double> x, y, xScale, yScale, alpha;
    /// Duration and delay in ms.
    double time = 500;
    double delay = 0;
    /// Called once after the last values are set; not called when cancelled or the object goes.
    std::function<void()> onComplete;
};

class Transition : public Cancellable {
public:
    using Cancellable::Cancellable;
};

/// Moves the given properties linearly from their values when the delay ends to the targets.
/// Stops silently when the object is removed.
Transition transitionTo(const DisplayObject& object, const TransitionParams& params);
/// Cancels every transition of the object.
void cancelTransitions(const DisplayObject& object);

}  // namespace platform
