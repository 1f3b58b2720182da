/*
 * Lays out the options screen and handles the links, the invitation and the logout. The key
 * handler belongs to the scene object and its action captures that object, so it is removed on the
 * ways out and once more in exit. Logging out undoes what the automatic sign-in relies on, the
 * user file and the stored password, before the sign-in screen opens.
 */
#include "screens/s_Options.h"

#include <cstdio>
#include <memory>

#include "platform/credentials.h"
#include "platform/input.h"
#include "platform/settings.h"
#include "screens/s_Login.h"
#include "shared/globals.h"

// One decimal is shown, so 2.0 reads "Version: 2.0". snprintf cuts an overlong number to the
// buffer instead of writing past it.
std::string s_Options::versionText(double version) {
    char text[64];
    std::snprintf(text, sizeof text, "Version: %.1f", version);
    return text;
}

// Handles both stages of an invitation: a completed login opens the request dialog, and the
// dialog's own event is merely logged. Other events, such as a login that did not succeed, are
// ignored.
void onInviteEvent(const platform::SocialEvent& event) {
    if (event.type == "session" && event.phase == "login")
        platform::socialShowDialog("apprequests", {{"message", "You should download this game!"}});
    else if (event.type == "dialog")
        screenKit::log("invitation: " + event.response);
}

void s_Options::create(platform::Group& view) {
    screenKit::background(view, screenKit::plainBackground);
    screenKit::boldText(view, "Options", centerX - 70, 40, 40);
    screenKit::boldText(view, "Kolvane Multiplayer", centerX - 180, centerY - 100, 40);
    screenKit::boldText(view, versionText(myVersion), centerX - 75, centerY, 30);
    screenKit::boldText(view, "Logged User: " + (loggedUser ? loggedUser->playername : std::string()), centerX - 120,
                        screenH - 200, 30);

    // The pictures act when a touch begins on them, without a sound.
    const struct {
        const char* file;
        double x;
        void (*action)();
    } pictures[] = {
        {"images/facebook_like.jpg", 150, [] { platform::openUrl(platform::settings().socialPageUrl); }},
        {"images/facebook_invite.jpg", screenW / 2,
         [] { platform::socialLogin(platform::settings().socialAppId, {"publish_actions"}, onInviteEvent); }},
        {"images/google_play.jpg", screenW - 150, [] { platform::openUrl(platform::settings().storeUrl); }},
    };
    for (const auto& p : pictures) {
        // The action is copied into the handler because the table is local to create and gone by
        // the time of a touch.
        screenKit::picture(view, p.file, p.x, screenH * 2 / 3).addTouch([action = p.action](const platform::TouchEvent& e) {
            if (e.phase == platform::TouchPhase::began) action();
            return true;
        });
    }

    screenKit::smallButton(view, "Logout", "Logout", screenW / 2 - 40, screenH - 100, platform::ButtonActsOn::press,
                           [this] { onLogout(); });
    screenKit::backButton(view, [this] { screenKit::backToMenu(keys_); }, "Back", "Back");
    screenKit::smallButton(view, "Credits", "Credits", 20, screenH - 70, platform::ButtonActsOn::release, [this] {
        screenKit::playClick();
        keys_.remove();
        screenKit::changeScene("s_Credits");
    });
    keys_.install([this] { screenKit::backToMenu(keys_); });
}

// The user file is overwritten first, as that is the step that can call the logout off: on failure
// the stored password is still untouched and the player stays on this screen. A password that
// can't be removed is only logged, and the logout goes on.
void s_Options::onLogout() {
    keys_.remove();
    screenKit::playClick();
    if (!saveJsonFile(platform::Json(""), "kv_users.json")) {
        // Still signed in: the handler comes back with the screen staying.
        screenKit::log("logout failed: the user file cannot be written");
        keys_.install([this] { screenKit::backToMenu(keys_); });
        return;
    }
    const std::string error = platform::removeSecret();
    if (!error.empty()) screenKit::log("stored password not removed: " + error);
    screenKit::log("logged out");
    screenKit::changeScene("s_Login");
}

void s_Options::exit(platform::Group&) { keys_.remove(); }

void registerOptionsScene() {
    platform::registerScene("s_Options", [] { return std::make_unique<s_Options>(); });
}
