/*
 * Builds the menu from one table, so that a button's label, place and action stand together and
 * create only loops over the rows. Except for the exit entry, the actions change the scene through
 * screenKit. The mute toggle and the music share the flag soundMute: whoever flips it must also
 * start or stop the music and draw the toggle again, as onMuteTouch does.
 */
#include "screens/s_MainMenu.h"

#include <memory>
#include <string>

#include "platform/device.h"
#include "platform/input.h"
#include "platform/ui_button.h"
#include "shared/globals.h"

void onMultiPlay() { screenKit::changeScene("s_MultiPlayGUI"); }

namespace {

struct MenuEntry {
    const char* label;
    const char* id;
    double top;
    void (*then)();
};

const MenuEntry menuEntries[] = {
    {"Single Player", "singlePlay", 150, [] { screenKit::changeScene("s_NumPlayers"); }},
    {"MultiPlayer", "multiPlay", 250, onMultiPlay},
    {"Instructions", "instPlay", 350, [] { screenKit::changeScene("s_Inst"); }},
    {"Options", "Options", 450, [] { screenKit::changeScene("s_Options"); }},
    {"Store", "Store", 550, [] { screenKit::changeScene("s_Store"); }},
    {"Exit", "Exit", 650, [] { platform::requestExit(); }},
};

}  // namespace

void s_MainMenu::create(platform::Group& view) {
    view_ = view;
    screenKit::background(view, screenKit::titleBackground);
    for (const auto& entry : menuEntries) {
        platform::ButtonOptions o;
        o.id = entry.id;
        o.label = entry.label;
        o.left = 100;
        o.top = entry.top;
        o.actsOn = platform::ButtonActsOn::release;
        // The action is copied into the handler; the click comes first, since the action leaves
        // the menu.
        o.onAction = [then = entry.then](const platform::ButtonEvent&) {
            screenKit::playClick();
            then();
        };
        platform::newButton(view, o);
    }
    showMuteToggle();
    if (!soundMute) startBGM();
}

// Shows what a tap would do, so unmute.png while muted, and removes the former picture first so
// that toggles don't pile up.
void s_MainMenu::showMuteToggle() {
    muteToggle_.removeSelf();
    muteToggle_ = platform::newImage(view_, soundMute ? "images/unmute.png" : "images/mute.png", screenW - 150,
                                     screenH - 200);
    muteToggle_.setName("muteToggle");
    muteToggle_.addTouch([this](const platform::TouchEvent& e) {
        if (e.phase == platform::TouchPhase::began) onMuteTouch();
        return true;
    });
}

void s_MainMenu::onMuteTouch() {
    soundMute = !soundMute;
    if (soundMute)
        stopBGM();
    else
        startBGM();
    showMuteToggle();
}

void registerMainMenuScene() {
    platform::registerScene("s_MainMenu", [] { return std::make_unique<s_MainMenu>(); });
}
