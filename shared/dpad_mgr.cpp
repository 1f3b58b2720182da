/*
 * Makes the on-screen pad and turns a touch into an angle measured from its centre. The pad
 * overload of getAngle forwards the stored centre to the point overload, which bots can use
 * without a pad.
 */
#include "shared/dpad_mgr.h"

#include <algorithm>

#include "shared/geometry.h"
#include "shared/globals.h"

DpadMgr dpadMgr;

std::shared_ptr<directionPad> DpadMgr::create(double x, double y) {
    auto pad = std::make_shared<directionPad>();
    pad->image = platform::newImageRect(platform::stage(), "images/dpad.png", 2 * padRadius, 2 * padRadius);
    pad->image.setName("dpad");
    // Keeps the whole image on screen: x = 1000 becomes 1024 - 80 = 944.
    pad->centreX = std::clamp(x, padRadius, W - padRadius);
    pad->centreY = std::clamp(y, padRadius, H - padRadius);
    pad->image.setPosition(pad->centreX, pad->centreY);
    pad->image.setAlpha(0.4);
    pad->image.setVisible(false);
    return pad;
}

std::optional<double> DpadMgr::getAngle(const std::optional<Vector2D>& pad, const Vector2D& point) const {
    if (!pad) return std::nullopt;
    // A point exactly 10 px away still counts as inside, so it gives no angle.
    if (pointInCircle(point.x, point.y, pad->x, pad->y, deadZone)) return std::nullopt;
    return pointAngle(pad->x, pad->y, point.x, point.y);
}

std::optional<double> DpadMgr::getAngle(const directionPad* pad, const Vector2D& point) const {
    if (!pad) return std::nullopt;
    return getAngle(Vector2D(pad->x(), pad->y()), point);
}

void DpadMgr::destroy(const std::shared_ptr<directionPad>& pad) {
    if (pad) pad->image.removeSelf();
}
