// Makes every sound of the game: synthesizes the effects and the music as WAV, has espeak-ng speak
// the shouts (SoX lowers and roughens them), then encodes all of them to MP3 with LAME.
// Usage: kolvane_sound <resource dir> <work dir> <espeak-ng> <sox> <lame> [stamp file]
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "effects.h"

extern char** environ;

namespace fs = std::filesystem;

using Command = std::vector<std::string>;

// Runs the commands side by side (no shell: file names hold blanks) and waits for all of them.
static void runAll(const std::vector<Command>& commands) {
  std::vector<pid_t> pids;
  for (const Command& c : commands) {
    std::vector<char*> argv;
    for (const std::string& a : c) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    pids.push_back(posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1);
  }
  std::string failed;  // every command that could not start or did not succeed, after all have ended
  for (size_t i = 0; i < pids.size(); ++i) {
    int status = 0;
    if (pids[i] < 0 || waitpid(pids[i], &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      failed += "\n ";
      for (const std::string& a : commands[i]) failed += " '" + a + "'";
    }
  }
  if (!failed.empty()) throw std::runtime_error("failed:" + failed);
}

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: %s <resource dir> <work dir> <espeak-ng> <sox> <lame> [stamp file]\n", argv[0]);
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  const fs::path sounds = fs::path(argv[1]) / "sounds", work = argv[2];
  const std::string espeak = argv[3], sox = argv[4], lame = argv[5];
  try {
    fs::create_directories(sounds);
    fs::create_directories(work);
    std::vector<Command> encode;
    auto mp3 = [&](const std::string& name, const std::string& bitrate, const std::string& mode) {
      encode.push_back({lame, "--quiet", "--noreplaygain", "-m", mode, "-b", bitrate, (work / (name + ".wav")).string(),
                        (sounds / (name + ".mp3")).string()});
    };
    for (const synth::Effect& e : synth::effects()) {
      synth::writeWav(work / (e.name + ".wav"), e.make());
      mp3(e.name, "96", "m");
    }
    synth::writeWav(work / "Tovik-AngryMod.wav", synth::music());
    mp3("Tovik-AngryMod", "128", "j");

    std::vector<Command> speak, rough;
    for (const synth::Shout& s : synth::shouts()) {
      const std::string raw = (work / (s.name + ".voice.wav")).string();
      speak.push_back({espeak, "-v", "en+m3", "-s", "165", "-p", "40", "-a", "200", "-w", raw, s.words});
      // -R: repeatable output; no dither, so the same input gives the same bytes.
      rough.push_back({sox, "-R", "-D", raw, "-r", "44100", "-c", "1", "-b", "16", (work / (s.name + ".wav")).string(),
                       // Trims the silence at both ends and fades the last 40 ms (a fade-in of the reversed sound).
                       "silence", "1", "0.01", "0.5%", "reverse", "silence", "1", "0.01", "0.5%", "fade", "0.04",
                       "reverse", "pitch", std::to_string(s.pitchCents), "overdrive", "10", "gain", "-n", "-1"});
      mp3(s.name, "96", "m");
    }
    runAll(speak);
    runAll(rough);
    runAll(encode);
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("kolvane_sound: %zu sounds in %.2f s\n", encode.size(), secs);
    if (argc > 6) std::ofstream(argv[6]) << encode.size() << " sounds\n";
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kolvane_sound: %s\n", e.what());
    return 1;
  }
  return 0;
}
