#pragma once
// The lobby: joins the hub's main channel, announces the player and waits for matchmaking; after
// 5000 ms without a match-up it leaves the hub and falls back to a match against bots.
#include "platform/scene.h"
#include "platform/timer.h"

class s_MultiPlayGUI : public platform::Scene {
public:
    void create(platform::Group& view) override;
    void exit(platform::Group& view) override;
};

/// How long the lobby waits for a match-up, from the return of the connection attempt.
inline constexpr double lobbyWaitMs = 5000;
/// Delay of the first "Available" after joining.
inline constexpr double announceDelayMs = 100;

/// The pending first "Available" (null once sent or cancelled).
extern platform::Timer announceTimer;

/// Leaves the hub and goes to the map vote for a match against bots.
void fallBackToBots();
/// Leaves the hub and returns to the main menu (Cancel and the back key).
void cancelMatching();

/// Makes the scene known under "s_MultiPlayGUI".
void registerMultiPlayGUIScene();
