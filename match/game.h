#pragma once
// The match scene "game": the arena of one match against bots or online. Building the scene makes
// the five layers, the arena picture, the HUD, the pad, the fighters and the punch sensor, and
// starts the match's listeners and timers (game.cpp); the per-frame update and the collision
// handlers keep it going (frame.cpp); the bell, the end check, the results, presence and chat frame
// it (end.cpp). leaveMatch() is the only way out and leaves nothing of the match running.
#include <memory>
#include <optional>
#include <string>

#include "platform/display.h"
#include "platform/http.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/runtime.h"
#include "platform/social.h"
#include "platform/sprite.h"
#include "platform/timer.h"
#include "platform/ui_alert.h"
#include "platform/ui_textfield.h"
#include "shared/text.h"

struct fighter;

/// A HUD button that the controls may turn off for a while (button B after a shot).
struct hudButton {
    platform::DisplayObject image;
    int disabled = 0;
};

// ---- Scene state (outlives the view; reset where the match is left) ----------------------------

/// An exit alert opened by the back key is showing.
extern bool exitAlertOpen;
/// The end check has decided the match.
extern bool matchOver;
/// The channel of the results sound of the last lost match; never cleared.
extern std::optional<int> resultsSoundChannel;
/// Buttons A and B are held (written by the controls, cleared by the overlay and the A+B drop).
extern bool buttonAHeld, buttonBHeld;
/// A bomb went off and its explosion is still to be shown, at (explosionX, explosionY).
extern bool explosionPending;
extern std::optional<double> explosionX, explosionY;
/// The punch sensor's place during a jump kick: this far ahead and this much lower.
inline constexpr double kickDistanceX = 80, kickDistanceY = 50;
struct punchSensor;
/// Puts a fighter's punch sensor in front of it, or ahead and below during a jump kick (the
/// local fighter's and the bots' alike).
void placePunchSensor(const fighter& p, punchSensor& sensor);

// ---- Objects and timers the scene makes -------------------------------------------------------

/// The scene's view (null while the scene has none) and its bottom layer.
extern platform::Group screenGroup, bgGroup;
/// The placeholder picture and the arena picture.
extern platform::DisplayObject background2, background;
/// The chosen map: its file name, then its path once it is found.
extern std::string currentMap;
extern platform::Text downloadText;
extern hudButton buttonB;
extern platform::DisplayObject buttonClose;
extern platform::TextField chatField;
/// The pad is being touched (1) or not (absent).
extern std::optional<int> dpadActive;
extern platform::Timer gameStartTimer, playerWonTimer, aliveTimer, checkAliveTimer;

/// The bodies that a match scene's view holds, for tests and the demo: the overlay catcher, the
/// HUD buttons A and C and the chat button, and the layer above the HUD.
extern platform::Group overlayGroup;
extern platform::Shape bgButtonFix;
extern platform::DisplayObject buttonA, buttonC, buttonChat;

// ---- Lifecycle (game.cpp) -------------------------------------------------------------------------

/// Makes the scene known to the scene manager under "game".
void registerGameScene();
/// Builds the scene into its view (the create event).
void buildMatchScene(platform::Group& view);
/// Tears the match down and changes to "s_MainMenu"; returns true.
bool leaveMatch();
/// Whether `fileName` can be opened for reading in `dir`; an empty name stops with "fileName is missing".
bool fileExists(const std::string& fileName, platform::BaseDir dir = platform::BaseDir::resource);
/// The arena's download events.
void onMapDownload(const platform::DownloadEvent& event);
/// The exit alert's answer.
void onExitAlert(const platform::AlertEvent& event);
bool onCloseButton(const platform::TouchEvent& event);
bool onMatchKeyEvent(const platform::KeyEvent& event);
bool onOverlayTouch(const platform::TouchEvent& event);
/// The exit alert (also for tests: showing, or not open).
extern platform::Alert exitAlert;

/// Keyboard play: the keys bound to the pad and to buttons A, B and C while a match is shown, each
/// pressing only while its control shows and no dialog is open. Arrows and W/A/S/D steer the pad
/// (two held: the diagonal), J is A, K is B, L is C.
void bindMatchKeys();
void unbindMatchKeys();

// ---- Per-frame update and collisions (frame.cpp) ------------------------------------------------

void onMatchFrame(const platform::FrameEvent& event);
void onMatchCollision(const platform::CollisionEvent& event);
void onPlayerCollision(const platform::CollisionEvent& event);
void onPunchSensorCollision(const platform::CollisionEvent& event);
/// Shows the pending explosion at its point.
void playExplosion();
void onExplosionEnd(platform::Sprite sprite, const platform::SpriteEvent& event);
/// Clears both held-button flags (1 ms after a two-button drop).
void releaseHeldButtons();
/// Ends what the per-frame update keeps between frames (pending explosions, the release timer).
void leaveFrameState();
/// The health bar's colour for a health value.
platform::Color healthBarColor(int health);

// ---- Match end, results, presence, chat (end.cpp) ------------------------------------------------

void ringStartBell();
void startEndCheck();
void checkMatchEnd();
/// 1: the local fighter won; 2: it did not; anything else does nothing.
void showResults(std::optional<int> place);
bool onShareTouch(const platform::TouchEvent& event);
void onShareLogin(const platform::SocialEvent& event);
void sendHeartbeat();
void checkSilence();
bool onChatButton(const platform::TouchEvent& event);
void onChatField(const platform::TextFieldEvent& event);
/// The one-shot timer that builds the results screen.
extern platform::Timer resultsTimer;
/// The one-shot timer that starts the end check.
extern platform::Timer endCheckStarter;

/// The texts of the share post.
inline const std::string shareName = "Orvex Games - Kolvane Multiplayer";
inline const std::string shareText =
    "Orvex Games - Kolvane Multiplayer is first of it's kind, a real-time online mass multiplayer beat em up "
    "style fighting game for smart phones and tablets. Fight with people all around the world in the arena "
    "simultaneously. Whoever lasts fight till the end will be the winner.";
