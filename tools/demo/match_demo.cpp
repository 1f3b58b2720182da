// kolvane-match-demo: the real match scene against N bots, without the screens before it.
//   kolvane-match-demo [--bots N] [--pe]            a window, played with the keyboard:
//       arrows or W/A/S/D walk, J jumps (A), K acts (B), L uses the power-up (C), Escape leaves
//   kolvane-match-demo [--bots N] [--pe] --png out.png [frames]
//       headless: runs that many frames (default 600) and writes the last one as a picture
//   kolvane-match-demo [--bots N] [--pe] --measure SECONDS
//       a window that measures itself: after 3 s of warm-up, the processor time of the whole
//       process (every thread: a GL driver's too) and the presents over SECONDS, then ends
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "match/game.h"
#include "platform/device.h"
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

double processSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

/// Prints "measuring" when the warm-up is over, then one line of figures, and ends the program.
/// A window frame presents once, so frames counted are presents.
platform::Listener measureFor(double seconds) {
    using clock = std::chrono::steady_clock;
    struct Mark {
        clock::time_point wall;
        double cpu;
        std::uint64_t frame;
    };
    const auto start = clock::now();
    std::optional<Mark> from;
    return platform::addEnterFrame([=](const platform::FrameEvent& e) mutable {
        const auto now = clock::now();
        if (!from) {
            if (now - start < std::chrono::seconds(3)) return;
            from = Mark{now, processSeconds(), e.frame};
            std::printf("measuring\n");
            std::fflush(stdout);
            return;
        }
        const double wall = std::chrono::duration<double>(now - from->wall).count();
        if (wall < seconds) return;
        std::printf("renderer %s: %.3f of a core, %.1f presents a second over %.1f s\n", platform::rendererName().c_str(),
                    (processSeconds() - from->cpu) / wall, (e.frame - from->frame) / wall, wall);
        std::fflush(stdout);
        platform::requestExit();
    });
}

}  // namespace

int main(int argc, char** argv) {
    int n = 3;
    bool pe = false;
    std::string png;
    int frames = 600;
    double measure = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--bots" && i + 1 < argc) {
            n = std::atoi(argv[++i]);
        } else if (a == "--pe") {
            pe = true;
        } else if (a == "--png" && i + 1 < argc) {
            png = argv[++i];
            if (i + 1 < argc && argv[i + 1][0] != '-') frames = std::atoi(argv[++i]);
        } else if (a == "--measure" && i + 1 < argc) {
            measure = std::atof(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: %s [--bots 1..7] [--pe] [--png out.png [frames] | --measure SECONDS]\n", argv[0]);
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
    platform::Listener measuring;
    return platform::runProgram(options, [&] {
        startMatch(n, pe);
        if (measure > 0) measuring = measureFor(measure);
    });
}
