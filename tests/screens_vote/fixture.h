#pragma once
// A headless run of the vote screens: the real start-up and scenes, stand-ins for the main menu and
// the match scene (the stand-in records what a match would start from), a private documents
// directory and a recording stand-in for the hub.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "net/hub_link.h"
#include "platform/harness.h"
#include "shared/globals.h"
#include "tests/recording_hub.h"

/// What the match scene found when it was built.
struct MatchStart {
    bool botMode = false, peMode = false;
    int numBots = 0, map1Vote = 0, map2Vote = 0;
    std::vector<botProfile> bots;
    std::size_t tableRows = 0;
    bool titlesShown = false;
};

class ScreensTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    void frames(int n = 1) { harness->frames(n); }
    /// Frames for that many ms of game time.
    void wait(double ms) { harness->frames(static_cast<int>(ms * 60 / 1000 + 0.5)); }
    std::optional<std::string> scene() const;
    /// Changes scene at once (no fade), as the menus would.
    void go(const std::string& name);
    /// Writes the picture of the frame as it stands to the build tree's screenshot folder.
    void screenshot(const std::string& name);
    /// How many times a sound was played since SetUp (or clearAudio).
    int plays(const platform::Sound& s) const;
    /// The texts of the pre-match table, in the order made.
    std::vector<platform::Text> tableRows() const;
    /// Touches the centre of a named object (begin and end in one frame).
    void tapObject(const std::string& name);

    std::unique_ptr<platform::Harness> harness;
    std::shared_ptr<RecordingHub> recorder;
    std::filesystem::path documents;
    /// Set when the stand-in "game" scene is built.
    std::optional<MatchStart> matchStart;
    /// How many times the stand-in main menu's scene object was made.
    int mainMenuMade = 0;
};
