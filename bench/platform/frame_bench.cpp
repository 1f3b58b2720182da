// One headless frame of a match-sized scene: 8 animated fighter-size sprites with sensor bodies,
// 40 more bodies, 200 plain display objects; without the render, and with a full 1024 x 768
// software render. Targets: under 0.5 ms and under 8 ms per frame.
#include <SDL.h>
#include <SDL_image.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/device.h"
#include "platform/harness.h"
#include "platform/physics.h"
#include "platform/sprite.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

constexpr int fw = 200, fh = 200, frames = 12;

fs::path makeResources() {
    auto dir = fs::temp_directory_path() / ("kolvane-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir / "images");
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, fw * 6, fh * 2, 32, SDL_PIXELFORMAT_ARGB8888);
    for (int i = 0; i < frames; ++i) {
        SDL_Rect r{(i % 6) * fw + 40, (i / 6) * fh + 20 + i, 120, 160};
        SDL_FillRect(s, &r, 0xFF000000u | static_cast<Uint32>(0x30 * i) << 8 | 0xA0);
    }
    IMG_SavePNG(s, (dir / "images/fighter.png").c_str());
    SDL_FreeSurface(s);
    s = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_FillRect(s, nullptr, 0xFF40C040);
    IMG_SavePNG(s, (dir / "images/item.png").c_str());
    SDL_FreeSurface(s);
    return dir;
}

void buildScene() {
    setGravity(0, 9.8);
    auto playersGroup = newGroup();
    auto sheet = newImageSheet("images/fighter.png", gridSheet(fw, fh, frames, fw * 6, fh * 2));
    for (int i = 0; i < 8; ++i) {
        auto f = newSprite(playersGroup, sheet, {SequenceData{"walk", {}, 1, frames, 800, 0}});
        f.setPosition(100 + i * 110, 400 + (i % 3) * 60);
        if (i % 2) f.setXScale(-1);
        BodyDef d;
        FixtureDef fx;
        fx.radius = 70;
        fx.isSensor = true;
        d.fixtures = {fx};
        d.fixedRotation = true;
        d.gravityScale = 0;
        addBody(f, d).setLinearVelocity(i % 2 ? 200 : -200, 0);
        f.play();
    }
    auto floor = newLine({}, 0, 740, 1024, 740);
    BodyDef ground;
    ground.type = BodyType::staticBody;
    addBody(floor, ground);
    for (int i = 0; i < 40; ++i) {
        auto c = newCircle({}, 20 + i * 25, 100 + (i % 5) * 40, 10);
        BodyDef d;
        FixtureDef fx;
        fx.radius = 10;
        fx.bounce = 0.5;
        d.fixtures = {fx};
        addBody(c, d);
    }
    for (int i = 0; i < 200; ++i) {
        switch (i % 4) {
            case 0: newRect({}, (i * 37) % 1000, (i * 53) % 740, 30, 20).setAlpha(0.8); break;
            case 1: newRoundedRect({}, (i * 41) % 1000, (i * 29) % 740, 80, 50, 25).setAlpha(0.25); break;
            case 2: newImage({}, "images/item.png", (i * 61) % 960, (i * 17) % 700); break;
            default: newCircle({}, (i * 23) % 1024, (i * 31) % 768, 5); break;
        }
    }
}

void frame(benchmark::State& state, bool render) {
    auto dir = makeResources();
    overrideResourceDirectory(dir);
    {
        Harness h;
        buildScene();
        h.frames(10);
        for (auto _ : state) {
            h.frames(1);
            if (render) h.render();
        }
    }
    overrideResourceDirectory({});
    fs::remove_all(dir);
}

void BM_FrameWithoutRender(benchmark::State& state) { frame(state, false); }
void BM_FrameWithSoftwareRender(benchmark::State& state) { frame(state, true); }

}  // namespace

BENCHMARK(BM_FrameWithoutRender)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameWithSoftwareRender)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
