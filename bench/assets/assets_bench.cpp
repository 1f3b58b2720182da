/*
 * Times asset generation with Google Benchmark, one case each for pictures, sound effects and
 * music, and reports milliseconds per complete set.
 */
#include <SDL_image.h>
#include <benchmark/benchmark.h>

#include <filesystem>

#include "canvas.h"
#include "effects.h"

namespace fs = std::filesystem;

// Every picture, written as PNG and JPEG into a scratch folder.
static void BM_drawAllPictures(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / "kolvane_assets_bench";
  IMG_Init(IMG_INIT_JPG | IMG_INIT_PNG);
  for (auto _ : state) {
    // Built anew in each iteration, so nothing collected in it carries over to the next.
    art::Output out{dir / "resources", dir / "server-maps", {}};
    art::drawHud(out);
    art::drawItems(out);
    art::drawResults(out);
    art::drawScreens(out);
    art::drawMaps(out);
    benchmark::DoNotOptimize(out.written.size());
  }
  // Comes after the timed loop, so the deletion is not measured.
  fs::remove_all(dir);
}
BENCHMARK(BM_drawAllPictures)->Unit(benchmark::kMillisecond);

static void BM_synthesizeEffects(benchmark::State& state) {
  // One iteration makes the whole list, so the time is a total, not per effect.
  for (auto _ : state)
    for (const synth::Effect& e : synth::effects()) benchmark::DoNotOptimize(e.make());
}
BENCHMARK(BM_synthesizeEffects)->Unit(benchmark::kMillisecond);

static void BM_synthesizeMusic(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(synth::music());
}
BENCHMARK(BM_synthesizeMusic)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
