#pragma once
// The main loop. One thread, one clock, 60 frames a second; a window driver and a headless driver
// run the same frame. Inside one frame the work is done in this fixed order:
//
//   1. clock     the game clock moves on by 1000/60 ms (frame n has time n * 1000 / 60)
//   2. input     window or injected events: touches (with taps after their "ended"), hardware
//                keys, raw keys, text input and mouse-wheel turns, in arrival order
//   3. pollers   frame pollers (the services layer polls sockets and HTTP here)
//   4. timers    every timer due at the new time, in the order they fall due
//   5. tweens    transitions, then the fade of a scene change
//   6. physics   positions set on display objects go to their bodies, one world step of 1/60 s,
//                then display objects take their bodies' positions
//   7. contacts  contact "began"/"ended" recorded during the step, delivered now (the world is
//                unlocked, so handlers may remove bodies and objects)
//   8. sprites   playing sprites advance; "began" (queued by play()), "next" and "ended" events are
//                delivered, including events queued by handlers of this same phase
//   9. frame     per-frame listeners, with the frame's time stamp
//  10. render    the display tree is drawn (window: every frame; headless: only when asked)
//
// Consequences the game relies on: a listener attached right after play() receives that play's
// "began" (it is delivered in phase 8, never inside play()); a sprite started in a frame does not
// advance until the next frame; something done in a per-frame listener is seen by timers,
// physics and sprites of the next frame; a listener added while an event is being delivered does
// not receive that same event.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/handle.h"

namespace platform {

/// The content area: every coordinate is in content pixels, origin top-left, y down.
constexpr int contentWidth = 1024;
constexpr int contentHeight = 768;
constexpr int framesPerSecond = 60;
/// Length of one frame in ms.
constexpr double frameMs = 1000.0 / framesPerSecond;

struct RuntimeOptions {
    /// Headless: no window, no audio device (null audio backend), one frame per step() call.
    bool headless = true;
    /// Headless only: draw the display tree at the end of every frame (for benchmarks); otherwise
    /// it is drawn only when a picture is asked for.
    bool renderEveryFrame = false;
    /// Window only: title and initial size of the window (the content area is stretched into it).
    std::string title = "Kolvane";
    int windowWidth = contentWidth;
    int windowHeight = contentHeight;
    /// Window only: open an audio device (falls back to the null backend when none opens).
    bool audio = true;
};

/// Per-frame event: `time` is the game clock in ms since start, `frame` counts from 1.
struct FrameEvent {
    double time = 0;
    std::uint64_t frame = 0;
};

class Runtime {
public:
    /// Makes the runtime. At most one exists at a time; returns null (and logs why) when one
    /// already exists or SDL cannot start. Every free function of the platform acts on it.
    static std::unique_ptr<Runtime> create(const RuntimeOptions& options = {});
    /// Removes every display object, body, timer, transition and listener (their handles stay
    /// safe and inert), closes audio, fonts and the window.
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    /// Runs exactly one frame in the order above.
    void step();
    /// Runs frames at 60 a second of real time until exit is requested, the window closes or the
    /// process gets SIGINT/SIGTERM; returns the process exit code. Headless too (tests call step()).
    int run();
    bool headless() const;
    /// Set by requestExit() or closing the window.
    bool exitRequested() const;

    struct Impl;
    Impl& impl() { return *impl_; }

private:
    Runtime();
    std::unique_ptr<Impl> impl_;
};

/// The live runtime, or null.
Runtime* currentRuntime();

/// Game clock: ms since the runtime started (frame n has n * 1000 / 60). 0 without a runtime.
double getTimer();
/// Number of frames run so far.
std::uint64_t frameCount();

/// Per-frame listener (phase 9); it gets the frame's time stamp.
Listener addEnterFrame(std::function<void(const FrameEvent&)> fn);
/// Frame poller (phase 3), called once per frame before timers; for network polling.
Listener addFramePoller(std::function<void()> fn);

/// Convenience for programs: makes a window runtime (or headless when `options.headless`),
/// calls `setup` once, then runs. Returns the exit code (1 when the runtime cannot start).
int runProgram(const RuntimeOptions& options, const std::function<void()>& setup);

/// The window's SDL renderer ("software", "opengl", ...); empty headless. The window draws with
/// the accelerated renderer unless that rasterises in software (Mesa's llvmpipe, softpipe), where
/// SDL's software renderer on the window's own pixels costs far less; KOLVANE_RENDERER=gpu or
/// software asks for one (the other is taken when it cannot draw on this window; auto, the
/// default, chooses).
std::string rendererName();

/// Plain log line to stderr ("platform: ..."), the console of the game.
void logLine(const std::string& line);

}  // namespace platform
