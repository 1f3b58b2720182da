#pragma once
// The local fighter's controls (direction pad, buttons A, B and C, the jump, power-ups and the item
// spawner) and what its blows set in motion: the punch combo, the jump kick, the stick blow and the
// bomb aim, release and launch along its predicted path.
//
// The match scene installs the touch handlers on its pad and buttons and calls
// installControls() when it is built and leaveControls() when the match is left; its per-frame
// update calls startBombThrow(), drawBombTrajectory(dummyCircle) and cancelBombAim().
#include <memory>
#include <optional>
#include <string>

#include "platform/display.h"
#include "platform/input.h"
#include "platform/runtime.h"
#include "platform/sprite.h"
#include "platform/timer.h"
#include "shared/vector2d.h"

struct fighter;

// ---- State of the controls (outlives the scene's view) --------------------------------------------

/// The bomb aim: absent not aiming, true aiming, false released (the throw starts next frame).
extern std::optional<bool> bombPressed;
/// The icon of the held power-up over button C, or null.
extern platform::DisplayObject powerupIcon;
/// The aim dots: 140 circles, replaced on every redraw; null when no aim is drawn.
extern platform::Group trajectoryDots;
/// The 140th point of the latest trajectory computed; absent before the first.
extern std::optional<Vector2D> trajectoryPosition;
/// Steps of a drawn trajectory.
inline constexpr int trajectorySteps = 140;

// ---- Installing and leaving ---------------------------------------------------------------------

/// Gives the shared hooks their handlers: `playerStandAnim` (the recovery of the local fighter at
/// the end of a pick-up, a plain swing or a light hit) and `weaponEvent` (the item spawner run by
/// `weaponTimer`), and starts the controls of a new match clean (no aim, no pending throw, no icon).
void installControls();
/// Ends everything of the controls that could outlive a left match: the aim (marker and dots), the
/// landing check, the B re-enabling timer, pending strikes, the power-up icon and the held flags
/// of A and B (a finger left on a button ends its touch in no match).
void leaveControls();

// ---- Direction pad and buttons --------------------------------------------------------------------

/// Touch listener of the pad; true when the touch was processed. Only touches that began on the
/// pad are its own; the later events of others are left to what lies beneath.
bool onDpadTouch(const platform::TouchEvent& event);
/// Lets go of a held pad as its touch's end would (the walk, or the aim marker, stops; online the
/// stand is told once), or, while the fighter is busy, as its next event would (it stops, and its
/// reaction plays on unsaid). The per-frame update calls it once the match is no longer running: the pad
/// then ignores touches, so the end of its touch would never stop the walk.
void letGoOfPad();
/// Touch listeners of buttons A, B and C; they leave touches unhandled (false) so that the overlay
/// catcher sees their ends too.
bool onButtonA(const platform::TouchEvent& event);
bool onButtonB(const platform::TouchEvent& event);
bool onButtonC(const platform::TouchEvent& event);

/// The local jump's landing check, once a frame from take-off to landing.
void playerLandCheck(const platform::FrameEvent& event);
/// The 300 ms timer after a shot: B takes presses again.
void enableButtonB();
/// The local light: every other fighter struck and knocked down.
void lightningStrike();

// ---- Blows --------------------------------------------------------------------------------------------

/// Lands the combo steps, the stick blow and the bomb's launch on their frames.
void playerAttackAnim(fighter& f, const platform::SpriteEvent& event);
/// Lands a jump kick on its frame 3.
void playerKickAnim(fighter& f, const platform::SpriteEvent& event);
/// Puts a victim of a light blow back to its stand name at the end of its reaction.
void victimStandAnim(fighter& f, const platform::SpriteEvent& event);
/// Completion of a hit picture's growth.
void removeHitImage(platform::DisplayObject image);

// ---- Bomb aim and throw --------------------------------------------------------------------------------

/// B pressed with a bomb while not aiming: the marker at the top centre, aiming.
void startBombAim();
/// B let go while aiming: the fighter busy, the bomb gone from its hand, the throw pending.
void releaseBomb();
/// The per-frame update's throw start (bombPressed false): marker stopped, dots gone, "bombthrow".
void startBombThrow();
/// The A and B drop while aiming: marker and dots gone, not aiming.
void cancelBombAim();
/// The point reached after n steps of 1/60 s from s with velocity v under the world's gravity.
Vector2D trajectoryPoint(const Vector2D& s, const Vector2D& v, int n);
/// Redraws the 140 aim dots from the launch point toward the marker.
void drawBombTrajectory(const platform::DisplayObject& marker);
/// The launch on frame 3 of "bombthrow": the bomb toward the marker and its landing line.
void launchBomb(const platform::DisplayObject& marker);

// ---- Shared by the controls' two files -------------------------------------------------------------

/// f's blow knocks enemy down backwards, with the crash picture (the bots' blows too).
void knockDown(fighter& f, fighter& enemy);

/// The held weapon's kind followed by "walk" / "stand", or the bare name unarmed.
std::string walkName(const fighter& f);
std::string standName(const fighter& f);
/// Online only: the local fighter's x, y, facing, sequence and frame, with play 1 when asked.
void sendLocalState(bool play);
/// A throw started by startBombThrow() whose bomb has not left yet.
extern bool throwPending;
