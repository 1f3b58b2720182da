/*
 * Turns a pose into Cairo drawing calls and interpolates between two poses. drawFighter places
 * shoulders and hips from the hip joint and the lean, adds the pose's paw and foot offsets, and
 * has a two-bone solver find elbows and knees while the parts are painted from the far side to the
 * near side. The helpers that paint a part share nothing but the Cairo context: they expect an
 * empty current path and leave an empty one behind. blend works on numbers alone and needs no
 * context.
 */
#include "tools/fighter/rig.h"

#include <algorithm>
#include <cmath>

namespace fighterart {
namespace {

constexpr double pi = 3.14159265358979323846;
// Bone lengths in pixels, which also limit the poses: solve lets a leg span 1.5 to 60.5 and an arm
// 2.5 to 51.5. An offset outside that range is pulled in along its own direction; the bones never
// stretch.
constexpr double thigh = 31, shin = 30, upperArm = 27, foreArm = 25;
constexpr double torsoLength = 46;  // hip to shoulder line
// Measured from the hip like torsoLength, so the head's centre sits 31 above the shoulder line,
// about one head radius.
constexpr double neckToHead = 77;   // hip to head centre, along the torso

struct Rgb {
    double r, g, b;
};
constexpr Rgb outline{0.24, 0.12, 0.05};
constexpr Rgb fur{0.97, 0.62, 0.24};
// Used for the far arm, leg and ear, so that they stand apart from the near ones where they cross.
constexpr Rgb furShade{0.80, 0.47, 0.16};
constexpr Rgb cream{1.0, 0.93, 0.80};
constexpr Rgb stripe{0.78, 0.40, 0.10};
constexpr Rgb band{0.86, 0.10, 0.12};
constexpr Rgb pink{0.98, 0.62, 0.66};

double rad(double deg) { return deg * pi / 180.0; }
Vec add(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec sub(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
Vec mul(Vec a, double k) { return {a.x * k, a.y * k}; }
double len(Vec a) { return std::hypot(a.x, a.y); }
// With y down a positive angle turns clockwise on screen: {0, 1} turned by pi / 2 becomes {-1, 0},
// so down becomes forward.
Vec rot(Vec a, double r) { return {a.x * std::cos(r) - a.y * std::sin(r), a.x * std::sin(r) + a.y * std::cos(r)}; }
double lerp(double a, double b, double t) { return a + (b - a) * t; }
Vec lerp(Vec a, Vec b, double t) { return {lerp(a.x, b.x, t), lerp(a.y, b.y, t)}; }

void color(cairo_t* cr, Rgb c) { cairo_set_source_rgb(cr, c.r, c.g, c.b); }

// Fills the current path and outlines it; a width of 0 leaves the outline off.
void fillOutlined(cairo_t* cr, Rgb fill, double width) {
    color(cr, fill);
    if (width <= 0) {
        cairo_fill(cr);
        return;
    }
    // The path must survive the fill for the stroke to follow it. Half the line's width falls
    // inside the shape, so stroking first would lose that half under the fill.
    cairo_fill_preserve(cr);
    color(cr, outline);
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
}

// A point of the torso's own frame (origin at the hip, up is -y, forward -x) in frame coordinates.
Vec torsoPoint(const Pose& p, Vec local) { return add(p.hip, rot(local, -rad(p.lean))); }

// Two-bone chain from root towards target: returns the middle joint and moves target to the
// reachable end. side +1 bends the joint to the chain's left-hand turn (knees forward), -1 the other.
Vec solve(Vec root, Vec& target, double a, double b, double side) {
    Vec d = sub(target, root);
    // Half a pixel is kept from both limits, so the two bones never fold flat or lock straight and
    // dist is never 0 in the division below. A foot offset of {-60, 34} is about 69 long and is
    // cut to 60.5.
    double dist = std::clamp(len(d), std::abs(a - b) + 0.5, a + b - 0.5);
    // A target lying on the root has no direction; straight down stands in for it.
    Vec u = len(d) > 1e-9 ? mul(d, 1.0 / len(d)) : Vec{0, 1};
    // Written back through the reference, so callers draw the paw or foot where the limb ends and
    // not where the pose asked for it.
    target = add(root, mul(u, dist));
    // Law of cosines for the angle at the root between the first bone and the line to the target.
    // A leg at its full 60.5 gives about 0.992, so the thigh is only some 7 degrees off that line.
    double c = std::clamp((a * a + dist * dist - b * b) / (2 * a * dist), -1.0, 1.0);
    return add(root, mul(rot(u, side * std::acos(c)), a));
}

// A limb drawn as a thick line with an outline; the far side of the body is shaded.
void limb(cairo_t* cr, Vec a, Vec b, Vec c, double width, Rgb fill) {
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // The whole chain is stroked 5 wider in the outline colour and then again in the fill, which
    // leaves 2.5 pixels on each side. Finishing one bone before the next would draw an outline
    // across the joint.
    for (int pass = 0; pass < 2; ++pass) {
        cairo_move_to(cr, a.x, a.y);
        cairo_line_to(cr, b.x, b.y);
        cairo_line_to(cr, c.x, c.y);
        cairo_set_line_width(cr, pass == 0 ? width + 5 : width);
        color(cr, pass == 0 ? outline : fill);
        cairo_stroke(cr);
    }
}

void filledEllipse(cairo_t* cr, Vec c, double rx, double ry, double angle, Rgb fill, double line = 2.5) {
    cairo_save(cr);
    cairo_translate(cr, c.x, c.y);
    cairo_rotate(cr, angle);
    // The scale applies only while the arc is built. The restore brings back the old matrix but
    // keeps the path, so the outline gets an even thickness. Both radii must be non-zero, since a
    // zero scale puts the Cairo context into an error state.
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, 0, 2 * pi);
    cairo_restore(cr);
    fillOutlined(cr, fill, line);
}

void foot(cairo_t* cr, Vec knee, Vec ankle, Rgb fill) {
    Vec shinDir = sub(ankle, knee);
    shinDir = mul(shinDir, 1.0 / std::max(len(shinDir), 1e-9));
    Vec fwd = rot(shinDir, pi / 2);  // the toes point to the front of the leg
    Vec centre = add(add(ankle, mul(fwd, 7)), mul(shinDir, 1));
    filledEllipse(cr, centre, 13, 7, std::atan2(fwd.y, fwd.x), fill);
}

void paw(cairo_t* cr, Vec at, Rgb fill) { filledEllipse(cr, at, 9, 8.5, 0, fill); }

void leg(cairo_t* cr, Vec root, Vec ankle, Rgb fill) {
    // ankle is this function's own copy and solve may move it, so the foot stays attached to the
    // shin even when the pose asks for too long a leg.
    Vec knee = solve(root, ankle, thigh, shin, +1);
    limb(cr, root, knee, ankle, 15, fill);
    foot(cr, knee, ankle, fill);
}

Vec arm(cairo_t* cr, Vec shoulder, Vec pawAt, Rgb fill, bool drawPaw = true) {
    Vec elbow = solve(shoulder, pawAt, upperArm, foreArm, -1);
    limb(cr, shoulder, elbow, pawAt, 12, fill);
    if (drawPaw) paw(cr, pawAt, fill);
    return pawAt;
}

void tail(cairo_t* cr, const Pose& p) {
    Vec root = torsoPoint(p, {17, -6});
    // Angles count upwards from pointing backward, hence the negated sine in dir. In the default
    // pose the base is 35 - 8 = 27 degrees and the next two stretches point 52 and 77 degrees up.
    // p1 and p2 are Bezier control points: the tail bends towards them without touching them.
    double a = rad(p.tailBase) - rad(p.lean);
    auto dir = [](double r) { return Vec{std::cos(r), -std::sin(r)}; };
    Vec p1 = add(root, mul(dir(a), 26));
    Vec p2 = add(p1, mul(dir(a + rad(p.tailCurl)), 26));
    Vec p3 = add(p2, mul(dir(a + 2 * rad(p.tailCurl)), 20));
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int pass = 0; pass < 3; ++pass) {
        cairo_move_to(cr, root.x, root.y);
        cairo_curve_to(cr, p1.x, p1.y, p2.x, p2.y, p3.x, p3.y);
        cairo_set_line_width(cr, pass == 0 ? 16 : 11);
        color(cr, pass == 0 ? outline : pass == 1 ? fur : stripe);
        if (pass == 2) {  // a dark tip
            // Drops the curve just built; otherwise the stripe colour would cover the whole tail.
            // The curve ends along the line from p2 to p3, so a straight stroke over the last 11
            // of its 20 pixels runs on smoothly.
            cairo_new_path(cr);
            Vec tip = lerp(p2, p3, 0.45);
            cairo_move_to(cr, tip.x, tip.y);
            cairo_line_to(cr, p3.x, p3.y);
        }
        cairo_stroke(cr);
    }
}

void torso(cairo_t* cr, const Pose& p) {
    Vec hip = p.hip, top = torsoPoint(p, {0, -torsoLength});
    // limb wants three points, so the midpoint serves as a joint that does not bend. With its
    // outline the trunk is 51 wide, which the 52 wide belt just spans.
    limb(cr, hip, lerp(hip, top, 0.5), top, 46, fur);
    cairo_save(cr);
    cairo_translate(cr, p.hip.x, p.hip.y);
    cairo_rotate(cr, -rad(p.lean));
    filledEllipse(cr, {-10, -24}, 13, 22, 0, cream, 0);  // belly
    // Belt with its knot at the front.
    cairo_rectangle(cr, -26, -8, 52, 8);
    cairo_set_source_rgb(cr, 0.12, 0.12, 0.14);
    cairo_fill(cr);
    cairo_move_to(cr, -20, -2);
    cairo_line_to(cr, -27, 10);
    cairo_move_to(cr, -20, -2);
    cairo_line_to(cr, -15, 11);
    cairo_set_line_width(cr, 4);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void eye(cairo_t* cr, Vec c, double rx, double ry, Face face) {
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    if (face == Face::knockedOut) {
        color(cr, outline);
        cairo_set_line_width(cr, 2.5);
        cairo_move_to(cr, c.x - rx, c.y - ry * 0.7);
        cairo_line_to(cr, c.x + rx, c.y + ry * 0.7);
        cairo_move_to(cr, c.x - rx, c.y + ry * 0.7);
        cairo_line_to(cr, c.x + rx, c.y - ry * 0.7);
        cairo_stroke(cr);
        return;
    }
    if (face == Face::hurt) {  // squeezed shut
        color(cr, outline);
        cairo_set_line_width(cr, 2.5);
        cairo_move_to(cr, c.x + rx, c.y - ry * 0.6);
        cairo_line_to(cr, c.x - rx, c.y);
        cairo_line_to(cr, c.x + rx, c.y + ry * 0.6);
        cairo_stroke(cr);
        return;
    }
    filledEllipse(cr, c, rx, ry, 0, {1, 1, 1}, 1.8);
    // Iris and pupil are shifted towards -x so that the open eye looks forward; the highlight
    // comes last to stay on top.
    filledEllipse(cr, {c.x - rx * 0.35, c.y + 1}, rx * 0.55, ry * 0.6, 0, {0.12, 0.35, 0.12}, 0);
    filledEllipse(cr, {c.x - rx * 0.4, c.y + 1}, rx * 0.28, ry * 0.45, 0, {0.05, 0.05, 0.05}, 0);
    filledEllipse(cr, {c.x - rx * 0.15, c.y - ry * 0.35}, 1.4, 1.4, 0, {1, 1, 1}, 0);
}

void ear(cairo_t* cr, Vec a, Vec tip, Vec b, Rgb fill) {
    cairo_move_to(cr, a.x, a.y);
    cairo_line_to(cr, tip.x, tip.y);
    cairo_line_to(cr, b.x, b.y);
    cairo_close_path(cr);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    fillOutlined(cr, fill, 3);
    Vec m = lerp(a, b, 0.5);
    cairo_move_to(cr, lerp(a, m, 0.45).x, lerp(a, m, 0.45).y);
    cairo_line_to(cr, lerp(m, tip, 0.7).x, lerp(m, tip, 0.7).y);
    cairo_line_to(cr, lerp(b, m, 0.45).x, lerp(b, m, 0.45).y);
    cairo_close_path(cr);
    color(cr, pink);
    cairo_fill(cr);
}

void head(cairo_t* cr, const Pose& p) {
    Vec c = torsoPoint(p, {-4, -neckToHead});
    cairo_save(cr);
    cairo_translate(cr, c.x, c.y);
    // The tilt adds to the lean, so the head follows the torso: lean 8 and tilt -4 turn it 4
    // degrees forward. Everything below is in the head's own frame, with the nose towards -x.
    cairo_rotate(cr, -rad(p.lean + p.headTilt));
    // Headband tails flutter behind the head.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int pass = 0; pass < 2; ++pass) {
        cairo_move_to(cr, 24, -12);
        cairo_curve_to(cr, 38, -14, 42, -2, 54, -6);
        cairo_move_to(cr, 24, -12);
        cairo_curve_to(cr, 36, -6, 38, 6, 48, 6);
        cairo_set_line_width(cr, pass == 0 ? 9 : 5);
        color(cr, pass == 0 ? outline : band);
        cairo_stroke(cr);
    }
    // The far ear goes before the head, which hides its base; the near ear comes after the
    // headband and covers part of it.
    ear(cr, {4, -28}, {19, -48}, {24, -14}, furShade);
    // Head and cheek tufts as one outlined shape.
    for (int pass = 0; pass < 2; ++pass) {
        cairo_new_path(cr);
        cairo_save(cr);
        cairo_scale(cr, 1.08, 1.0);
        cairo_arc(cr, 0, 0, 30, 0, 2 * pi);
        cairo_restore(cr);
        // Without a new sub-path Cairo would join the cheek to the head with a straight line. The
        // three shapes are wound the same way, so their overlaps stay filled under the default
        // winding rule.
        cairo_new_sub_path(cr);
        cairo_arc(cr, -20, 9, 14, 0, 2 * pi);
        cairo_move_to(cr, 18, 12);
        cairo_line_to(cr, 38, 18);
        cairo_line_to(cr, 26, 24);
        cairo_close_path(cr);
        // The outline pass strokes all three shapes, including the lines where they overlap. The
        // fur pass then covers the inner parts and leaves 3 pixels around the joint silhouette.
        if (pass == 0) {
            color(cr, outline);
            cairo_set_line_width(cr, 6);
            cairo_stroke_preserve(cr);
            cairo_fill(cr);
        } else {
            color(cr, fur);
            cairo_fill(cr);
        }
    }
    filledEllipse(cr, {-21, 10}, 13, 11, 0, cream, 0);  // muzzle
    // Forehead stripes.
    color(cr, stripe);
    cairo_set_line_width(cr, 3.5);
    for (double x : {-6.0, 2.0, 10.0}) {
        cairo_move_to(cr, x, -29);
        cairo_line_to(cr, x + 1, -21);
    }
    cairo_stroke(cr);
    // Headband across the brow.
    cairo_move_to(cr, -28, -16);
    cairo_curve_to(cr, -10, -10, 10, -10, 31, -15);
    cairo_set_line_width(cr, 8);
    color(cr, band);
    cairo_stroke(cr);
    ear(cr, {-26, -16}, {-22, -47}, {-4, -28}, fur);
    eye(cr, {-31, -1}, 3.6, 7, p.face);
    eye(cr, {-14, -1}, 7, 8.5, p.face);
    // Brows: drawn down towards the nose when fierce.
    if (p.face == Face::fierce || p.face == Face::shout) {
        color(cr, outline);
        cairo_set_line_width(cr, 3.5);
        cairo_move_to(cr, -24, -7);
        cairo_line_to(cr, -6, -12);
        cairo_stroke(cr);
    }
    // Nose.
    cairo_move_to(cr, -37, 4);
    cairo_line_to(cr, -31, 3);
    cairo_line_to(cr, -34, 8);
    cairo_close_path(cr);
    fillOutlined(cr, pink, 1.5);
    // Mouth.
    color(cr, outline);
    cairo_set_line_width(cr, 2.2);
    if (p.face == Face::shout) {
        filledEllipse(cr, {-26, 16}, 6, 5, 0, {0.45, 0.05, 0.08}, 2);
    } else if (p.face == Face::hurt || p.face == Face::knockedOut) {
        cairo_move_to(cr, -33, 16);
        cairo_curve_to(cr, -29, 12, -25, 20, -19, 15);
        cairo_stroke(cr);
    } else {
        cairo_move_to(cr, -34, 12);
        cairo_line_to(cr, -24, 15);
        cairo_stroke(cr);
    }
    // Whiskers.
    cairo_set_line_width(cr, 1.2);
    // The pairs spread from 6 pixels apart at the muzzle to 12 at the tips. The colour is still
    // the outline's, because each mouth above ends with a stroke in it.
    for (double dy : {-3.0, 3.0}) {
        cairo_move_to(cr, -28, 10 + dy);
        cairo_line_to(cr, -48, 8 + dy * 2);
    }
    cairo_stroke(cr);
    cairo_restore(cr);
}

void weapon(cairo_t* cr, Weapon w, Vec at, const Pose& p) {
    if (w == Weapon::none || !p.holding) return;
    cairo_save(cr);
    cairo_translate(cr, at.x, at.y);
    // The bomb is drawn before the rotation below, so grip does not turn it. This branch returns
    // early and needs its own restore to match the save.
    if (w == Weapon::bomb) {
        filledEllipse(cr, {-2, -12}, 14, 14, 0, {0.13, 0.13, 0.16}, 2.5);
        filledEllipse(cr, {-7, -17}, 4, 3, -0.6, {0.55, 0.55, 0.62}, 0);
        cairo_move_to(cr, 6, -23);
        cairo_curve_to(cr, 10, -30, 16, -28, 16, -34);
        cairo_set_line_width(cr, 3);
        cairo_set_source_rgb(cr, 0.55, 0.40, 0.20);
        cairo_stroke(cr);
        filledEllipse(cr, {16, -35}, 5, 5, 0, {1.0, 0.85, 0.2}, 0);
        filledEllipse(cr, {16, -35}, 2.5, 2.5, 0, {1.0, 1.0, 0.9}, 0);
        cairo_restore(cr);
        return;
    }
    // Along -x is the way the weapon points; the paw holds it at the origin.
    cairo_rotate(cr, rad(p.grip));
    auto box = [&](double x, double y, double wdt, double h, Rgb fill) {
        cairo_rectangle(cr, x, y, wdt, h);
        fillOutlined(cr, fill, 2);
    };
    constexpr Rgb metal{0.30, 0.32, 0.36}, dark{0.16, 0.17, 0.20}, wood{0.55, 0.33, 0.15};
    double muzzle = 0;
    if (w == Weapon::gun) {
        box(-4, -6, 26, 11, wood);      // stock
        box(-34, -8, 34, 11, metal);    // body
        box(-58, -5, 25, 5, dark);      // barrel
        box(-22, 3, 8, 14, dark);       // magazine
        box(-44, -12, 12, 4, dark);     // sight
        muzzle = -60;
    } else if (w == Weapon::pistol) {
        box(-2, -2, 8, 14, dark);       // grip
        box(-26, -9, 32, 9, metal);     // slide
        box(-31, -7, 6, 5, dark);       // barrel end
        muzzle = -33;
    } else if (w == Weapon::stick) {
        box(-72, -4, 88, 8, wood);
        box(-6, -5, 14, 10, {0.85, 0.85, 0.80});  // tape at the grip
    }
    // muzzle stays 0 for the stick, which therefore never flashes. The test on flash also keeps a
    // scale of 0 away from Cairo.
    if (p.flash > 0 && muzzle < 0) {
        cairo_save(cr);
        cairo_translate(cr, muzzle, -3);
        cairo_scale(cr, p.flash, p.flash);
        // Twelve points alternate between radius 15 and 6 to form a star with six tips, stretched
        // lengthwise by 1.4. The path is empty here, so the first line_to only sets the starting
        // point.
        for (int i = 0; i < 12; ++i) {
            double r = i % 2 ? 6 : 15, a = i * pi / 6;
            cairo_line_to(cr, -10 + std::cos(a) * r * 1.4, std::sin(a) * r);
        }
        cairo_close_path(cr);
        cairo_set_source_rgb(cr, 1.0, 0.78, 0.15);
        cairo_fill_preserve(cr);
        cairo_set_source_rgb(cr, 0.95, 0.35, 0.05);
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
        cairo_restore(cr);
    }
    cairo_restore(cr);
}

}  // namespace

Pose blend(const Pose& a, const Pose& b, double t) {
    // Copies the nearer pose whole, and b at exactly 0.5, which settles face and holding. The
    // numeric fields are then overwritten one by one; a new field in Pose jumps at the midpoint
    // unless it gets its own line here.
    Pose r = t < 0.5 ? a : b;
    r.hip = lerp(a.hip, b.hip, t);
    r.lean = lerp(a.lean, b.lean, t);
    r.headTilt = lerp(a.headTilt, b.headTilt, t);
    r.pawF = lerp(a.pawF, b.pawF, t);
    r.pawB = lerp(a.pawB, b.pawB, t);
    r.footF = lerp(a.footF, b.footF, t);
    r.footB = lerp(a.footB, b.footB, t);
    r.tailBase = lerp(a.tailBase, b.tailBase, t);
    r.tailCurl = lerp(a.tailCurl, b.tailCurl, t);
    r.grip = lerp(a.grip, b.grip, t);
    r.flash = lerp(a.flash, b.flash, t);
    return r;
}

void drawFighter(cairo_t* cr, const Pose& p, Weapon w) {
    cairo_save(cr);
    // Joints are fixed to the torso and turn with the lean, but paw and foot offsets are added in
    // the frame's axes. Leaning therefore carries a paw along with its shoulder without changing
    // the direction of its offset.
    Vec shoulderF = torsoPoint(p, {-5, -torsoLength + 4});
    Vec shoulderB = torsoPoint(p, {6, -torsoLength + 2});
    Vec hipF = torsoPoint(p, {-5, 0}), hipB = torsoPoint(p, {6, -2});
    // Far side first, then the body, then the near side.
    arm(cr, shoulderB, add(shoulderB, p.pawB), furShade);
    leg(cr, hipB, add(hipB, p.footB), furShade);
    tail(cr, p);
    torso(cr, p);
    leg(cr, hipF, add(hipF, p.footF), fur);
    head(cr, p);
    // The near arm: the weapon is drawn first so that the paw closes over its grip.
    Vec pawAt = add(shoulderF, p.pawF);
    solve(shoulderF, pawAt, upperArm, foreArm, -1);  // where the paw really reaches
    weapon(cr, w, pawAt, p);
    // Starts again from the unsolved offset and gets the same result as the solve above, so paw
    // and weapon meet. With an offset of {-22, 64}, about 68 long, a weapon at the raw target
    // would hang some 16 pixels away from the paw.
    arm(cr, shoulderF, add(shoulderF, p.pawF), fur);
    cairo_restore(cr);
}

}  // namespace fighterart
