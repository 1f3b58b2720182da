// kolvane-match-demo: the real match scene against N bots, without the screens before it.
//   kolvane-match-demo [--bots N] [--pe]            a window, played with the keyboard:
//       arrows or W/A/S/D walk, J jumps (A), K acts (B), L uses the power-up (C), Escape leaves
//   kolvane-match-demo [--bots N] [--pe] --png out.png [frames]
//       headless: runs that many frames (default 600) and writes the last one as a picture
#include <cstdio>
#include <cstdlib>
#include <string>

#include "match/game.h"
#include "platform/harness.h"
#include "platform/runtime.h"
#include "platform/scene.h"
#include "shared/globals.h"
#include "shared/startup.h"

namespace {

const char* const botNames[] = {"Rusk", "Mira", "Tobo", "Essa", "Kiln", "Varo", "Pell"};
const char* const botCountries[] = {"Peru", "Chad", "Fiji", "Oman", "Togo", "Laos", "Cuba"};

void startMatch(int numberOfBots, bool pe) {
    registerScreens();
    globalsSetup();
    myId = "player";
    loggedUser = userRecord{"player", "", std::string("Norway"), 0, 0, 0, std::nullopt, std::nullopt};
    botMode = true;
    peMode = pe;
    numBots = numberOfBots;
    bots.clear();
    for (int i = 0; i < numberOfBots; ++i) bots.push_back(botProfile{botNames[i], std::string(botCountries[i])});
    platform::gotoScene("game", 0);
}

}  // namespace

int main(int argc, char** argv) {
    int n = 3;
    bool pe = false;
    std::string png;
    int frames = 600;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--bots" && i + 1 < argc) {
            n = std::atoi(argv[++i]);
        } else if (a == "--pe") {
            pe = true;
        } else if (a == "--png" && i + 1 < argc) {
            png = argv[++i];
            if (i + 1 < argc && argv[i + 1][0] != '-') frames = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: %s [--bots 1..7] [--pe] [--png out.png [frames]]\n", argv[0]);
            return 2;
        }
    }
    if (n < 1 || n > 7) {
        std::fprintf(stderr, "--bots takes 1 to 7\n");
        return 2;
    }
    if (!png.empty()) {
        platform::Harness harness;
        startMatch(n, pe);
        harness.frames(frames);
        if (!harness.renderPng(png)) {
            std::fprintf(stderr, "cannot write %s\n", png.c_str());
            return 1;
        }
        std::printf("%s after %d frames\n", png.c_str(), frames);
        return 0;
    }
    platform::RuntimeOptions options;
    options.headless = false;
    options.title = "Kolvane match";
    return platform::runProgram(options, [&] { startMatch(n, pe); });
}
