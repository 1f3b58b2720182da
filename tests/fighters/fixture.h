#pragma once
// A headless match for the fighters' tests: the real start-up, the three match layers, a recording
// stand-in for the hub and helpers to make fighters.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fighters/player.h"
#include "net/hub_link.h"
#include "platform/harness.h"
#include "shared/globals.h"
#include "tests/recording_hub.h"

class MatchTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    /// The local fighter, made as the match scene makes it.
    std::shared_ptr<fighter> local(double x = 500, double y = 400);
    /// A remote fighter (online) with that id.
    std::shared_ptr<fighter> remote(const std::string& id, double x = 300, double y = 400);
    /// How many times the sound file was played since the last clearAudio().
    int plays(const platform::Sound& s) const;
    void clearAudio() { platform::clearAudioLog(); }
    /// Runs frames.
    void frames(int n = 1) { harness->frames(n); }

    std::unique_ptr<platform::Harness> harness;
    std::shared_ptr<RecordingHub> recorder;
};
