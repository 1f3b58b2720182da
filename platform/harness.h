#pragma once
// The headless harness for tests: a headless runtime, injected touches, keys and wheel turns at content
// coordinates, frames on demand, object look-up and pictures of the current frame.
// Injected events are queued and handled in the input phase of the next frame (runtime.h).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/display.h"
#include "platform/input.h"
#include "platform/runtime.h"

namespace platform {

struct HarnessOptions {
    /// Draw every frame (benchmarks); pictures are drawn on request anyway.
    bool renderEveryFrame = false;
    /// Seed for the random generator.
    std::uint64_t seed = 1;
};

class Harness {
public:
    /// Makes the headless runtime; throws std::runtime_error when one already exists.
    explicit Harness(const HarnessOptions& options = {});
    ~Harness();
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    Runtime& runtime();
    /// Runs n frames.
    void frames(int n = 1);
    /// Runs frames until `cond` holds (checked before each frame and after the last), at most
    /// maxFrames; returns whether it held.
    bool runUntil(const std::function<bool()>& cond, int maxFrames);

    /// Touches at content coordinates, handled in the next frame.
    void touchBegan(TouchId id, double x, double y);
    void touchMoved(TouchId id, double x, double y);
    void touchEnded(TouchId id, double x, double y);
    void touchCancelled(TouchId id, double x, double y);
    /// A touch began and ended at one point in the same frame (a tap); runs that frame.
    void tap(double x, double y, TouchId id = 0);
    /// Hardware keys ("back", "volumeUp", "volumeDown"), handled in the next frame.
    void key(const std::string& keyName, KeyPhase phase);
    /// A raw keyboard key by SDL key name ("A", "Return", "Escape"; goes through bindings and the
    /// hardware-key mapping like a real key) and typed text.
    void rawKey(const std::string& keyName, KeyPhase phase);
    void textInput(const std::string& text);
    /// A mouse-wheel turn of `amount` rows (positive: up) with the pointer at (x, y), handled in
    /// the next frame.
    void wheel(double x, double y, int amount);

    /// The topmost live object with this name, or null.
    DisplayObject find(const std::string& name) const;
    /// Every live object with this name, bottom first.
    std::vector<DisplayObject> findAll(const std::string& name) const;
    /// The topmost live text object showing exactly `text`, or null.
    Text findText(const std::string& text) const;
    /// Every live text object that is shown: it and every group above it visible and not fully
    /// transparent. Bottom first.
    std::vector<Text> shownTexts() const;

    /// Draws the display tree as it stands and writes it to a PNG; false on failure.
    bool renderPng(const std::string& path);
    /// Draws the display tree and reads one pixel of it (content coordinates).
    Color pixelAt(int x, int y);
    /// Draws the display tree; pixel() then reads the drawing without drawing again.
    void render();
    Color pixel(int x, int y) const;

    const std::vector<AudioRecord>& audioLog() const { return platform::audioLog(); }

private:
    std::unique_ptr<Runtime> runtime_;
};

}  // namespace platform
