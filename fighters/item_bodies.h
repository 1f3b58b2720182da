#pragma once
// The one-circle bodies of bombs, blasts and tornadoes: density 1, friction 0.3, bounce 0 unless
// changed, no filter.
#include "platform/physics.h"

inline platform::BodyDef circleBody(double radius, bool sensor, double gravityScale) {
    platform::FixtureDef fix;
    fix.radius = radius;
    fix.density = 1;
    fix.friction = 0.3;
    fix.bounce = 0;
    fix.isSensor = sensor;
    platform::BodyDef def;
    def.fixtures = {fix};
    def.gravityScale = gravityScale;
    return def;
}
