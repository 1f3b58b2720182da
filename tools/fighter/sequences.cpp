/*
 * Describes the fighter's animations as short lists of key poses and works out the pose of each
 * frame from them. The key functions start from a guard, jump, flight or lying pose and change
 * only what differs; build ties their lists to names and frame ranges on two sheets. sequences()
 * builds that table once, poseAt blends the two keys around a frame, and sheetFrames turns the
 * table round to tell which sequence and index draw each frame of a sheet. Key times are frame
 * indices from 0, so a key list and the frame count in its table row must be changed together.
 */
#include "tools/fighter/sequences.h"

#include <algorithm>
#include <cmath>

namespace fighterart {
namespace {

using W = Weapon;

Vec offset(Vec v, double dx, double dy) { return {v.x + dx, v.y + dy}; }

// The arms of a fighter that holds a weapon; the rest of the pose is kept.
Pose hold(Pose p, W w) {
    // Sets paws and, except for the bomb, the grip, so it must come after code that places the
    // paws for bare hands. Weapon none leaves the pose as it is.
    switch (w) {
    case W::gun: p.pawF = {-14, 24}; p.pawB = {-44, 26}; p.grip = 0; break;
    case W::pistol: p.pawF = {-47, -2}; p.pawB = {-40, 4}; p.grip = 3; break;
    case W::stick: p.pawF = {-30, 10}; p.pawB = {-38, -8}; p.grip = 60; break;
    case W::bomb: p.pawF = {-32, 22}; p.pawB = {-38, -6}; break;
    case W::none: break;
    }
    return p;
}

Pose guard(W w) { return hold(Pose{}, w); }

// The same change of the body applied to both paws (breathing, bobbing).
Pose bob(Pose p, double dy) {
    // Feet are relative to the hip, so they are moved back by what the hip gains: with dy 2.5 the
    // hip goes from 38 to 40.5 and the feet from 54 to 51.5, and the soles stay put. The paws
    // already ride on the torso and get 0.6 of dy on top, 4 pixels in all.
    p.hip.y += dy;
    p.pawF.y += dy * 0.6;
    p.pawB.y += dy * 0.6;
    p.footF.y -= dy;
    p.footB.y -= dy;
    return p;
}

std::vector<Key> standKeys(W w) {
    Pose a = guard(w), b = bob(guard(w), 2.5);
    b.lean += 2;
    b.tailBase += 8;
    b.headTilt += 2;
    // Two keys are enough for a loop of 4 frames: frame 1 lies halfway to b, and frame 3 halfway
    // back, through the wrap in poseAt.
    return {{0, a}, {2, b}};
}

std::vector<Key> walkKeys(W w, int n) {
    Pose k[4];
    for (Pose& p : k) p = guard(w);
    // Keys 0 and 2 are the wide steps, 1 and 3 the passing positions with one foot lifted and the
    // hip 3 pixels higher. The second half repeats the first with the feet exchanged, so a change
    // to one half belongs in the other too.
    k[0].footF = {-30, 52}, k[0].footB = {26, 52};
    k[1].footF = {2, 56}, k[1].footB = {-4, 38}, k[1].hip.y = 35;
    k[2].footF = {26, 52}, k[2].footB = {-30, 52};
    k[3].footF = {-4, 38}, k[3].footB = {2, 56}, k[3].hip.y = 35;
    for (int i = 0; i < 4; ++i) {
        // Bare paws swing against the legs: with the near foot forward in key 0 the near paw moves
        // 5 pixels back and the far one 5 forward. With a weapon only the near paw bobs a little,
        // so the hold keeps its shape.
        double swing = (i == 0 ? 1 : i == 2 ? -1 : 0);
        k[i].lean = 12;
        k[i].tailBase = i % 2 ? 42 : 28;
        if (w == W::none) {
            k[i].pawF = offset(k[i].pawF, 5 * swing, 2 * std::abs(swing));
            k[i].pawB = offset(k[i].pawB, -5 * swing, 0);
        } else {
            k[i].pawF.y += i % 2 ? -2 : 1;
        }
    }
    // n must be the sequence's frame count, because the last quarter is the way back from key 3 to
    // key 0. With 10 frames the keys fall on 0, 2.5, 5 and 7.5, and frames between them are
    // blends.
    double q = n / 4.0;
    return {{0, k[0]}, {q, k[1]}, {2 * q, k[2]}, {3 * q, k[3]}};
}

Pose jumpPose(W w) {
    Pose p;
    // The sprite itself rises; in its frame the body stays where it stands, feet tucked up.
    p.hip = {4, 38};
    p.lean = 2;
    p.footF = {-26, 28};
    p.footB = {14, 40};
    p.pawF = {-48, -16};
    p.pawB = {-30, 6};
    p.tailBase = 60;
    p.tailCurl = 10;
    p.face = Face::shout;
    // Comes last so that a weapon's arm positions replace the bare ones set above.
    return hold(p, w);
}

std::vector<Key> pickKeys(W w) {
    Pose up = guard(w), down = guard(w);
    // The hip drops by 22 and the feet offsets shrink by 22, from 54 to 32, so the feet stay on
    // the ground. Other crouching poses keep the same sum of about 92 for hip and foot.
    down.hip = {2, 60};
    down.lean = 48;
    down.headTilt = 8;
    down.footF = {-24, 32};
    down.footB = {22, 32};
    down.tailBase = 50;
    // The near paw goes down to the item (with the weapon it holds) and lifts it.
    down.pawF = {-22, 64};
    Pose grab = down;
    grab.pawF = {-16, 52};
    Pose lift = guard(w);
    lift.pawF = {-24, -44};
    lift.grip = w == W::stick ? 40 : 20;
    lift.face = Face::shout;
    // The lift at 9.5 is never drawn in full: frame 9 is about 90 percent of the way to it and
    // frame 10 about 26 percent of the way back to the guard.
    return {{0, up}, {4, down}, {7, grab}, {9.5, lift}, {11, up}};
}

// A flying kick forward and down: the foot is furthest out on frame 3.
std::vector<Key> flyingKickKeys(W w) {
    Pose tuck = jumpPose(w), kick = jumpPose(w);
    kick.hip = {-6, 32};
    kick.lean = -32;
    kick.headTilt = 10;
    // Longer than the leg can reach, so solve cuts it short and the leg comes out almost straight.
    kick.footF = {-60, 34};
    kick.footB = {16, 24};
    kick.tailBase = 10;
    kick.tailCurl = 5;
    if (w == W::none) {
        kick.pawF = {24, -6};
        kick.pawB = {-24, -24};
    } else {
        kick = hold(kick, w);
        kick.pawB = {24, -6};
    }
    // The kick is held from 2 to 3.5, so frames 2 and 3 show it in full. Frame 4 still has about
    // 74 percent of it because of the easing.
    return {{0, tuck}, {2, kick}, {3.5, kick}, {5, tuck}};
}

// A rising kick up into the air.
std::vector<Key> highKickKeys(W w, int n) {
    Pose tuck = jumpPose(w), kick = jumpPose(w);
    kick.hip = {4, 36};
    kick.lean = -28;
    kick.footF = {-44, -36};
    kick.footB = {12, 48};
    kick.tailBase = 20;
    if (w == W::none) kick.pawF = {20, 4}, kick.pawB = {16, -10};
    // The kick is held for one frame's time around the middle of the sequence. With n = 7 the keys
    // are 0, 3, 4 and 6 and two frames show it in full; with n = 6 they are 0, 2.5, 3.5 and 5 and
    // only frame 3 does. n must be above 3 for the times to keep rising.
    return {{0, tuck}, {n / 2.0 - 0.5, kick}, {n / 2.0 + 0.5, kick}, {n - 1.0, tuck}};
}

std::vector<Key> fireKeys(W w, int n) {
    Pose shot = guard(w), recoil = guard(w), rest = guard(w);
    shot.flash = 1;
    recoil.pawF = offset(recoil.pawF, 7, -3);
    recoil.grip += w == W::pistol ? 16 : 7;
    recoil.lean -= 4;
    recoil.flash = 0.35;
    // Keys sit on whole frames, so each frame shows one pose unblended and the flash goes 1, 0.35,
    // 0. Longer sequences fire a second time on frame 3 and end in the recoil.
    if (n <= 3) return {{0, shot}, {1, recoil}, {2, rest}};
    return {{0, shot}, {1, recoil}, {2, rest}, {3, shot}, {4, recoil}};
}

// Combo step 1: a jab with the near paw, out at once.
std::vector<Key> jabKeys() {
    Pose g = guard(W::none), hit = g;
    hit.pawF = {-58, -6};
    hit.pawB = {-16, -14};
    hit.lean = 20;
    hit.hip = {-2, 38};
    hit.footF = {-26, 54};
    hit.face = Face::shout;
    // Frame 0 already stands at 70 percent of the blow. The paw offset there is about 54 long,
    // beyond the arm's 51.5, so the arm is fully out from the start.
    return {{0, blend(g, hit, 0.7)}, {1, hit}, {2, hit}, {4, g}};
}

// Combo step 2: a straight to the body with the far paw, under the head.
std::vector<Key> crossKeys() {
    Pose g = guard(W::none), hit = g;
    hit.pawB = {-62, 18};
    hit.pawF = {-24, -16};
    hit.lean = 14;
    hit.headTilt = -10;
    hit.hip = {-4, 38};
    hit.footB = {22, 54};
    hit.footF = {-26, 54};
    hit.tailBase = 50;
    hit.face = Face::shout;
    return {{0, blend(g, hit, 0.7)}, {1, hit}, {2, hit}, {4, g}};
}

// Combo step 3: a straight front kick at chest height.
std::vector<Key> frontKickKeys() {
    Pose g = guard(W::none), chamber = g, kick = g;
    chamber.footF = {-22, 22};
    chamber.lean = -6;
    // About 60.1 long, just inside the leg's reach of 60.5, so the leg is nearly straight without
    // being cut.
    kick.footF = {-60, -4};
    kick.footB = {10, 58};
    kick.hip = {12, 36};
    kick.lean = -18;
    kick.pawF = {-26, -22};
    kick.pawB = {16, -4};
    kick.face = Face::shout;
    // Must come before the blend in the next line. It gives the standing leg the same offset from
    // the hip in both poses, so only the hip's shift moves it.
    chamber.footB = kick.footB;
    return {{0, blend(chamber, kick, 0.6)}, {1, kick}, {2, kick}, {3, chamber}, {4, g}};
}

// Combo step 4: a leaping uppercut that lands on frame 3.
std::vector<Key> uppercutKeys() {
    Pose g = guard(W::none), crouch = g, hit = g;
    crouch.hip = {4, 50};
    crouch.lean = 24;
    crouch.footF = {-20, 42};
    crouch.footB = {20, 42};
    crouch.pawF = {-22, 14};
    hit.hip = {0, 30};
    hit.lean = 0;
    hit.headTilt = -12;
    hit.pawF = {-24, -50};
    hit.pawB = {14, 6};
    hit.footF = {-22, 36};
    hit.footB = {10, 62};
    hit.tailBase = 70;
    hit.face = Face::shout;
    return {{0, crouch}, {2, hit}, {3, hit}, {4, g}};
}

// The swing that meets nobody: a wide hook from behind.
std::vector<Key> swingKeys() {
    // Serves both a sequence that plays once and one that loops over the same frames. Both give
    // the same poses: five frames fall on keys, and frame 2 lies halfway between two, where easing
    // changes nothing.
    Pose g = guard(W::none), wind = g, through = g, over = g;
    wind.pawF = {12, -18};
    wind.lean = -4;
    through.pawF = {-56, -16};
    through.lean = 24;
    through.face = Face::shout;
    over.pawF = {-30, 12};
    over.lean = 32;
    over.headTilt = 10;
    over.face = Face::shout;
    return {{0, g}, {1, wind}, {3, through}, {4, over}, {5, g}};
}

// The stick blow: up behind the head, down on frame 5, and back to the ready pose that is also
// the stick jump (the two share their frame).
std::vector<Key> stickBlowKeys() {
    Pose ready = guard(W::stick), wind = ready, impact = ready, follow = ready;
    wind.pawF = {8, -44};
    // Grip angles are blended as plain numbers, so from 150 to -50 the stick passes up (90) and
    // forward (0) on its way down; frame 3 has it at 50. Writing -50 as 310 would swing it round
    // the other way.
    wind.grip = 150;
    wind.lean = -10;
    wind.hip = {10, 38};
    wind.face = Face::shout;
    impact.pawF = {-32, 8};
    impact.grip = -50;
    impact.lean = 28;
    impact.hip = {-6, 40};
    impact.footF = {-30, 52};
    impact.face = Face::shout;
    follow.pawF = {-26, 26};
    follow.grip = -78;
    follow.lean = 32;
    follow.hip = {-6, 42};
    follow.footF = {-30, 50};
    return {{0, ready}, {2, wind}, {4, impact}, {6, follow}, {8, jumpPose(W::stick)}};
}

std::vector<Key> bombThrowKeys() {
    // The local named hold hides the function of that name for the rest of this body.
    Pose hold = guard(W::bomb), wind = hold, release = hold, after = hold;
    wind.pawF = {22, -44};
    wind.lean = -14;
    wind.hip = {10, 38};
    release.pawF = {-54, -22};
    release.lean = 24;
    release.hip = {-4, 38};
    release.footF = {-28, 54};
    // The keys lie on frames 0 to 3, so the bomb is in the paw on frames 0 and 1 and gone from
    // frame 2 on. after needs its own false, since it too starts from the guard.
    release.holding = false;
    release.face = Face::shout;
    after.pawF = {-40, 16};
    after.lean = 32;
    after.holding = false;
    return {{0, hold}, {1, wind}, {2, release}, {3, after}};
}

// Grab low, lift over the head and hurl forward with both paws.
std::vector<Key> throwKeys() {
    Pose g = guard(W::none), grab = g, lift = g, over = g, hurl = g;
    grab.hip = {0, 52};
    grab.lean = 36;
    grab.footF = {-22, 40};
    grab.footB = {22, 40};
    grab.pawF = {-44, 30};
    grab.pawB = {-40, 34};
    lift.hip = {4, 40};
    lift.lean = 8;
    lift.pawF = {-30, -8};
    lift.pawB = {-26, -2};
    over.hip = {8, 36};
    over.lean = -16;
    over.headTilt = -10;
    over.pawF = {2, -50};
    over.pawB = {8, -48};
    over.face = Face::shout;
    hurl.hip = {-6, 38};
    hurl.lean = 30;
    hurl.pawF = {-52, -30};
    hurl.pawB = {-46, -24};
    hurl.footF = {-30, 52};
    hurl.face = Face::shout;
    // The hurl at 7.5 lies between two frames; frames 7 and 8 each show about 74 percent of it,
    // one on the way in and one on the way out.
    return {{0, g}, {2, grab}, {4, lift}, {6, over}, {7.5, hurl}, {9, g}};
}

// Light hit to the head: snapped back.
std::vector<Key> headHitKeys() {
    Pose g = guard(W::none), hit = g, ease = g;
    hit.hip = {12, 40};
    hit.lean = -24;
    hit.headTilt = -22;
    hit.pawF = {16, -30};
    hit.pawB = {22, -20};
    hit.footF = {-20, 54};
    hit.footB = {20, 56};
    hit.tailBase = 5;
    hit.face = Face::hurt;
    ease = blend(g, hit, 0.45);
    // blend at 0.45 takes the face from g, which is fierce, so the hurt face has to be put back.
    // The blend at 0.5 below already takes it from hit. The sequence ends in this half recovered
    // pose and not in the guard.
    ease.face = Face::hurt;
    return {{0, blend(g, hit, 0.5)}, {1, hit}, {3, hit}, {4, ease}};
}

// Light hit to the belly: doubled over.
std::vector<Key> bellyHitKeys() {
    Pose g = guard(W::none), hit = g;
    hit.hip = {12, 46};
    hit.lean = 40;
    hit.headTilt = 18;
    hit.pawF = {-6, 34};
    hit.pawB = {0, 36};
    hit.footF = {-14, 48};
    hit.footB = {18, 48};
    hit.tailBase = 0;
    hit.face = Face::hurt;
    Pose ease = blend(g, hit, 0.7);
    ease.face = Face::hurt;
    return {{0, hit}, {1, hit}, {2, ease}};
}

// Thrown back through the air, limbs trailing forward.
Pose flight(double flail) {
    Pose p;
    p.hip = {-24, 14};
    p.lean = -62;
    p.headTilt = 22;
    // flail from -1 to 1 moves the two feet in opposite directions: the near one goes from -12 to
    // 0 while the far one goes from 14 to 6.
    p.footF = {-58, -6 + 6 * flail};
    p.footB = {-52, 10 - 4 * flail};
    p.pawF = {-34 + 10 * flail, -34 - 10 * flail};
    p.pawB = {-20, -40 + 8 * flail};
    p.tailBase = 0;
    p.tailCurl = -10;
    p.face = Face::hurt;
    return p;
}

std::vector<Key> knockBackKeys() { return {{0, flight(0)}, {1, flight(1)}, {2, flight(-1)}}; }

// On the back on the ground; lift raises body and limbs off it.
Pose lying(double lift) {
    Pose p;
    // lift 0 lies flat and 1 is the top of the bounce: the hip rises from 70 to 60 and the torso
    // from -90 to -78 degrees.
    p.hip = {-30, 70 - 10 * lift};
    p.lean = -90 + 12 * lift;
    p.headTilt = 40 - 8 * lift;
    p.footF = {-58, 10 - 26 * lift};
    p.footB = {-56, 16 - 22 * lift};
    p.pawF = {-42 + 12 * lift, 14 - 40 * lift};
    p.pawB = {-36 + 12 * lift, 10 - 36 * lift};
    p.tailBase = 90 - 30 * lift;
    p.tailCurl = -4;
    p.face = Face::knockedOut;
    return p;
}

// Landed from the flight: thud, one bounce, then still on the back.
std::vector<Key> fallKeys() {
    // The lifts 0.5, 1, 0.15, 0.35 and 0 make the bounce and a smaller one after it. The last two
    // keys are equal, which holds frames 8 to 14 still.
    return {{0, lying(0.5)}, {2, lying(1)}, {4, lying(0.15)}, {6, lying(0.35)}, {8, lying(0)}, {14, lying(0)}};
}

std::vector<Sequence> build() {
    // The first two numbers are the sheet and its first frame, counted from 1, and the third is
    // the frame count. The ranges follow each other without gaps, so a new count shifts the later
    // rows of its sheet. Two overlaps exist: attack and attackX share 91 to 96, and stickjump is
    // the last frame of stickhit, 109.
    std::vector<Sequence> s = {
        {"bombjump", 1, 1, 1, 2400, false, W::bomb, {{0, jumpPose(W::bomb)}}},
        {"bombpick", 1, 2, 12, 800, false, W::bomb, pickKeys(W::bomb)},
        {"bombstand", 1, 14, 4, 2400, true, W::bomb, standKeys(W::bomb)},
        {"bombwalk", 1, 18, 10, 1000, true, W::bomb, walkKeys(W::bomb, 10)},
        {"gunfire", 1, 28, 5, 2400, false, W::gun, fireKeys(W::gun, 5)},
        {"gunjump", 1, 33, 1, 2400, false, W::gun, {{0, jumpPose(W::gun)}}},
        {"gunpick", 1, 34, 12, 800, false, W::gun, pickKeys(W::gun)},
        {"gunstand", 1, 46, 4, 2400, true, W::gun, standKeys(W::gun)},
        {"gunwalk", 1, 50, 10, 1000, true, W::gun, walkKeys(W::gun, 10)},
        {"jump", 1, 60, 1, 2400, false, W::none, {{0, jumpPose(W::none)}}},
        {"pistolfire", 1, 61, 3, 2400, false, W::pistol, fireKeys(W::pistol, 3)},
        {"pistoljump", 1, 64, 1, 2400, false, W::pistol, {{0, jumpPose(W::pistol)}}},
        {"pistolpick", 1, 65, 12, 800, false, W::pistol, pickKeys(W::pistol)},
        {"pistolstand", 1, 77, 4, 2400, true, W::pistol, standKeys(W::pistol)},
        {"pistolwalk", 1, 81, 10, 1000, true, W::pistol, walkKeys(W::pistol, 10)},
        {"attack", 1, 91, 6, 400, false, W::none, swingKeys()},
        {"attackX", 1, 91, 6, 400, true, W::none, swingKeys()},
        {"stand", 1, 97, 4, 2400, true, W::none, standKeys(W::none)},
        {"stickhit", 1, 101, 9, 700, false, W::stick, stickBlowKeys()},
        {"stickjump", 1, 109, 1, 2400, false, W::stick, {{0, jumpPose(W::stick)}}},
        {"stickpick", 1, 110, 12, 800, false, W::stick, pickKeys(W::stick)},
        {"stickstand", 1, 122, 4, 2400, true, W::stick, standKeys(W::stick)},
        {"stickwalk", 1, 126, 10, 1000, true, W::stick, walkKeys(W::stick, 10)},
        {"walk", 1, 136, 12, 900, true, W::none, walkKeys(W::none, 12)},
        {"aidpick", 2, 1, 12, 800, false, W::none, pickKeys(W::none)},
        {"bombfjumpkick", 2, 13, 6, 300, false, W::bomb, flyingKickKeys(W::bomb)},
        {"bombjumpkick", 2, 19, 6, 300, false, W::bomb, highKickKeys(W::bomb, 6)},
        {"bombthrow", 2, 25, 4, 800, false, W::bomb, bombThrowKeys()},
        {"fjumpkick", 2, 29, 6, 300, false, W::none, flyingKickKeys(W::none)},
        {"gunfjumpkick", 2, 35, 6, 300, false, W::gun, flyingKickKeys(W::gun)},
        {"hit1", 2, 41, 5, 400, false, W::none, headHitKeys()},
        {"hit2", 2, 46, 3, 400, false, W::none, bellyHitKeys()},
        {"hit3", 2, 49, 3, 400, false, W::none, knockBackKeys()},
        {"hit4", 2, 52, 15, 1000, false, W::none, fallKeys()},
        {"jumpkick", 2, 67, 7, 300, false, W::none, highKickKeys(W::none, 7)},
        {"pistolfjumpkick", 2, 74, 6, 300, false, W::pistol, flyingKickKeys(W::pistol)},
        {"pistoljumpkick", 2, 80, 6, 300, false, W::pistol, highKickKeys(W::pistol, 6)},
        {"attack1", 2, 86, 5, 500, false, W::none, jabKeys()},
        {"attack2", 2, 91, 5, 500, false, W::none, crossKeys()},
        {"attack3", 2, 96, 5, 500, false, W::none, frontKickKeys()},
        {"attack4", 2, 101, 5, 500, false, W::none, uppercutKeys()},
        {"stickfjumpkick", 2, 106, 6, 300, false, W::stick, flyingKickKeys(W::stick)},
        {"stickjumpkick", 2, 112, 6, 300, false, W::stick, highKickKeys(W::stick, 6)},
        {"throw", 2, 118, 10, 2400, false, W::none, throwKeys()},
    };
    return s;
}

// Eases in and out between keys of a sequence that plays once; loops move evenly.
double ease(double t) { return t * t * (3 - 2 * t); }

}  // namespace

const std::vector<Sequence>& sequences() {
    // Built on the first call and constant until the program ends, which keeps the pointers that
    // sheetFrames hands out valid.
    static const std::vector<Sequence> all = build();
    return all;
}

Pose poseAt(const Sequence& s, int i) {
    const auto& k = s.keys;
    // Needs at least one key, with times in rising order, and i from 0 to count - 1.
    if (k.size() == 1 || (!s.loops && i <= k.front().at)) return k.front().pose;
    double t = i;
    for (size_t j = 0; j + 1 < k.size(); ++j) {
        // A frame exactly on a key matches the segment that ends there first, with u = 1, and so
        // gets that key's pose.
        if (t >= k[j].at && t <= k[j + 1].at) {
            double u = (t - k[j].at) / (k[j + 1].at - k[j].at);
            // Easing keeps 0, 0.5 and 1 and pulls other values towards the nearer end: a third
            // becomes about 0.26. Loops skip it, since slowing at each key would make a walk
            // stutter.
            return blend(k[j].pose, k[j + 1].pose, s.loops ? u : ease(u));
        }
    }
    if (!s.loops) return k.back().pose;
    // Past the last key of a loop: on the way back to the first.
    double u = (t - k.back().at) / (s.count - k.back().at);
    // The gap runs from the last key to count, where the first key would come round again. In a
    // walk of 10 frames the last key is at 7.5, so frame 9 is 1.5 / 2.5 = 60 percent of the way
    // back.
    return blend(k.back().pose, k.front().pose, u);
}

std::vector<std::optional<FrameUse>> sheetFrames(int sheet) {
    int last = 0;
    for (const auto& s : sequences())
        if (s.sheet == sheet) last = std::max(last, s.first + s.count - 1);
    // Sized by the highest frame in use; a sheet number that no sequence has gives an empty
    // vector. An entry stays empty if no sequence covers it.
    std::vector<std::optional<FrameUse>> frames(last);
    for (const auto& s : sequences()) {
        if (s.sheet != sheet) continue;
        for (int i = 0; i < s.count; ++i) {
            auto& f = frames[s.first - 1 + i];
            // The first sequence in table order keeps a shared frame. Frame 109 of sheet 1 is
            // therefore index 8 of stickhit, whose last key has to stay equal to the stick's jump
            // pose.
            if (!f) f = FrameUse{&s, i};
        }
    }
    return frames;
}

}  // namespace fighterart
