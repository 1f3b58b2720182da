#pragma once
// The bomb's blast: a cartoon fireball that bursts, fills its frame and turns to smoke.
#include <cairo.h>

namespace fighterart {

inline constexpr int explosionFrames = 10;
inline constexpr int explosionFrameSize = 240;
/// Radius of the fireball at its fullest, in frame pixels: drawn at scale 1.6 it covers the
/// blast's sensor circle of radius 170 (170 / 1.6 = 106.25).
inline constexpr double explosionFullRadius = 112;

/// Draws frame i (from 0) of the blast centred on the current origin of cr.
void drawExplosion(cairo_t* cr, int i);

}  // namespace fighterart
