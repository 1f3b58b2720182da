// Renders every scenario scene into the folder given (default "scenario") as PNG frames.
#include <algorithm>
#include <iostream>

#include "scenario.h"

int main(int argc, char** argv) {
    std::string directory = argc > 1 ? argv[1] : "scenario";
    auto scenes = scenarioScenes();
    std::stable_sort(scenes.begin(), scenes.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    int failed = 0;
    for (const auto& scene : scenes) {
        auto files = runScenarioScene(scene, directory);
        std::cout << scene.name << ": " << files.size() << " frames" << std::endl;
        if (files.empty()) ++failed;
    }
    std::cout << "frames in " << directory << std::endl;
    return failed == 0 ? 0 : 1;
}
