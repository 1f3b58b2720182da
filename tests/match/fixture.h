#pragma once
// A headless match scene for the tests: the real start-up state, the real scenes, a web service
// on a free loopback port with the player signed up, a recording stand-in for the hub, and helpers
// to start a match the way the map screen does.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fighters/player.h"
#include "match/controls.h"
#include "match/game.h"
#include "shared/dpad_mgr.h"
#include "net/hub_link.h"
#include "platform/harness.h"
#include "shared/globals.h"
#include "webFixture.h"
#include "tests/recording_hub.h"

class GameTest : public webtest::WebServiceTest {
protected:
    void SetUp() override;
    void TearDown() override;

    /// A match against `n` bots (botMode) or online (n ignored), built by the scene change the
    /// map screen makes. Frames are not run.
    void startBotMatch(int n);
    void startOnlineMatch();
    /// Runs n frames.
    void frames(int n = 1) { harness->frames(n); }
    /// Runs frames until the clock reaches ms since the scene was built.
    void runTo(double ms);
    double sinceBuilt() const;
    /// The account as the web service has it now (wins, losts, points), after the requests sent so
    /// far have arrived: frames run (and wall time passes) until `until` holds or 5 s have passed.
    nlohmann::json account();
    bool waitAccount(const std::function<bool(const nlohmann::json&)>& until);
    /// A tap (began and ended) on a point, with one frame run.
    void tap(double x, double y) { harness->tap(x, y); }
    /// Taps the middle of the topmost object of that name; false when there is none.
    bool tapObject(const std::string& name);
    int plays(const platform::Sound& s) const;
    /// Writes a picture of the current frame into the build tree; returns its path.
    std::string png(const std::string& name);

    std::unique_ptr<platform::Harness> harness;
    std::shared_ptr<RecordingHub> recorder;
    double builtAt = 0;
};
