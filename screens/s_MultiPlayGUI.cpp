#include "screens/s_MultiPlayGUI.h"

#include "net/sck.h"
#include "platform/display.h"
#include "platform/input.h"
#include "platform/ui_spinner.h"
#include "screens/screenKit.h"
#include "shared/globals.h"

platform::Timer announceTimer;

namespace {

void leaveHub() {
    if (hub) hub->unsubscribe();
}

}  // namespace

void fallBackToBots() {
    leaveHub();
    botMode = true;
    onKeyEvent.remove();
    screenKit::changeScene("s_MapSelect");
}

void cancelMatching() {
    botTimer.cancel();
    // A publish on a closed client would connect it again.
    announceTimer.cancel();
    leaveHub();
    onKeyEvent.remove();
    screenKit::playBack();
    screenKit::changeScene("s_MainMenu");
}

void s_MultiPlayGUI::create(platform::Group& view) {
    screenKit::background(view, screenKit::plainBackground);

    screenKit::log("---------Sck.joinServer----------");
    bool joined = Sck.joinServer();
    screenKit::log(joined ? "true" : "false");

    if (joined) {
        // The box's centre lies 600 from the left edge.
        screenKit::boldText(view, "MATCHING PLAYERS", 600 - 300, centerY, 40).setName("lobbyStatus");
        announceTimer = platform::performWithDelay(announceDelayMs, [](const platform::TimerEvent&) {
            Sck.sendAvailable();
        });
        platform::SpinnerOptions s;
        s.id = "spinner";
        s.file = "images/spinner.png";
        s.frameWidth = 48;
        s.frameHeight = 48;
        s.numFrames = 8;
        s.periodMs = 1600;
        s.centerX = centerX;
        s.centerY = centerY - 48;
        s.start = true;
        platform::newSpinner(view, s);
    } else {
        platform::TextOptions t;
        t.text = "Connection failed!";
        t.left = centerX - 200;
        t.top = centerY;
        t.width = 600;
        t.height = 400;
        t.fontSize = 40;
        platform::newText(view, t).setName("lobbyStatus");
    }

    screenKit::backButton(view, cancelMatching, "Cancel", "cancelButton");
    onKeyEvent = platform::addKeyListener(
        [](const platform::KeyEvent& e) { return screenKit::handleKey(e, cancelMatching); });
    botTimer = platform::performWithDelay(lobbyWaitMs, [](const platform::TimerEvent&) { fallBackToBots(); });
}

void s_MultiPlayGUI::exit(platform::Group&) {
    // However the lobby is left, nothing of it may act later: an "Available" sent after the switch
    // to a match channel, or a fall-back out of the vote.
    announceTimer.cancel();
    botTimer.cancel();
}

void registerMultiPlayGUIScene() {
    platform::registerScene("s_MultiPlayGUI", [] { return std::make_unique<s_MultiPlayGUI>(); });
}
