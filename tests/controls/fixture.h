#pragma once
// A headless match for the controls' tests: the real start-up, the match's layers, HUD buttons A, B
// and C, the pad, the local fighter, bots and the punch sensor, a recording stand-in for the hub,
// and touches on the buttons by their place on screen.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fighters/player.h"
#include "match/controls.h"
#include "match/game.h"
#include "net/hub_link.h"
#include "platform/harness.h"
#include "shared/globals.h"
#include "tests/recording_hub.h"

/// Where the HUD's controls lie (their centres).
struct ScreenPoint {
    double x, y;
};
inline constexpr ScreenPoint padPoint{150, H - 150};
inline constexpr ScreenPoint pointA{W - 150, H - 150};
inline constexpr ScreenPoint pointB{W - 400, H - 150};
inline constexpr ScreenPoint pointC{750, 425};

class ControlsTest : public ::testing::Test {
public:
    void SetUp() override;
    void TearDown() override;

    /// Builds a match: against `botCount` bots (botMode) or online with no peers yet. The local
    /// fighter stands at (x, y) facing right; the bell has rung unless `started` is false.
    void startMatch(bool bots = true, int botCount = 1, double x = 400, double y = 400, bool started = true);
    /// Leaves the match the way the scene does.
    void leave();
    /// Bot i (from 1) of the match.
    std::shared_ptr<fighter> botAt(int i) const;
    /// Puts a fighter at (x, y), standing free, and runs a frame so that contacts settle.
    void place(const std::shared_ptr<fighter>& f, double x, double y);
    /// An item of that kind lying under the local fighter (contacts settle in the next frame).
    std::shared_ptr<pickup> itemUnderPlayer(const std::string& kind);

    /// Touches, each handled in the next frame (which runs).
    void press(ScreenPoint at, platform::TouchId id);
    void release(ScreenPoint at, platform::TouchId id);
    void pressB() { press(pointB, idB); }
    void releaseB() { release(pointB, idB); }
    void tapB() {
        pressB();
        releaseB();
    }
    void pressA() { press(pointA, idA); }
    void releaseA() { release(pointA, idA); }
    void tapC() {
        press(pointC, idC);
        release(pointC, idC);
    }
    /// Holds the pad toward a direction (dx, dy from its centre) or lets it go.
    void holdPad(double dx, double dy);
    void releasePad();

    void frames(int n = 1) { harness->frames(n); }
    /// Frames until the fighter shows `seq` (at most maxFrames); whether it did.
    bool untilSequence(const fighter& f, const std::string& seq, int maxFrames = 200);
    int plays(const platform::Sound& s) const;

    static constexpr platform::TouchId idPad = 10, idA = 11, idB = 12, idC = 13;
    std::unique_ptr<platform::Harness> harness;
    std::shared_ptr<RecordingHub> recorder;
};
