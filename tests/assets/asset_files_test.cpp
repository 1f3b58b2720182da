// Every picture, sound and font the game names is generated into the resource directory and
// decodes; the maps the web service serves are there too.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The environment variable wins, so a run can point at another directory; unset or empty, it gives
// way to the path compiled in.
fs::path resourceDir() {
  const char* env = std::getenv("KOLVANE_RESOURCE_DIR");
  return env && *env ? fs::path(env) : fs::path(KOLVANE_TEST_RESOURCE_DIR);
}

struct Size {
  int w, h;
};

// A picture without a size only has to decode; one with a size must match it to the pixel.
struct Picture {
  std::string name;
  std::optional<Size> size;  // when the game fixes it
};

const Size screen{1024, 768};
// The same 4:3 shape as the full screen.
const Size thumb{132, 99};

// Every picture the game loads by name.
const std::vector<Picture> pictures = {
    // Start-up, fighters and match objects.
    {"images/orvex.jpg", {}},
    {"images/cat1.png", {}},
    {"images/cat2.png", {}},
    {"images/explosion.png", {}},
    {"images/dpad.png", Size{160, 160}},
    {"images/gun.png", {}},
    {"images/bomb.png", Size{64, 64}},
    {"images/stick.png", {}},
    {"images/pistol.png", {}},
    {"images/aid.png", {}},
    {"images/light.png", {}},
    {"images/tornado.png", {}},
    {"images/tornado2.png", {}},
    {"images/bullet.png", {}},
    {"images/bam.png", {}},
    {"images/pow.png", {}},
    {"images/kapow.png", {}},
    {"images/crash.png", {}},
    // Match HUD and arenas.
    {"images/buttonA.png", {}},
    {"images/buttonB.png", {}},
    {"images/buttonC.png", {}},
    {"images/close.png", Size{64, 64}},
    {"images/chat.png", Size{64, 64}},
    {"images/bg_road.jpg", screen},
    {"images/bg_hotel.jpg", screen},
    // Results screen.
    {"images/winner/cong.png", {}},
    {"images/winner/podium.png", {}},
    {"images/winner/facebook_share.jpg", {}},
    {"images/winner/1st_badge.png", {}},
    {"images/winner/2nd_badge.png", {}},
    {"images/winner/3rd_badge.png", {}},
    {"images/winner/lost.png", {}},
    {"images/winner/1st_cup.png", {}},
    {"images/winner/2nd_cup.png", {}},
    {"images/winner/3rd_cup.png", {}},
    // Player count, lobby and map vote.
    {"images/count/1vs1.png", {}},
    {"images/count/1vsX.png", {}},
    {"images/count/1x1.jpg", {}},
    {"images/count/2x2.jpg", {}},
    {"images/count/3x3.jpg", {}},
    {"images/count/4x4.jpg", {}},
    {"images/count/1x2.jpg", {}},
    {"images/count/1x3.jpg", {}},
    {"images/count/1x4.jpg", {}},
    {"images/spinner.png", Size{384, 48}},
    {"images/bg_road_thumb.jpg", thumb},
    {"images/bg_hotel_thumb.jpg", thumb},
    {"images/downloading_thumb.jpg", thumb},
    // Menus.
    {"images/kv_menu2.jpg", screen},
    {"images/kv_menu3.jpg", screen},
    {"images/kv_menu4.jpg", screen},
    {"images/mute.png", {}},
    {"images/unmute.png", {}},
    {"images/facebook_like.jpg", {}},
    {"images/facebook_invite.jpg", {}},
    {"images/google_play.jpg", {}},
    {"images/glider.jpg", {}},
    {"images/engine.jpg", {}},
    {"images/spriter.jpg", {}},
};

// Bare names: the effects test adds the folder and the extension, so "hi yah" is looked for as
// "sounds/hi yah.mp3", space included. A name listed twice would fail there as a repeat of itself.
const std::vector<std::string> effects = {
    "bombDrop",   "bombExplosion", "pistolFire",   "stickHit",  "punch", "hi yah", "ho",
    "ha",         "heya ho",       "Right Hook",   "Left Hook", "Batman Punch", "Upper Cut", "bell",
    "tornado",    "light",         "click",        "back",      "success"};

// The file's raw bytes, read in binary so that nothing is translated. A file that cannot be opened
// gives an empty string.
std::string contents(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// The libraries are started once for the whole suite and shared by its tests, which therefore free
// whatever they load.
class AssetFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Set before SDL_Init, which picks the driver from these variables; with the dummy ones the
    // tests need neither a display nor a sound card.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
    IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
    Mix_Init(MIX_INIT_MP3);
    // The effects test needs an open device: Mix_LoadWAV converts each sound to the device's
    // format while loading it.
    ASSERT_EQ(Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024), 0) << Mix_GetError();
    ASSERT_EQ(TTF_Init(), 0);
  }
  // Takes things down in the reverse order of the set-up, so the device is closed before the mixer
  // and SDL itself go.
  static void TearDownTestSuite() {
    TTF_Quit();
    Mix_CloseAudio();
    Mix_Quit();
    IMG_Quit();
    SDL_Quit();
  }
};

TEST_F(AssetFiles, EveryPictureDecodesAtItsSize) {
  for (const Picture& p : pictures) {
    SCOPED_TRACE(p.name);
    SDL_Surface* s = IMG_Load((resourceDir() / p.name).c_str());
    if (!s) {  // go on, so that one run names every missing picture
      ADD_FAILURE() << IMG_GetError();
      continue;
    }
    if (p.size) {
      // Expectations rather than assertions: a wrong size is reported, and the loop still frees
      // the surface and goes on.
      EXPECT_EQ(s->w, p.size->w);
      EXPECT_EQ(s->h, p.size->h);
    }
    SDL_FreeSurface(s);
  }
}

