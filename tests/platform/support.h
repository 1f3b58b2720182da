/*
 * Builds the small world the platform tests run in: generated pictures, a private folder and a
 * headless harness. SetUp fills the folder, points the platform's resource and documents
 * directories at it and only then creates the harness; TearDown undoes this in reverse. Tests
 * drive the harness through h and compare the pixels it returns with sameColor.
 */
#pragma once
// A headless harness over a throw-away resource folder with a small generated sheet image.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/harness.h"
#include "platform/files.h"

namespace fs = std::filesystem;

/// Four 32 x 32 frames in a row, coloured red, green, blue, white; and one 40 x 20 picture whose
/// left half is red and right half blue.
inline void writeTestImages(const fs::path& dir) {
    fs::create_directories(dir / "images");
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 128, 32, 32, SDL_PIXELFORMAT_ARGB8888);
    const Uint32 colours[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    for (int i = 0; i < 4; ++i) {
        // Frame i starts at x = 32 * i, so the white one, i = 3, covers x 96 to 127.
        SDL_Rect r{i * 32, 0, 32, 32};
        SDL_FillRect(s, &r, colours[i]);
    }
    IMG_SavePNG(s, (dir / "images/sheet.png").c_str());
    SDL_FreeSurface(s);
    s = SDL_CreateRGBSurfaceWithFormat(0, 40, 20, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Rect left{0, 0, 20, 20}, right{20, 0, 20, 20};
    SDL_FillRect(s, &left, 0xFFFF0000);
    SDL_FillRect(s, &right, 0xFF0000FF);
    IMG_SavePNG(s, (dir / "images/halves.png").c_str());
    SDL_FreeSurface(s);
    fs::create_directories(dir / "sounds");
    std::ofstream(dir / "sounds/click.mp3") << "not decoded by the null backend";
}

class PlatformTest : public ::testing::Test {
protected:
    void SetUp() override {
        // SDL reads the driver names when its subsystems start, so they are set before the harness
        // exists.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // Process id and test name keep tests running in parallel out of each other's folders.
        dir_ = fs::temp_directory_path() / ("kolvane-platform-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        writeTestImages(dir_ / "res");
        platform::overrideResourceDirectory(dir_ / "res");
        platform::overrideDocumentsDirectory(dir_ / "docs");
        h = std::make_unique<platform::Harness>();
    }
    void TearDown() override {
        h.reset();
        platform::overrideResourceDirectory({});
        platform::overrideDocumentsDirectory({});
        fs::remove_all(dir_);
    }
    fs::path dir_;
    std::unique_ptr<platform::Harness> h;
};

// Each channel may differ by tol and alpha is not compared: 247 matches 255, 246 does not.
inline bool sameColor(platform::Color a, platform::Color b, int tol = 8) {
    return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}
