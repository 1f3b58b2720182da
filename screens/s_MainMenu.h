#pragma once
// The main menu: six buttons (Single Player, MultiPlayer, Instructions, Options, Store, Exit), the
// mute toggle and the menu music. It registers no key handler.
#include "platform/display.h"
#include "platform/scene.h"
#include "screens/screenKit.h"

class s_MainMenu : public platform::Scene {
public:
    void create(platform::Group& view) override;

private:
    void showMuteToggle();
    void onMuteTouch();

    platform::Group view_;
    platform::DisplayObject muteToggle_;
};

/// Changes to the matching screen "s_MultiPlayGUI" with the 200 ms fade.
void onMultiPlay();

/// Makes the scene known under "s_MainMenu".
void registerMainMenuScene();
