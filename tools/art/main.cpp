// Draws every picture of the game except the fighter and explosion sheets.
// Usage: kolvane_art <resource dir> <server maps dir> [stamp file]
#include <SDL_image.h>
#include <fontconfig/fontconfig.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <fstream>

#include "canvas.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <resource dir> <server maps dir> [stamp file]\n", argv[0]);
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  art::Output out{argv[1], argv[2], {}};
  IMG_Init(IMG_INIT_JPG | IMG_INIT_PNG);
  try {
    // The HUD and items first: the instructions picture reuses them.
    art::drawHud(out);
    art::drawItems(out);
    art::drawResults(out);
    art::drawScreens(out);
    art::drawMaps(out);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kolvane_art: %s\n", e.what());
    return 1;
  }
  IMG_Quit();
  // Free the font caches Cairo and fontconfig keep, so leak checkers see a clean exit.
  cairo_debug_reset_static_data();
  FcFini();
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("kolvane_art: %zu pictures in %.2f s\n", out.written.size(), secs);
  if (argc > 3) std::ofstream(argv[3]) << out.written.size() << " pictures\n";
  return 0;
}
