/*
 * Registers the screens, runs the global set-up and shows a picture that a timer later swaps for
 * the login scene.
 */
#include "shared/startup.h"

#include "platform/scene.h"
#include "match/game.h"
#include "platform/timer.h"
#include "screens/s_Login.h"
#include "screens/s_Credits.h"
#include "screens/s_Inst.h"
#include "screens/s_MainMenu.h"
#include "screens/s_MapSelect.h"
#include "screens/s_MultiPlayGUI.h"
#include "screens/s_NumPlayers.h"
#include "screens/s_Options.h"
#include "screens/s_Store.h"
#include "shared/globals.h"

void registerScreens() {
    registerLoginScene();
    registerMainMenuScene();
    registerOptionsScene();
    registerInstScene();
    registerCreditsScene();
    registerStoreScene();
    registerGameScene();
    registerNumPlayersScene();
    registerMultiPlayGUIScene();
    registerMapSelectScene();
}

platform::DisplayObject startGame() {
    registerScreens();
    globalsSetup();
    auto logo = platform::newImage(platform::stage(), "images/orvex.jpg");
    logo.setName("startupPicture");
    logo.setPosition(centerX, centerY);
    // startGame returns while the picture still shows, so the callback keeps its own copy of logo
    // instead of a reference to the local; mutable lets it call removeSelf on that copy.
    platform::performWithDelay(startupPictureMs, [logo](const platform::TimerEvent&) mutable {
        logo.removeSelf();
        platform::gotoScene("s_Login", 0);
    });
    return logo;
}
