// A small synthesizer: oscillators, envelopes, filters and mixing on float sample buffers, and a
// 16-bit PCM WAV writer. Everything is deterministic (noise from a fixed-seed generator).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

namespace synth {

inline constexpr int rate = 44100;
inline constexpr double twoPi = 6.283185307179586;

// Mono samples in -1..1.
using Buffer = std::vector<float>;

struct Stereo {
  Buffer left, right;
  explicit Stereo(size_t n = 0) : left(n), right(n) {}
};

size_t samples(double seconds);

class Noise {
 public:
  explicit Noise(uint32_t seed) : state_(seed ? seed : 1) {}
  float next();  // white noise, -1..1
 private:
  uint32_t state_;
};

// Phase-accumulating oscillator whose frequency may change every sample.
enum class Wave { sine, square, saw, triangle };
class Osc {
 public:
  explicit Osc(Wave wave, double pulseWidth = 0.5) : wave_(wave), width_(pulseWidth) {}
  float next(double freq);
 private:
  Wave wave_;
  double width_;
  double phase_ = 0;
};

// Second-order state-variable filter (cutoff in Hz, resonance 0.5 .. 10).
class Filter {
 public:
  enum class Mode { lowpass, bandpass, highpass };
  explicit Filter(Mode mode) : mode_(mode) {}
  float next(float in, double cutoff, double q = 0.7);
 private:
  Mode mode_;
  double ic1_ = 0, ic2_ = 0;
};

// Envelope helpers: t in seconds from the start of a sound.
double expDecay(double t, double seconds);           // 1 at 0, 1/e after `seconds`
double adsr(double t, double attack, double decay, double sustain, double length, double release);
// A smooth sweep from a to b over `seconds`, exponential in between (a, b > 0).
double sweep(double t, double seconds, double a, double b);

// Builds `seconds` of sound from a function of the time.
Buffer render(double seconds, const std::function<float(double t)>& f);

// Adds `src` times `gain` into `dst` from sample `offset`, growing `dst` when needed.
void mixInto(Buffer& dst, const Buffer& src, size_t offset, float gain = 1.0f);
void mixInto(Stereo& dst, const Buffer& src, size_t offset, float gain, float pan);  // pan -1 .. 1

// Scales so that the highest peak is `peak`; fades the last `fadeSeconds` out.
void normalize(Buffer& b, float peak = 0.9f);
void normalize(Stereo& s, float peak = 0.9f);
void fadeOut(Buffer& b, double fadeSeconds);

void writeWav(const std::filesystem::path& path, const Buffer& mono);
void writeWav(const std::filesystem::path& path, const Stereo& stereo);

}  // namespace synth