// Frames of 48 x 48 side by side: each eighth of the strip holds a drawing of its own.
TEST_F(AssetFiles, SpinnerFramesDiffer) {
  SDL_Surface* raw = IMG_Load((resourceDir() / "images/spinner.png").c_str());
  ASSERT_NE(raw, nullptr);
  // Brings the strip to 4 bytes a pixel, whatever layout the file decoded to; the offsets in frame
  // rely on that.
  SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(raw);
  // Copies one frame's pixels, row by row, into a string that can serve as a map key: 48 * 48 * 4
  // = 9216 bytes.
  auto frame = [&](int f) {
    std::string bytes;
    // Rows start pitch bytes apart, which may be more than the visible width takes. Within a row,
    // frame 2 begins at byte 2 * 48 * 4 = 384 and is 192 bytes long.
    for (int y = 0; y < 48; ++y)
      bytes.append(static_cast<const char*>(s->pixels) + y * s->pitch + f * 48 * 4, 48 * 4);
    return bytes;
  };
  std::map<std::string, int> seen;
  // emplace refuses a key it already holds, so second is false when a frame equals an earlier one
  // in every pixel.
  for (int f = 0; f < 8; ++f) EXPECT_TRUE(seen.emplace(frame(f), f).second) << "frame " << f << " repeats";
  SDL_FreeSurface(s);
}

TEST_F(AssetFiles, EveryEffectDecodesShortAndDistinct) {
  int frequency = 0, channels = 0;
  Uint16 format = 0;
  // Asks for the format actually opened, since the device need not have exactly what was
  // requested.
  ASSERT_NE(Mix_QuerySpec(&frequency, &format, &channels), 0);
  // For 44100 Hz, 2 channels and 16 bits this is 44100 * 2 * 2 = 176400.
  const double bytesPerSecond = frequency * channels * (SDL_AUDIO_BITSIZE(format) / 8.0);
  std::map<std::string, std::string> byContents;
  for (const std::string& name : effects) {
    SCOPED_TRACE(name);
    const fs::path path = resourceDir() / "sounds" / (name + ".mp3");
    Mix_Chunk* chunk = Mix_LoadWAV(path.c_str());
    ASSERT_NE(chunk, nullptr) << Mix_GetError();
    // alen counts bytes after conversion to the device's format, hence the division by that
    // format's rate. At 176400 bytes a second, a chunk of 88200 bytes lasts 0.5 s.
    const double seconds = chunk->alen / bytesPerSecond;
    EXPECT_GT(seconds, 0.03);
    EXPECT_LT(seconds, 3.0);
    Mix_FreeChunk(chunk);
    // Compares the files, not the decoded sound. The map keeps the first name seen for each
    // content, so a failure can name the twin.
    const auto [it, fresh] = byContents.emplace(contents(path), name);
    EXPECT_TRUE(fresh) << "same bytes as " << it->second;
  }
}

TEST_F(AssetFiles, MusicStreamsForAtLeastAMinute) {
  Mix_Music* music = Mix_LoadMUS((resourceDir() / "sounds/Tovik-AngryMod.mp3").c_str());
  ASSERT_NE(music, nullptr) << Mix_GetError();
  // An unknown duration is reported as a negative number and fails here too.
  EXPECT_GE(Mix_MusicDuration(music), 60.0);
  Mix_FreeMusic(music);
}

TEST_F(AssetFiles, FontsOpen) {
  for (const char* name : {"fonts/DejaVuSans.ttf", "fonts/DejaVuSans-Bold.ttf", "fonts/LiberationSans-Regular.ttf", "fonts/LiberationSans-Bold.ttf", "fonts/ComicNeue-Bold.otf"}) {
    TTF_Font* font = TTF_OpenFont((resourceDir() / name).c_str(), 20);
    // Not an assertion, so one run reports every font that does not open; the close below is
    // therefore guarded.
    EXPECT_NE(font, nullptr) << name << ": " << TTF_GetError();
    if (font) TTF_CloseFont(font);
  }
}

// The web service's folder: each map with its thumbnail, one map not built into the game.
TEST_F(AssetFiles, ServerMapsComeInPairs) {
  // Always the compiled-in path; the environment variable moves only the game's own resources.
  const fs::path dir = KOLVANE_TEST_SERVER_MAPS_DIR;
  int maps = 0;
  bool webOnly = false;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string file = entry.path().filename().string();
    // Thumbnails are checked together with their map below. This test comes first because their
    // names also end in ".jpg" and would otherwise count as maps.
    if (file.ends_with("_thumb.jpg")) continue;
    // Any other kind of file in the folder fails the test. Past this line the name surely has the
    // 4 characters that are cut off next.
    ASSERT_TRUE(file.ends_with(".jpg")) << file;
    const std::string base = file.substr(0, file.size() - 4);
    // From "a.jpg" the base is "a", so the pair is "a.jpg" at 1024 x 768 and "a_thumb.jpg" at 132
    // x 99.
    for (const auto& [name, size] : {std::pair{file, screen}, std::pair{base + "_thumb.jpg", thumb}}) {
      SCOPED_TRACE(name);
      SDL_Surface* s = IMG_Load((dir / name).c_str());
      ASSERT_NE(s, nullptr) << IMG_GetError();
      EXPECT_EQ(s->w, size.w);
      EXPECT_EQ(s->h, size.h);
      SDL_FreeSurface(s);
    }
    ++maps;
    // Stays true once one map has no file of the same name among the game's own images.
    webOnly = webOnly || !fs::exists(resourceDir() / "images" / file);
  }
  EXPECT_GE(maps, 3);
  EXPECT_TRUE(webOnly) << "no map is left for the web service alone";
}

}  // namespace
