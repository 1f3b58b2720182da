#pragma once
// The direction-pad manager: the on-screen pad of a match and the angle of a touch on it. The same
// angle function steers bots and tornadoes toward a point.
#include <memory>
#include <optional>

#include "platform/display.h"
#include "platform/input.h"
#include "shared/vector2d.h"

/// The live pad: an image 160 x 160 on the top level, alpha 0.4, hidden when made.
struct directionPad {
    platform::DisplayObject image;
    std::optional<platform::TouchId> touchId;
    /// The centre, kept here as well so the pad steers even when its picture is missing.
    double centreX = 0, centreY = 0;
    double x() const { return centreX; }
    double y() const { return centreY; }
};

struct DpadMgr {
    /// Radius of the pad and of its dead zone.
    static constexpr double padRadius = 80;
    static constexpr double deadZone = 10;

    /// A pad centred at (x, y), moved so that it lies wholly on the screen.
    std::shared_ptr<directionPad> create(double x, double y);
    /// Absent when there is no pad or the point lies within 10 px of it; else the angle toward it.
    std::optional<double> getAngle(const std::optional<Vector2D>& pad, const Vector2D& point) const;
    std::optional<double> getAngle(const directionPad* pad, const Vector2D& point) const;
    /// Removes the pad from the display; null is ignored.
    void destroy(const std::shared_ptr<directionPad>& pad);
    void destroyMgr() {}
};

extern DpadMgr dpadMgr;
