#pragma once
// Social-network client stand-in: no social network can be reached, so login and the dialogs are
// in-game dialogs that show what would be signed in to, posted or sent, with a confirm and a
// cancel. Events go to the listener of the last login until the scene shown at that login is left
// (its dialogs close with it). Links open in the desktop's browser.
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace platform {

struct SocialEvent {
    std::string type;      ///< "session" or "dialog".
    std::string phase;     ///< session: "login" or "loginCancelled".
    std::string response;  ///< dialog: "posted", "sent" or "cancelled"; or why it failed.
    bool didComplete = false;  ///< dialog: confirmed.
    bool isError = false;
};
using SocialListener = std::function<void(const SocialEvent&)>;

/// Signs in with the application id and permissions; `listener` then gets the "session" event of
/// this login and the "dialog" events of later dialogs. Once signed in to that id, a later login
/// raises "login" again on the next frame without asking.
void socialLogin(const std::string& appId, const std::vector<std::string>& permissions, SocialListener listener);
bool socialLoggedIn();
/// Forgets the sign-in (the next login asks again).
void socialLogout();

/// Opens a dialog: "feed" with `name`, `description` and `link`, or "apprequests" with `message`.
/// Without a sign-in, or for another action, the listener gets a "dialog" event with isError.
void socialShowDialog(const std::string& action, const std::map<std::string, std::string>& params);

/// Opens an http(s) link in the desktop's browser; false (and a log line) when it cannot. Headless
/// runs never start a browser.
bool openUrl(const std::string& url);

}  // namespace platform
