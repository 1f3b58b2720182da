// The menu music: a small step sequencer (16 steps a bar at 140 beats a minute) playing drums,
// bass, chord stabs and a lead over Am - F - G - E, 36 bars (61.7 s). The last bar leads back
// into the first, so the track loops.
#include <cmath>
#include <sstream>
#include <string>

#include "effects.h"

namespace synth {

namespace {

constexpr double bpm = 140;
constexpr double stepSeconds = 60.0 / bpm / 4;
constexpr int stepsPerBar = 16;
constexpr int bars = 36;

double midiHz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// "A4", "G#5", "C6" to a MIDI note number.
int noteNumber(const std::string& name) {
  static const int offsets[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  int n = offsets[name[0] - 'A'];
  size_t i = 1;
  if (i < name.size() && name[i] == '#') {
    ++n;
    ++i;
  }
  return n + 12 * (std::stoi(name.substr(i)) + 1);
}

struct Note {
  int step;    // from the start of its phrase
  int length;  // in steps
  int midi;
};

// A phrase written as "note/steps" tokens, "-" for a rest: "E5/2 A5/2 -/4".
std::vector<Note> phrase(const std::string& text) {
  std::vector<Note> notes;
  std::istringstream in(text);
  std::string token;
  int step = 0;
  while (in >> token) {
    const size_t slash = token.find('/');
    const int length = std::stoi(token.substr(slash + 1));
    if (token[0] != '-') notes.push_back({step, length, noteNumber(token.substr(0, slash))});
    step += length;
  }
  return notes;
}

// Four-bar melodies over the four chords.
const char* const melodyA =
    "E5/2 A5/2 E5/2 C5/2 B4/2 C5/2 E5/4 "
    "F5/2 E5/2 C5/2 A4/2 C5/4 A4/4 "
    "D5/2 G5/2 D5/2 B4/2 G4/2 B4/2 D5/4 "
    "E5/3 D5/1 C5/2 B4/2 G#4/4 E4/4";
const char* const melodyA2 =
    "E5/2 A5/2 E5/2 C5/2 B4/2 C5/2 E5/4 "
    "F5/2 E5/2 C5/2 A4/2 C5/4 A4/4 "
    "D5/2 G5/2 D5/2 B4/2 G4/2 B4/2 D5/4 "
    "B4/2 C5/2 D5/2 E5/2 G#5/4 E5/4";
const char* const melodyB =
    "A5/4 G5/2 A5/2 C6/4 B5/2 A5/2 "
    "A5/4 F5/4 C5/4 F5/2 G5/2 "
    "G5/4 D5/4 B4/2 D5/2 G5/2 A5/2 "
    "B5/6 G#5/2 E5/4 -/4";

// Root (bass) and chord tones of each bar of the four-bar cycle.
const int roots[4] = {45, 41, 43, 40};  // A2 F2 G2 E2
const int chords[4][3] = {{57, 60, 64}, {57, 60, 65}, {55, 59, 62}, {56, 59, 64}};

size_t at(int bar, int step) { return samples((bar * stepsPerBar + step) * stepSeconds); }

Buffer kick() {
  Osc o(Wave::sine);
  return render(0.3, [&](double t) {
    return float(std::tanh(2.0 * o.next(sweep(t, 0.08, 160, 48)) * expDecay(t, 0.12)));
  });
}

Buffer snare(Noise& noise) {
  Filter f(Filter::Mode::highpass);
  Osc body(Wave::triangle);
  return render(0.2, [&](double t) {
    return float(f.next(noise.next(), 1200) * 0.8 * expDecay(t, 0.06) + body.next(190) * 0.5 * expDecay(t, 0.03));
  });
}

Buffer hat(Noise& noise, double length) {
  Filter f(Filter::Mode::highpass);
  return render(length, [&](double t) { return float(f.next(noise.next(), 7000, 1.0) * expDecay(t, length * 0.3)); });
}

Buffer bassNote(int midi, double length) {
  Osc a(Wave::saw), b(Wave::saw);
  Filter f(Filter::Mode::lowpass);
  const double hz = midiHz(midi);
  return render(length + 0.03, [&](double t) {
    const double cutoff = 250 + 1800 * expDecay(t, 0.06);
    const double v = 0.5 * (a.next(hz) + b.next(hz * 1.004));
    return float(f.next(v, cutoff, 2.0) * adsr(t, 0.003, 0.05, 0.8, length, 0.03));
  });
}

Buffer leadNote(int midi, double length) {
  Osc a(Wave::square, 0.3), b(Wave::square, 0.5);
  Filter f(Filter::Mode::lowpass);
  const double hz = midiHz(midi);
  return render(length + 0.06, [&](double t) {
    const double vibrato = t > 0.12 ? 1.0 + 0.005 * std::sin(twoPi * 5.5 * t) : 1.0;
    const double v = 0.6 * a.next(hz * vibrato) + 0.4 * b.next(hz * vibrato * 1.003);
    return float(f.next(v, 4200, 0.8) * adsr(t, 0.004, 0.08, 0.65, length, 0.05));
  });
}

Buffer stab(const int (&notes)[3]) {
  Buffer out;
  for (int n : notes) {
    Osc o(Wave::saw);
    Filter f(Filter::Mode::lowpass);
    const double hz = midiHz(n + 12);
    mixInto(out, render(0.14, [&](double t) {
              return float(f.next(o.next(hz), 900 + 2500 * expDecay(t, 0.04)) * adsr(t, 0.002, 0.05, 0.4, 0.09, 0.05));
            }),
            0, 0.33f);
  }
  return out;
}

void playPhrase(Stereo& track, const char* text, int firstBar, int transpose, float gain, float pan) {
  for (const Note& n : phrase(text))
    mixInto(track, leadNote(n.midi + transpose, n.length * stepSeconds * 0.92), at(firstBar, n.step), gain, pan);
}

}  // namespace

Stereo music() {
  Stereo track(at(bars, 0));
  Noise noise(2024);
  const Buffer kickSound = kick();
  // Sections by bar: intro 0-3, A 4-11, B 12-19, breakdown 20-23, A 24-31, B 32-35.
  auto breakdown = [](int bar) { return bar >= 20 && bar < 24; };
  for (int bar = 0; bar < bars; ++bar) {
    const int chord = bar % 4;
    const bool lastOfSection = bar == 3 || bar == 11 || bar == 19 || bar == 23 || bar == 35;
    for (int step = 0; step < stepsPerBar; ++step) {
      // Drums.
      if (!breakdown(bar) || bar == 23) {
        if (step % 4 == 0) mixInto(track, kickSound, at(bar, step), 0.9f, 0);
        if (bar >= 4 && (step == 4 || step == 12)) mixInto(track, snare(noise), at(bar, step), 0.55f, 0.05f);
        if (lastOfSection && step >= 12) mixInto(track, snare(noise), at(bar, step), 0.3f + 0.05f * (step - 12), 0.05f);
      }
      if (step % 2 == 0) mixInto(track, hat(noise, 0.05), at(bar, step), step % 4 == 2 ? 0.3f : 0.18f, 0.35f);
      if (bar >= 4 && step % 4 == 2 && !breakdown(bar)) mixInto(track, hat(noise, 0.16), at(bar, step), 0.12f, 0.35f);
      // Bass in eighths, jumping an octave on the offbeats.
      if (step % 2 == 0) {
        const int note = roots[chord] + ((step % 8 == 6 || step % 8 == 2) ? 12 : 0);
        mixInto(track, bassNote(note, stepSeconds * 1.7), at(bar, step), 0.55f, 0);
      }
      // Chord stabs on the offbeats of the B sections and the breakdown's arpeggio.
      if ((bar >= 12 && bar < 20) || bar >= 32)
        if (step % 4 == 2) mixInto(track, stab(chords[chord]), at(bar, step), 0.5f, 0.4f);
      if (breakdown(bar)) {
        const int note = chords[chord][step % 3] + (step % 6 >= 3 ? 12 : 0);
        mixInto(track, leadNote(note, stepSeconds * 0.8), at(bar, step), 0.22f, -0.3f);
      }
    }
  }
  playPhrase(track, melodyA, 4, 0, 0.3f, -0.2f);
  playPhrase(track, melodyA2, 8, 0, 0.3f, -0.2f);
  playPhrase(track, melodyB, 12, 0, 0.3f, -0.2f);
  playPhrase(track, melodyB, 16, 0, 0.3f, -0.2f);
  playPhrase(track, melodyA, 24, 0, 0.26f, -0.2f);
  playPhrase(track, melodyA, 24, -12, 0.18f, 0.2f);  // doubled an octave lower
  playPhrase(track, melodyA2, 28, 0, 0.26f, -0.2f);
  playPhrase(track, melodyA2, 28, -12, 0.18f, 0.2f);
  playPhrase(track, melodyB, 32, 0, 0.3f, -0.2f);
  // Tails that run past the end wrap to the start, so the loop has no seam.
  const size_t length = at(bars, 0);
  for (Buffer* ch : {&track.left, &track.right}) {
    for (size_t i = length; i < ch->size(); ++i) (*ch)[i - length] += (*ch)[i];
    ch->resize(length);
    for (float& v : *ch) v = std::tanh(v * 1.2f);
  }
  normalize(track, 0.9f);
  return track;
}

}  // namespace synth
