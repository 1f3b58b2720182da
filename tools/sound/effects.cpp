// The game's sound effects, each synthesized from oscillators, noise and filters.
#include "effects.h"

#include <cmath>

namespace synth {

namespace {

// A body blow: a falling low thump, a slap of filtered noise and, for the hooks, a whoosh before
// the contact. Heavier blows are lower, longer and louder in the bass.
struct Blow {
  double whoosh;      // seconds of swing before the contact (0: none)
  double whooshFrom;  // swing filter sweep, Hz
  double whooshTo;
  double thumpFrom;  // thump pitch sweep, Hz
  double thumpTo;
  double thumpLength;
  double slap;  // slap brightness, Hz
  double ring;  // a short ringing tone after the contact, Hz (0: none)
  uint32_t seed;
};

Buffer blow(const Blow& b) {
  Noise noise(b.seed);
  Filter swing(Filter::Mode::bandpass), slap(Filter::Mode::bandpass), body(Filter::Mode::lowpass);
  Osc thump(Wave::sine), ring(Wave::triangle);
  const double length = b.whoosh + b.thumpLength + 0.15;
  Buffer out = render(length, [&](double t) {
    double v = 0;
    const float n = noise.next();
    if (b.whoosh > 0 && t < b.whoosh + 0.02) {
      const double x = t / b.whoosh;
      v += swing.next(n, sweep(t, b.whoosh, b.whooshFrom, b.whooshTo), 1.5) * 0.9 * std::sin(M_PI * std::min(x, 1.0));
    }
    const double u = t - b.whoosh;  // time since the contact
    if (u >= 0) {
      v += thump.next(sweep(u, b.thumpLength * 0.6, b.thumpFrom, b.thumpTo)) * expDecay(u, b.thumpLength * 0.35);
      v += slap.next(n, b.slap, 0.9) * 2.2 * expDecay(u, 0.025);
      v += body.next(n, 600) * 1.2 * expDecay(u, 0.06);
      if (b.ring > 0) v += ring.next(b.ring) * 0.18 * expDecay(u, 0.12);
    }
    return float(std::tanh(v * 1.4));
  });
  normalize(out, 0.92f);
  return out;
}

Buffer punch() { return blow({0, 0, 0, 160, 55, 0.22, 1800, 0, 1}); }
Buffer rightHook() { return blow({0.16, 600, 2600, 130, 45, 0.3, 1400, 0, 2}); }
Buffer leftHook() { return blow({0.14, 2400, 700, 150, 50, 0.28, 2000, 0, 3}); }
Buffer comicPunch() { return blow({0.12, 500, 3000, 110, 38, 0.45, 1200, 520, 4}); }
Buffer upperCut() { return blow({0.22, 300, 3500, 95, 30, 0.6, 1000, 0, 5}); }

// A falling whistle that lasts the bomb's flight.
Buffer bombDrop() {
  Osc tone(Wave::sine), overtone(Wave::sine);
  Noise noise(6);
  Filter air(Filter::Mode::bandpass);
  Buffer out = render(2.2, [&](double t) {
    const double f = sweep(t, 2.2, 2100, 420) * (1.0 + 0.006 * std::sin(twoPi * 7 * t));
    const double level = std::min(1.0, t / 0.15) * (0.6 + 0.4 * t / 2.2);
    return float(level * (0.7 * tone.next(f) + 0.12 * overtone.next(2 * f) + 0.25 * air.next(noise.next(), f, 4)));
  });
  fadeOut(out, 0.05);
  normalize(out, 0.8f);
  return out;
}

Buffer bombExplosion() {
  Noise noise(7);
  Filter rumble(Filter::Mode::lowpass), blast(Filter::Mode::lowpass);
  Osc boom(Wave::sine);
  Noise crackle(8);
  Buffer out = render(1.8, [&](double t) {
    const float n = noise.next();
    double v = 1.6 * boom.next(sweep(t, 0.5, 90, 28)) * expDecay(t, 0.35);
    v += blast.next(n, sweep(t, 1.2, 6000, 200), 0.8) * 1.5 * expDecay(t, 0.3);
    v += rumble.next(n, 120, 1.0) * 2.5 * expDecay(t, 0.7);
    if (crackle.next() > 0.985) v += crackle.next() * expDecay(t, 0.5);
    return float(std::tanh(v * 1.5));
  });
  fadeOut(out, 0.2);
  normalize(out, 0.95f);
  return out;
}

Buffer pistolFire() {
  Noise noise(9);
  Filter crack(Filter::Mode::highpass), tail(Filter::Mode::bandpass);
  Osc pop(Wave::sine);
  Buffer out = render(0.35, [&](double t) {
    const float n = noise.next();
    double v = crack.next(n, 1500, 0.7) * 2.0 * expDecay(t, 0.012);
    v += pop.next(sweep(t, 0.05, 400, 80)) * expDecay(t, 0.03);
    v += tail.next(n, 700, 1.2) * 0.8 * expDecay(t, 0.09);
    return float(std::tanh(v * 2.0));
  });
  normalize(out, 0.92f);
  return out;
}

// A dry wooden crack: a noise spike and a few short wooden modes.
Buffer stickHit() {
  Noise noise(10);
  Filter snap(Filter::Mode::bandpass);
  Osc m1(Wave::sine), m2(Wave::sine), m3(Wave::sine);
  Buffer out = render(0.3, [&](double t) {
    double v = snap.next(noise.next(), 2600, 1.2) * 2.5 * expDecay(t, 0.008);
    v += (0.8 * m1.next(780) + 0.5 * m2.next(1230) + 0.3 * m3.next(2110)) * expDecay(t, 0.035);
    return float(std::tanh(v * 1.5));
  });
  normalize(out, 0.92f);
  return out;
}

// The ring bell: inharmonic partials, struck twice.
Buffer bell() {
  const double partials[][3] = {{1.0, 1.0, 1.4}, {2.32, 0.6, 0.9}, {4.25, 0.35, 0.5}, {5.4, 0.25, 0.35}, {6.8, 0.15, 0.25}};
  auto strike = [&](double t) {
    double v = 0;
    for (const auto& p : partials) v += p[1] * std::sin(twoPi * 620 * p[0] * t) * expDecay(t, p[2]);
    return v * std::min(1.0, t / 0.002);
  };
  Buffer out = render(2.4, [&](double t) { return float(strike(t) + (t > 0.35 ? strike(t - 0.35) : 0)); });
  fadeOut(out, 0.3);
  normalize(out, 0.85f);
  return out;
}

// Wind that swirls: noise through a resonant band whose centre wanders.
Buffer tornado() {
  Noise noise(11);
  Filter a(Filter::Mode::bandpass), b(Filter::Mode::bandpass), low(Filter::Mode::lowpass);
  Buffer out = render(2.6, [&](double t) {
    const float n = noise.next();
    const double level = std::sin(M_PI * std::min(1.0, t / 2.6)) * (0.8 + 0.2 * std::sin(twoPi * 3 * t));
    double v = a.next(n, 500 + 350 * std::sin(twoPi * 0.9 * t), 5) * 1.2;
    v += b.next(n, 1300 + 700 * std::sin(twoPi * 1.7 * t + 1), 7) * 0.6;
    v += low.next(n, 160, 1) * 0.9;
    return float(level * v);
  });
  normalize(out, 0.85f);
  return out;
}

// An electric zap: a buzzing saw, crackle and a falling sweep.
Buffer light() {
  Noise noise(12);
  Osc buzz(Wave::saw), sweepTone(Wave::square, 0.3);
  Filter crackle(Filter::Mode::highpass), tone(Filter::Mode::lowpass);
  Buffer out = render(1.2, [&](double t) {
    const float n = noise.next();
    double v = tone.next(buzz.next(110 + 30 * std::sin(twoPi * 23 * t)), 2500, 2) * 0.6 * expDecay(t, 0.5);
    v += sweepTone.next(sweep(t, 0.6, 3000, 150)) * 0.25 * expDecay(t, 0.25);
    const double spark = (std::sin(twoPi * 13 * t) > 0.3) ? 1.0 : 0.3;
    v += crackle.next(n, 3000, 0.7) * 0.9 * spark * expDecay(t, 0.4);
    return float(std::tanh(v * 1.8));
  });
  fadeOut(out, 0.1);
  normalize(out, 0.88f);
  return out;
}

Buffer blip(double from, double to, double length) {
  Osc tone(Wave::triangle);
  return render(length, [&](double t) {
    return float(tone.next(sweep(t, length, from, to)) * std::min(1.0, t / 0.002) * expDecay(t, length * 0.35));
  });
}

Buffer click() {
  Noise noise(13);
  Filter tick(Filter::Mode::highpass);
  Buffer out = blip(2000, 1700, 0.05);
  for (size_t i = 0; i < samples(0.004); ++i) out[i] += tick.next(noise.next(), 3000) * 0.8f;
  normalize(out, 0.8f);
  return out;
}

Buffer back() {
  Buffer out = blip(900, 850, 0.07);
  mixInto(out, blip(640, 600, 0.09), samples(0.075));
  normalize(out, 0.8f);
  return out;
}

// A rising major arpeggio ending on a held chord.
Buffer success() {
  const double notes[] = {523.25, 659.25, 783.99, 1046.5};
  Buffer out;
  for (int i = 0; i < 4; ++i) {
    const double length = i == 3 ? 0.9 : 0.16;
    Osc sq(Wave::square, 0.25), tri(Wave::triangle);
    Buffer note = render(length + 0.1, [&](double t) {
      return float((0.35 * sq.next(notes[i]) + 0.6 * tri.next(notes[i])) *
                   adsr(t, 0.005, 0.08, 0.6, length, 0.1));
    });
    mixInto(out, note, samples(i * 0.12));
  }
  for (double f : {659.25, 783.99}) {  // the chord under the last note
    Osc tri(Wave::triangle);
    mixInto(out, render(1.0, [&](double t) { return float(0.35 * tri.next(f) * adsr(t, 0.01, 0.1, 0.6, 0.8, 0.2)); }),
            samples(0.36));
  }
  normalize(out, 0.85f);
  return out;
}

}  // namespace

const std::vector<Effect>& effects() {
  static const std::vector<Effect> list = {
      {"bombDrop", bombDrop},       {"bombExplosion", bombExplosion}, {"pistolFire", pistolFire},
      {"stickHit", stickHit},       {"punch", punch},                 {"Right Hook", rightHook},
      {"Left Hook", leftHook},      {"Batman Punch", comicPunch},     {"Upper Cut", upperCut},
      {"bell", bell},               {"tornado", tornado},             {"light", light},
      {"click", click},             {"back", back},                   {"success", success},
  };
  return list;
}

const std::vector<Shout>& shouts() {
  // Pitch shift in cents: each shout has its own voice height.
  static const std::vector<Shout> list = {
      {"hi yah", "hi yah!", -200}, {"ho", "ho!", -300}, {"ha", "hah!", -150}, {"heya ho", "heya, ho!", -250}};
  return list;
}

}  // namespace synth
