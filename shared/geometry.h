#pragma once
// The game's one angle convention: degrees above 0 up to 360, counter-clockwise as seen on screen,
// 90 up the screen, 360 to the right (y grows downward).
#include "shared/vector2d.h"

/// Straight-line distance between two points.
double pointDistance(double x1, double y1, double x2, double y2);
/// True when (px, py) lies within r of (cx, cy); a point on the circle is inside.
bool pointInCircle(double px, double py, double cx, double cy, double r);
/// Direction from the first point to the second, in (0, 360]; two equal points give 360.
double pointAngle(double x1, double y1, double x2, double y2);
/// The velocity of the given magnitude along angle (90 gives (0, -magnitude)).
Vector2D forcesByAngle(double magnitude, double angle);
/// The point nearest to (x, y) where a fighter can stand, and so reach what lies there: x from 80
/// to screenW - 80, y from 80 to screenH - 80, the bounds that keep the fighters on the arena.
Vector2D arenaSpot(double x, double y);
