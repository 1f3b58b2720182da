/*
 * Builds sounds sample by sample and writes them as WAV files. Generators and filters keep their
 * state between calls to next, so one instance serves one continuous stream, while the envelope
 * functions depend only on the time passed in. Render turns a function of time into a buffer,
 * mixInto layers buffers at sample offsets, and normalize and fadeOut alter the result in place.
 * Levels may exceed 1 while mixing, because clamping happens only in writePcm.
 */
#include "synth.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <stdexcept>

namespace synth {

size_t samples(double seconds) { return static_cast<size_t>(std::lround(seconds * rate)); }

// Xorshift never leaves a zero state, which is why the constructor replaces seed 0 with 1.
float Noise::next() {
  state_ ^= state_ << 13;
  state_ ^= state_ >> 17;
  state_ ^= state_ << 5;
  return static_cast<float>(state_ / 2147483648.0 - 1.0);
}

float Osc::next(double freq) {
  double v = 0;
  switch (wave_) {
    case Wave::sine: v = std::sin(twoPi * phase_); break;
    case Wave::square: v = phase_ < width_ ? 1.0 : -1.0; break;
    case Wave::saw: v = 2.0 * phase_ - 1.0; break;
    case Wave::triangle: v = phase_ < 0.5 ? 4.0 * phase_ - 1.0 : 3.0 - 4.0 * phase_; break;
  }
  phase_ += freq / rate;
  // Wraps the phase into one cycle, even when freq is negative or above the sample rate.
  phase_ -= std::floor(phase_);
  return static_cast<float>(v);
}

float Filter::next(float in, double cutoff, double q) {
  // Trapezoidal state-variable filter: stable for every cutoff below the Nyquist rate.
  const double g = std::tan(M_PI * std::clamp(cutoff, 10.0, rate * 0.45) / rate);
  const double k = 1.0 / std::max(q, 0.5);
  const double a1 = 1.0 / (1.0 + g * (g + k)), a2 = g * a1, a3 = g * a2;
  const double v3 = in - ic2_;
  const double v1 = a1 * ic1_ + a2 * v3;
  const double v2 = ic2_ + a2 * ic1_ + a3 * v3;
  // Both integrator states carry over to the next sample, so the outputs must be computed first.
  ic1_ = 2 * v1 - ic1_;
  ic2_ = 2 * v2 - ic2_;
  switch (mode_) {
    case Mode::lowpass: return static_cast<float>(v2);
    case Mode::bandpass: return static_cast<float>(v1);
    case Mode::highpass: return static_cast<float>(in - k * v1 - v2);
  }
  return 0;
}

double expDecay(double t, double seconds) { return t < 0 ? 0 : std::exp(-t / seconds); }

double adsr(double t, double attack, double decay, double sustain, double length, double release) {
  if (t < 0) return 0;
  double level;
  if (t < attack)
    level = t / attack;
  else if (t < attack + decay)
    level = 1.0 - (1.0 - sustain) * (t - attack) / decay;
  else
    level = sustain;
  // Release scales whatever level the envelope has at t: with sustain 0.5 and release 0.2, 0.1 s
  // past length gives 0.25.
  if (t > length) level *= std::max(0.0, 1.0 - (t - length) / release);
  return level;
}

// Equal times give equal ratios: from 200 to 800, the halfway value is 400. Outside the span the
// end values hold.
double sweep(double t, double seconds, double a, double b) {
  const double x = std::clamp(t / seconds, 0.0, 1.0);
  return a * std::pow(b / a, x);
}

Buffer render(double seconds, const std::function<float(double t)>& f) {
  Buffer b(samples(seconds));
  // Calls f in sample order, so it may capture a stateful oscillator or filter.
  for (size_t i = 0; i < b.size(); ++i) b[i] = f(double(i) / rate);
  return b;
}

void mixInto(Buffer& dst, const Buffer& src, size_t offset, float gain) {
  if (dst.size() < offset + src.size()) dst.resize(offset + src.size());
  for (size_t i = 0; i < src.size(); ++i) dst[offset + i] += src[i] * gain;
}

void mixInto(Stereo& dst, const Buffer& src, size_t offset, float gain, float pan) {
  // Equal-power panning: the squares of l and r sum to gain squared, so centre gives each side
  // about 0.707 of gain.
  const float l = gain * std::sqrt(0.5f * (1.0f - pan)), r = gain * std::sqrt(0.5f * (1.0f + pan));
  if (dst.left.size() < offset + src.size()) {
    dst.left.resize(offset + src.size());
    dst.right.resize(offset + src.size());
  }
  for (size_t i = 0; i < src.size(); ++i) {
    dst.left[offset + i] += src[i] * l;
    dst.right[offset + i] += src[i] * r;
  }
}

static float peakOf(const Buffer& b) {
  float p = 0;
  for (float v : b) p = std::max(p, std::fabs(v));
  return p;
}

static void scale(Buffer& b, float k) {
  for (float& v : b) v *= k;
}

void normalize(Buffer& b, float peak) {
  const float p = peakOf(b);
  if (p > 0) scale(b, peak / p);
}

void normalize(Stereo& s, float peak) {
  // One shared factor for both channels preserves the stereo balance.
  const float p = std::max(peakOf(s.left), peakOf(s.right));
  if (p > 0) {
    scale(s.left, peak / p);
    scale(s.right, peak / p);
  }
}

void fadeOut(Buffer& b, double fadeSeconds) {
  const size_t n = std::min(b.size(), samples(fadeSeconds));
  // Runs backwards from the end: with n = 4 the last samples are scaled by 0.75, 0.5, 0.25 and 0.
  for (size_t i = 0; i < n; ++i) b[b.size() - 1 - i] *= float(i) / n;
}

// Writes the low byte first, as WAV requires, whatever the host's byte order.
static void put16(std::ofstream& f, uint16_t v) {
  const char bytes[2] = {char(v & 0xff), char(v >> 8)};
  f.write(bytes, 2);
}
static void put32(std::ofstream& f, uint32_t v) {
  put16(f, uint16_t(v & 0xffff));
  put16(f, uint16_t(v >> 16));
}

static void writePcm(const std::filesystem::path& path, const std::vector<const Buffer*>& channels) {
  // The first channel sets the length, so the others must be at least as long.
  const size_t frames = channels[0]->size();
  const uint16_t count = uint16_t(channels.size());
  const uint32_t dataBytes = uint32_t(frames * count * 2);
  std::ofstream f(path, std::ios::binary);
  f.write("RIFF", 4);
  // Counts everything after this field: 4 bytes of "WAVE", 24 of format chunk and 8 of data
  // header, plus the samples.
  put32(f, 36 + dataBytes);
  f.write("WAVEfmt ", 8);
  put32(f, 16);
  put16(f, 1);  // PCM
  put16(f, count);
  put32(f, rate);
  put32(f, rate * count * 2);
  put16(f, uint16_t(count * 2));
  put16(f, 16);
  f.write("data", 4);
  put32(f, dataBytes);
  for (size_t i = 0; i < frames; ++i)
    for (const Buffer* c : channels) {
      // Without the clamp, loud mixes would wrap around in the 16-bit conversion.
      const float v = std::clamp((*c)[i], -1.0f, 1.0f);
      put16(f, uint16_t(int16_t(std::lround(v * 32767.0f))));
    }
  if (!f) throw std::runtime_error("cannot write " + path.string());
}

void writeWav(const std::filesystem::path& path, const Buffer& mono) { writePcm(path, {&mono}); }

void writeWav(const std::filesystem::path& path, const Stereo& stereo) {
  writePcm(path, {&stereo.left, &stereo.right});
}

}  // namespace synth
