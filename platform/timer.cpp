/*
 * Puts timers and transitions on the core's lists and advances them against its clock. A creating
 * call appends shared state and returns a handle to it; runTimers and runTransitions later walk
 * the lists, fire callbacks and move objects. Cancelling or finishing only sets `gone`, and the
 * entry leaves its list in a sweep by the run methods, so a callback may cancel or create entries
 * while a walk is under way.
 */
#include <algorithm>

#include "platform/runtime_impl.h"

namespace platform {

Timer performWithDelay(double delayMs, std::function<void(const TimerEvent&)> fn, int iterations) {
    auto* c = detail::core();
    if (!c || !fn) return {};
    auto t = std::make_shared<detail::TimerState>();
    t->delay = std::max(0.0, delayMs);
    t->due = c->time + t->delay;
    t->iterations = iterations;
    // Breaks ties in runTimers: timers due at the same time fire in the order they were made.
    t->order = c->timerOrder++;
    t->fn = std::move(fn);
    c->timers.push_back(t);
    return Timer(t);
}

namespace {
// A cancelled timer's handle may live on (inside its own callback, say): let go of the callback
// when the timer leaves the list, so that what it holds is freed.
bool dropIfGone(const std::shared_ptr<detail::TimerState>& t) {
    if (t->gone) t->fn = nullptr;
    return t->gone;
}
}  // namespace

// A late firing does not shift the ones after it. With delay 100 and due 100, a frame at 130 fires
// and sets due to 200; with delay 5 it would be 105, already past, so due moves just beyond 130
// and the next frame fires it.
void Runtime::Impl::runTimers() {
    std::erase_if(timers, dropIfGone);
    // A separate list, since a callback that makes a timer grows `timers` and would break a loop
    // over it.
    std::vector<std::shared_ptr<detail::TimerState>> due;
    for (auto& t : timers)
        if (t->due <= time + detail::eps) due.push_back(t);
    std::sort(due.begin(), due.end(), [](const auto& a, const auto& b) {
        return a->due != b->due ? a->due < b->due : a->order < b->order;
    });
    for (auto& t : due) {
        if (t->gone) continue;  // cancelled by an earlier one
        ++t->count;
        TimerEvent ev{t->count, time};
        auto fn = t->fn;  // the callback may cancel (and so release) its own timer
        fn(ev);
        if (t->gone) continue;
        if (t->iterations > 0 && t->count >= t->iterations) {
            t->gone = true;
            t->fn = nullptr;
            continue;
        }
        // Next firing: one delay later, but never again in this frame.
        t->due = std::max(t->due + t->delay, time + detail::eps * 2);
    }
    std::erase_if(timers, dropIfGone);
}

Transition transitionTo(const DisplayObject& object, const TransitionParams& params) {
    auto* c = detail::core();
    if (!c || !object.valid()) return {};
    auto t = std::make_shared<detail::TransitionState>();
    // Held weakly, so a pending transition does not keep its object alive.
    t->node = object.node();
    t->params = params;
    t->params.time = std::max(0.0, params.time);
    t->start = c->time + std::max(0.0, params.delay);
    c->transitions.push_back(t);
    return Transition(t);
}

void cancelTransitions(const DisplayObject& object) {
    auto* c = detail::core();
    if (!c || !object.valid()) return;
    for (auto& t : c->transitions)
        if (t->node.lock() == object.node()) t->gone = true;
}

void Runtime::Impl::runTransitions() {
    // A copy, because onComplete may start another transition; that one first runs on the next
    // call.
    auto snap = transitions;
    for (auto& t : snap) {
        if (t->gone) continue;
        auto node = t->node.lock();
        if (!detail::alive(node)) {
            t->gone = true;  // the object went: stop quietly
            continue;
        }
        if (time + detail::eps < t->start) continue;
        DisplayObject o(node);
        const std::optional<double>* targets[5] = {&t->params.x, &t->params.y, &t->params.xScale, &t->params.yScale,
                                                   &t->params.alpha};
        // Start values are read at the first step after the delay, so moves made during the delay
        // count.
        if (!t->begun) {
            t->begun = true;
            t->from[0] = o.x();
            t->from[1] = o.y();
            t->from[2] = o.xScale();
            t->from[3] = o.yScale();
            t->from[4] = o.alpha();
        }
        // Zero duration jumps to the end instead of dividing by zero. Start 1000, time 500, now
        // 1125 gives 0.25, so 40 to 80 stands at 50.
        const double p = t->params.time <= 0 ? 1.0 : std::min(1.0, (time - t->start) / t->params.time);
        double v[5];
        for (int i = 0; i < 5; ++i) v[i] = *targets[i] ? t->from[i] + (**targets[i] - t->from[i]) * p : t->from[i];
        // The axis without a target gets its current value, not `from`, so something else may move
        // it meanwhile.
        if (t->params.x || t->params.y) o.setPosition(t->params.x ? v[0] : o.x(), t->params.y ? v[1] : o.y());
        if (t->params.xScale) o.setXScale(v[2]);
        if (t->params.yScale) o.setYScale(v[3]);
        if (t->params.alpha) o.setAlpha(v[4]);
        if (p >= 1.0) {
            t->gone = true;
            if (t->params.onComplete) t->params.onComplete();
        }
    }
    std::erase_if(transitions, [](const auto& t) {
        if (t->gone) t->params.onComplete = nullptr;  // as for timers: free what it holds
        return t->gone;
    });
}

}  // namespace platform
