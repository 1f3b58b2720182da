// The sound list of the game: synthesized effects, spoken shouts and the menu music.
#pragma once

#include <string>
#include <vector>

#include "synth.h"

namespace synth {

// A synthesized effect: written as sounds/<name>.mp3.
struct Effect {
  std::string name;
  Buffer (*make)();
};
const std::vector<Effect>& effects();

// A fighter's shout: spoken by espeak-ng, then lowered and roughened; sounds/<name>.mp3.
struct Shout {
  std::string name;
  std::string words;
  int pitchCents;
};
const std::vector<Shout>& shouts();

// The menu music, an energetic loop in A minor of a little over 60 s.
Stereo music();

}  // namespace synth
