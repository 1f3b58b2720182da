/*
 * Imitates a social network with alert boxes and reports outcomes to a single listener, the one
 * given to the latest socialLogin. Answers to an alert are emitted from its callback, while
 * outcomes already known during the call go through a zero-delay timer. The sign-in outlasts the
 * scene, but the listener does not. openUrl stands apart and uses none of this state.
 */
#include "platform/social.h"

#include <SDL.h>

#include <optional>

#include "platform/runtime.h"
#include "platform/scene.h"
#include "platform/timer.h"
#include "platform/ui_alert.h"

namespace platform {

namespace {

struct SocialClient {
    std::string loggedInApp;
    SocialListener listener;
    // The listener belongs to the scene that logged in: leaving it drops the listener and what is
    // still on its way to it.
    std::optional<std::string> listenerScene;
    Listener sceneExit;
    int generation = 0;  // listeners taken so far
};

SocialClient& client() {
    static SocialClient c;
    return c;
}

void emit(const SocialEvent& e) {
    // Calls a copy, because the listener may log in again or leave its scene, and either replaces
    // the stored function while it is running.
    if (SocialListener l = client().listener) l(e);
}

/// Emits from the timers, to the listener of now only: a later login's listener never hears it.
void emitLater(const SocialEvent& e) {
    // The generation is captured now and compared when the timer fires: an event queued at 1 is
    // dropped if another login has made it 2. After a scene exit the number is unchanged, but emit
    // finds no listener.
    performWithDelay(0, [e, generation = client().generation](const TimerEvent&) {
        if (generation == client().generation) emit(e);
    });
}

void takeListener(SocialListener listener) {
    SocialClient& c = client();
    ++c.generation;
    c.listener = std::move(listener);
    c.listenerScene = currentSceneName();
    // One exit hook serves all logins, since it looks up the current listenerScene each time it
    // runs.
    if (!c.sceneExit.active()) {
        c.sceneExit = addSceneExitListener([](const std::string& left) {
            SocialClient& c = client();
            // A listener taken while no scene was shown has no listenerScene, which equals no
            // name, so scene exits leave it in place.
            if (c.listenerScene != left) return;
            c.listener = nullptr;
            c.listenerScene.reset();
        });
    }
}

std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& item : items) out += (out.empty() ? "" : ", ") + item;
    return out;
}

std::string param(const std::map<std::string, std::string>& params, const std::string& key) {
    auto it = params.find(key);
    return it == params.end() ? std::string() : it->second;
}

}  // namespace

void socialLogin(const std::string& appId, const std::vector<std::string>& permissions, SocialListener listener) {
    // Comes before the early return, so a repeated login also switches listeners, and the event
    // queued below carries the new generation.
    takeListener(std::move(listener));
    // Another app id asks again; cancelling that alert keeps the earlier sign-in.
    if (!client().loggedInApp.empty() && client().loggedInApp == appId) {
        emitLater({"session", "login", {}, false, false});
        return;
    }
    std::string message = "Social network stand-in (no network here).\nApplication: " + appId +
                          "\nPermissions asked for: " + (permissions.empty() ? "none" : joined(permissions));
    showAlert("Sign in", message, {"Sign in", "Cancel"}, [appId](const AlertEvent& e) {
        bool confirmed = e.action == AlertEvent::Action::clicked && e.buttonIndex == 0u;
        // Stored before the event goes out, so a listener that opens a dialog straight away
        // already counts as signed in.
        if (confirmed) client().loggedInApp = appId;
        emit({"session", confirmed ? "login" : "loginCancelled", {}, false, false});
    });
}

bool socialLoggedIn() { return !client().loggedInApp.empty(); }
void socialLogout() { client().loggedInApp.clear(); }

void socialShowDialog(const std::string& action, const std::map<std::string, std::string>& params) {
    auto fail = [](const std::string& why) {
        logLine("social: " + why);
        emitLater({"dialog", {}, why, false, true});
    };
    if (!socialLoggedIn()) return fail("dialog \"" + action + "\" without a sign-in");
    std::string title, message, confirm, done;
    if (action == "feed") {
        title = "Post to your feed";
        message = param(params, "name") + "\n\n" + param(params, "description") + "\n\n" + param(params, "link");
        confirm = "Post";
        done = "posted";
    } else if (action == "apprequests") {
        title = "Invite friends";
        message = param(params, "message");
        confirm = "Send";
        done = "sent";
    } else {
        return fail("unknown dialog \"" + action + "\"");
    }
    showAlert(title, message, {confirm, "Cancel"}, [done](const AlertEvent& e) {
        // Anything but a click on the first button counts as cancelled, including an alert that
        // ends without a click.
        bool confirmed = e.action == AlertEvent::Action::clicked && e.buttonIndex == 0u;
        emit({"dialog", {}, confirmed ? done : "cancelled", confirmed, false});
    });
}

bool openUrl(const std::string& url) {
    if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) {
        logLine("openUrl: not a web link: " + url);
        return false;
    }
    if (Runtime* r = currentRuntime(); !r || r->headless()) {
        logLine("openUrl: headless, not opening " + url);
        return false;
    }
    if (SDL_OpenURL(url.c_str()) != 0) {
        logLine("openUrl: cannot open " + url + ": " + SDL_GetError());
        return false;
    }
    return true;
}

}  // namespace platform
