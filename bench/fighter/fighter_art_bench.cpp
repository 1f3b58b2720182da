#include <benchmark/benchmark.h>
#include <cairo.h>

#include <filesystem>

#include "tools/fighter/layout.h"
#include "tools/fighter/rig.h"
#include "tools/fighter/sequences.h"
#include "tools/fighter/sheets.h"

namespace fs = std::filesystem;

// What the build runs: every sheet and table, written into a scratch folder.
static void BM_writeAllSheets(benchmark::State& state) {
    const fs::path dir = fs::temp_directory_path() / "kolvane_fighter_bench";
    fs::create_directories(dir);
    for (auto _ : state) benchmark::DoNotOptimize(fighterart::writeAllSheets(dir.string(), dir.string()));
    fs::remove_all(dir);
}
BENCHMARK(BM_writeAllSheets)->Unit(benchmark::kMillisecond);

// One frame of the rig (the flying kick with a gun), without the PNG encoding.
static void BM_drawFighterFrame(benchmark::State& state) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, fighterart::fighterFrameWidth,
                                                    fighterart::fighterFrameHeight);
    cairo_t* cr = cairo_create(s);
    cairo_translate(cr, fighterart::fighterFrameWidth / 2.0, fighterart::fighterFrameHeight / 2.0);
    const fighterart::Sequence* kick = nullptr;
    for (const auto& seq : fighterart::sequences())
        if (seq.name == "gunfjumpkick") kick = &seq;
    const fighterart::Pose pose = fighterart::poseAt(*kick, 2);
    for (auto _ : state) fighterart::drawFighter(cr, pose, kick->weapon);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
}
BENCHMARK(BM_drawFighterFrame)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
