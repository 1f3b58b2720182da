#pragma once
// The bots' minds: the per-frame driver with its state machine, movement, recovery, death and item
// fetching (bot_ai.cpp), and the fighting: targets, shots, the melee approach, jump kicks, the
// punch combo, stick blows, the punch sensor's handler and the power-ups (bot_combat.cpp).
//
// The match scene calls installBots() when it builds a match against bots (it gives the shared
// hooks `botEnterFrame` and `onBotLocalCollision` their handlers) and leaveBots() when the match is
// left. Every timer and tornado the bots start belongs to the match it was started in: leaveBots()
// ends them, and any that still fires finds its match gone and does nothing.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/physics.h"
#include "platform/sprite.h"

struct fighter;
struct punchSensor;
struct tornado;

/// Gives `botEnterFrame` and `onBotLocalCollision` the bots' handlers and starts a new match's
/// bookkeeping (timers and tornadoes of an earlier match are ended first).
void installBots();
/// Ends every pending timer (idle end, release check, fire lock, lightning, the lying picture's
/// re-setting) and every tornado the bots started; nothing of them fires afterwards.
void leaveBots();
/// How many of the bots' timers and tornadoes are still pending (tests: 0 after leaveBots()).
int pendingBotWork();

namespace botAi {

// ---- The driver (bot_ai.cpp) ----------------------------------------------------------------

/// One frame of one bot's AI.
void botEnterFrame(fighter& bot);
/// Sprite listener that ends a bot's pick-up.
void botPickupAnim(fighter& bot, const platform::SpriteEvent& event);

// ---- The fighting (bot_combat.cpp) ------------------------------------------------------------

/// One free frame of a bot in a fight state: target, then a shot or hand to hand.
void fightStep(fighter& bot);
/// One busy frame of a bot flying a jump kick.
void kickFlight(fighter& bot);
/// The bot uses its held power-up.
void usePowerup(fighter& bot);
/// Sprite listener that lands a bot's blows and advances its combo.
void botAttackAnim(fighter& bot, const platform::SpriteEvent& event);
/// The collision handler of every bot's punch sensor.
void onBotLocalCollision(punchSensor& sensor, const platform::CollisionEvent& event);
/// The strike of a bot's light, 1000 ms after its use.
void botLightningStrike(fighter& bot);

// ---- Shared between the two halves -------------------------------------------------------------

/// Knocked down and not yet up: in "hit", or lying until the end of "hit4" frees it.
bool knockedDown(const fighter& f);
/// Whether the bot shows its weapon's sequence of that base name ("stand", "walk", ...).
bool shows(const fighter& f, const std::string& sequence);
/// Switches to a sequence (set and played) unless it shows it already.
void switchUnlessShown(fighter& f, const std::string& sequence);
/// Stops the bot.
void stop(fighter& bot);
/// Walks the bot toward a point.
void walkToward(fighter& bot, double x, double y);
/// The state reset and the target reset.
void stateReset(fighter& bot);
void targetReset(fighter& bot);
/// A one-shot timer of the current match on behalf of `bot`: fn runs only while the match it was
/// armed in is still on and the bot's record still exists (a dead bot's does).
void afterDelay(double ms, fighter& bot, std::function<void(fighter&)> fn);
/// Files a bot's tornado with the current match, so that leaving ends it.
void keepTornado(const std::shared_ptr<tornado>& t);

}  // namespace botAi
