#pragma once
// The scenario strip: short headless scenes of a match, each written as a few PNG frames, to look
// at how fighters, items and power-ups behave on screen. A scene registers itself from its own
// source file with a static ScenarioScene.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fighters/player.h"
#include "platform/harness.h"

/// What a scene works with: the harness of a fresh headless match (start-up done, the three match
/// layers over a plain arena, gameStarted 1, no hub) and where its frames go.
class Strip {
public:
    Strip(platform::Harness& harness, std::string directory, std::string scene)
        : harness_(harness), directory_(std::move(directory)), scene_(std::move(scene)) {}
    /// Runs n frames.
    void frames(int n) { harness_.frames(n); }
    /// Writes the current picture as <scene>-<nn>.png; returns its path ("" on failure).
    std::string shot();
    platform::Harness& harness() { return harness_; }
    const std::vector<std::string>& written() const { return written_; }

private:
    platform::Harness& harness_;
    std::string directory_, scene_;
    std::vector<std::string> written_;
};

struct ScenarioScene {
    ScenarioScene(std::string name, std::function<void(Strip&)> run);
};

/// Every registered scene in the order of registration (file order is the linker's: sorted by name
/// when they are run).
struct ScenarioEntry {
    std::string name;
    std::function<void(Strip&)> run;
};
std::vector<ScenarioEntry>& scenarioScenes();

/// Runs one scene in a fresh headless match and returns the files it wrote.
std::vector<std::string> runScenarioScene(const ScenarioEntry& scene, const std::string& directory);
