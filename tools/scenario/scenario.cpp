/*
 * Keeps the scene registry and plays one scene at a time. Static ScenarioScene objects fill the
 * registry at start-up; runScenarioScene then builds a small match in the shared globals, hands a
 * Strip to the scene's callback and tears the match down. The paths the Strip gathered are the
 * result. As the match lives in globals, scenes must run one after another.
 */
#include "scenario.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/device.h"
#include "shared/globals.h"

std::vector<ScenarioEntry>& scenarioScenes() {
    // Built on the first call, so scenes registering during static initialization find it ready
    // whatever the link order.
    static std::vector<ScenarioEntry> scenes;
    return scenes;
}

ScenarioScene::ScenarioScene(std::string name, std::function<void(Strip&)> run) {
    scenarioScenes().push_back({std::move(name), std::move(run)});
}

std::string Strip::shot() {
    char file[64];
    std::snprintf(file, sizeof file, "%s-%02zu.png", scene_.c_str(), written_.size() + 1);
    std::string path = (std::filesystem::path(directory_) / file).string();
    // A failed render adds no path, so the next shot reuses its number.
    if (!harness_.renderPng(path)) return "";
    written_.push_back(path);
    return path;
}

std::vector<std::string> runScenarioScene(const ScenarioEntry& scene, const std::string& directory) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::filesystem::create_directories(directory);
    platform::Harness harness;
    globalsSetup();
    platform::seed(7);
    myId = "you";
    loggedUser = userRecord{"you", "", std::string("Norway"), 0, 0, 0, std::nullopt};
    auto arena = platform::newGroup();
    auto floor = platform::newRect(arena, 0, 0, W, H);
    floor.setFillColor({96, 128, 84, 255});
    auto sky = platform::newRect(arena, 0, 0, W, 220);
    sky.setFillColor({150, 190, 230, 255});
    weaponsGroup = platform::newGroup();
    playersGroup = platform::newGroup();
    objectsGroup = platform::newGroup();
    gameStarted = 1;
    // The match scene places bars, shadows and names every frame; the strip does the same, plainly.
    auto place = platform::addEnterFrame([](const platform::FrameEvent&) {
        for (auto& [id, f] : players) {
            if (!f) continue;
            // The shadow follows the lower of ground and feet: y 300 with ground 400 gives 470,
            // with ground 0 or 250 gives 370.
            f->shadow.setPosition(f->x(), f->ground != 0 && f->ground > f->y() ? f->ground + 70 : f->y() + 70);
            f->healthBar.setPosition(f->x(), f->y() - 95);
            f->healthBar.setXScale(std::max(0, f->health) / 100.0);
            f->title.setPosition(f->x() - 50, f->y() - 115);
        }
    });
    Strip strip(harness, directory, scene.name);
    scene.run(strip);
    place.remove();
    for (auto& [id, f] : players.snapshot())
        if (f) playerMgr.removeFighter(*f);
    resetGlobals();
    weaponsGroup = playersGroup = objectsGroup = {};
    return strip.written();
}
