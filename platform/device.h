#pragma once
// Device services: the one random generator of the game, the idle timer, exit and the clocks.
#include <cstdint>

#include "platform/runtime.h"  // getTimer()

namespace platform {

/// Reseeds the game's one random generator. The same seed gives the same draws.
void seed(std::uint64_t n);
/// A whole number from a to b, both included, uniform. With b < a the two are swapped.
std::int64_t random(std::int64_t a, std::int64_t b);
/// A fraction of at least 0 and below 1.
double randomFraction();

/// The wall clock: whole seconds since 1970 (to seed the generator at start-up).
std::int64_t clockSeconds();

/// Idle timer: false keeps the screen from dimming or locking (SDL screen saver off).
void setIdleTimer(bool enabled);
bool idleTimer();

/// Ends the application after the current frame (the window driver returns from run()).
void requestExit();

}  // namespace platform
