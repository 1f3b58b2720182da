// The program's entry: the global set-up, the start-up picture for 4000 ms, then the sign-in screen.
#include <string>

#include "shared/startup.h"

int main(int argc, char** argv) {
    platform::RuntimeOptions options;
    options.headless = false;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--headless") options.headless = true;
    return platform::runProgram(options, [] { startGame(); });
}
