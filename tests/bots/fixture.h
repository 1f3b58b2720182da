#pragma once
// A small bot arena for the rule tests: the real start-up and platform, the three match layers,
// the local fighter and bots made by the player manager, the bots' handlers installed. No match
// scene: nothing resolves bullets or tornadoes and nothing checks the end, so each rule is seen
// on its own.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fighters/player.h"
#include "match/bots.h"
#include "platform/harness.h"
#include "shared/globals.h"

class BotArena : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    /// The local fighter at (x, y), facing left.
    std::shared_ptr<fighter> local(double x = 500, double y = 400);
    /// Bot i (from 1) at (x, y), facing left; numBots counts the bots made.
    std::shared_ptr<fighter> addBot(double x, double y);
    /// The start bell as the scene rings it: the match on, every fighter free.
    void bell();
    /// Leaves as the scene does: bots' work ended, fighters removed, tables emptied, layers gone.
    void leave();
    /// Makes the three layers again (a next match).
    void newLayers();
    void frames(int n = 1) { harness->frames(n); }
    int plays(const platform::Sound& s) const;
    /// Puts a fighter at a point at once (sprite and body).
    static void place(fighter& f, double x, double y);

    std::unique_ptr<platform::Harness> harness;
    std::vector<std::shared_ptr<fighter>> made;
};
