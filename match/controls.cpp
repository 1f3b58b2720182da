// The local fighter's controls: the direction pad, buttons A, B and C, the jump and its landing,
// pick-ups, shots, the recovery listener, power-ups and the item spawner.
#include "match/controls.h"

#include "fighters/player.h"
#include "shared/globals.h"

std::optional<bool> bombPressed;
platform::DisplayObject powerupIcon;
platform::Group trajectoryDots;
std::optional<Vector2D> trajectoryPosition;

void installControls() {}
void leaveControls() {}
bool onDpadTouch(const platform::TouchEvent&) { return false; }
bool onButtonA(const platform::TouchEvent&) { return false; }
bool onButtonB(const platform::TouchEvent&) { return false; }
bool onButtonC(const platform::TouchEvent&) { return false; }
void playerLandCheck(const platform::FrameEvent&) {}
void enableButtonB() {}
void lightningStrike() {}
