#pragma once
// Start-up, shared by the program and its tests.
#include <string>

#include "platform/display.h"
#include "platform/runtime.h"

/// How long the start-up picture stays, in ms.
inline constexpr double startupPictureMs = 4000;

/// Makes every screen of the game known to the scene manager.
void registerScreens();

/// Makes the scene manager ready, runs the global set-up, shows the start-up picture centred and
/// changes to "s_Login" with no transition 4000 ms later. Needs a runtime. Returns the picture.
platform::DisplayObject startGame();
