#include "shared/geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "shared/globals.h"

double pointDistance(double x1, double y1, double x2, double y2) {
    return std::hypot(x2 - x1, y2 - y1);
}

bool pointInCircle(double px, double py, double cx, double cy, double r) {
    return pointDistance(cx, cy, px, py) <= r;
}

double pointAngle(double x1, double y1, double x2, double y2) {
    double a = std::atan2(y2 - y1, x2 - x1);
    // Above the first point (a < 0 on a y-down screen) counts up from 0; the rest counts down from
    // 360, so straight right (a = +-0) is 360 and never 0.
    double r = a < 0 ? -a : 2 * std::numbers::pi - a;
    return r * 180 / std::numbers::pi;
}

Vector2D forcesByAngle(double magnitude, double angle) {
    double a = angle * std::numbers::pi / 180;
    return {std::cos(-a) * magnitude, std::sin(-a) * magnitude};
}

Vector2D arenaSpot(double x, double y) {
    return {std::clamp(x, arenaMargin, screenW - arenaMargin), std::clamp(y, arenaMargin, screenH - arenaMargin)};
}
