#pragma once
// The cat fighter's skeletal rig: a pose of a few joints, interpolated between keyframes and drawn
// with Cairo. Coordinates are pixels relative to the sprite's centre, y down; the art faces left,
// so "forward" is -x.
#include <cairo.h>

namespace fighterart {

enum class Weapon { none, gun, pistol, stick, bomb };
enum class Face { fierce, shout, hurt, knockedOut };

struct Vec {
    double x = 0, y = 0;
};

/// Where the soles rest when the fighter stands: the bottom of the frame, so that a shadow
/// centred at the sprite's y + height / 2 lies under the feet.
inline constexpr double groundY = 97;

struct Pose {
    Vec hip{6, 38};           ///< hip joint
    double lean = 8;          ///< torso angle in degrees; positive leans forward (top to the left)
    double headTilt = -4;     ///< head angle relative to the torso, degrees; positive nods forward
    Vec pawF{-44, -12};       ///< front (near) paw, relative to its shoulder
    Vec pawB{-36, -4};        ///< back (far) paw, relative to its shoulder
    Vec footF{-16, 54};       ///< front ankle, relative to the hip
    Vec footB{16, 54};        ///< back ankle, relative to the hip
    double tailBase = 35;     ///< tail's angle at the root, degrees above the horizontal
    double tailCurl = 25;     ///< extra bend per tail segment, degrees
    double grip = 0;          ///< weapon angle in degrees: 0 points forward, 90 up
    double flash = 0;         ///< muzzle flash of a firing gun or pistol, 0 to 1
    Face face = Face::fierce; ///< discrete: taken from the nearer keyframe
    bool holding = true;      ///< false once a thrown bomb has left the paw
};

/// Blends two poses; t from 0 (a) to 1 (b).
Pose blend(const Pose& a, const Pose& b, double t);

/// Draws the fighter, with weapon w in its front paw, at the current origin of cr.
void drawFighter(cairo_t* cr, const Pose& p, Weapon w);

}  // namespace fighterart
