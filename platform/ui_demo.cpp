/*
 * Lays out one screen of sample controls and reports what they do in a status line and the log.
 * Nearly every callback goes through the shared `say` function, so a new control needs only an
 * options struct and a call to it. The right-hand column comes from a table of actions, each run
 * by its own button. Handles are mostly dropped, as the buttons' and the picker's touch listeners
 * hold their state.
 */
#include "platform/ui_demo.h"

#include <memory>

#include "platform/ads.h"
#include "platform/runtime.h"
#include "platform/social.h"
#include "platform/ui_alert.h"
#include "platform/ui_button.h"
#include "platform/ui_picker.h"
#include "platform/ui_spinner.h"
#include "platform/ui_textfield.h"

namespace platform {

namespace {

Text demoLabel(const Group& g, const std::string& text, double left, double top, double size = 22) {
    TextOptions t;
    t.text = text;
    t.left = left;
    t.top = top;
    t.fontSize = size;
    return newText(g, t);
}

}  // namespace

void buildControlsDemo(const Group& parent) {
    Group g = newGroup(parent);
    g.setName("controlsDemo");
    // Made before the other objects so that they are drawn over it.
    Shape background = newRect(g, 0, 0, contentWidth, contentHeight);
    background.setFillColor({34, 40, 52, 255});
    demoLabel(g, "Controls", 360, 24, 36);  // clear of the banner at the top left
    // Shared, because each callback holds its own copy of `say` and uses it after this function
    // has returned.
    auto status = std::make_shared<Text>(demoLabel(g, "Touch a control.", 40, 716, 20));
    status->setName("demoStatus");
    status->setReferencePoint(ReferencePoint::centerLeft);  // new texts grow to the right
    auto say = [status](const std::string& line) {
        status->setText(line);
        logLine("demo: " + line);
    };

    // Buttons: one acting on press, one on release.
    ButtonOptions b;
    b.id = "demoPress";
    b.label = "On press";
    b.left = 40;
    b.top = 100;
    b.actsOn = ButtonActsOn::press;
    b.onAction = [say](const ButtonEvent&) { say("\"On press\" acted as the touch began"); };
    newButton(g, b);
    // The same options serve again: top, width and height carry over, so only what differs is set.
    // The first button spans 40 to 240, which leaves 20 before this one.
    b.id = "demoRelease";
    b.label = "On release";
    b.left = 260;
    b.actsOn = ButtonActsOn::release;
    b.onAction = [say](const ButtonEvent&) { say("\"On release\" acted as the touch ended on it"); };
    newButton(g, b);

    // Text fields.
    demoLabel(g, "Name:", 40, 200);
    TextFieldOptions f;
    f.id = "demoName";
    f.left = 150;
    f.top = 185;
    f.height = 56;
    f.fontSize = 20;
    f.text = "Player One";
    f.onEvent = [say](const TextFieldEvent& e) {
        if (e.phase == TextFieldPhase::submitted) say("name submitted");
    };
    newTextField(g, f);
    demoLabel(g, "Password:", 40, 270);
    f.id = "demoPassword";
    f.top = 255;
    f.secure = true;
    f.text = "secret";
    // Cleared, or the password field would inherit the handler above and report its submit as the
    // name's.
    f.onEvent = {};
    TextField password = newTextField(g, f);
    password.focus();

    // A picker over many rows.
    demoLabel(g, "Picker:", 40, 340);
    std::vector<std::string> rows;
    for (int i = 1; i <= 239; ++i) rows.push_back("Row " + std::to_string(i));
    PickerOptions p;
    p.id = "demoPicker";
    p.left = 150;
    p.top = 330;
    p.labels = rows;
    // Indexes count from 0 while the labels count from 1, so this selects "Row 3".
    p.selected = 2;
    // The callback owns a copy of the labels, as the local vector is gone by the time a row is
    // picked.
    p.onChange = [say, rows](std::size_t i) { say("picked " + rows[i]); };
    newPickerWheel(g, p);

    // Spinner.
    demoLabel(g, "Spinner:", 40, 560);
    SpinnerOptions s;
    s.id = "demoSpinner";
    s.file = "images/spinner.png";
    s.centerX = 190;
    s.centerY = 574;
    newSpinner(g, s);

    // Alert, ads and the social dialogs.
    adsInit("placeholder", "demo-banner", [say](const AdEvent& e) { say("ad " + e.phase + " (" + e.unitId + ")"); });
    struct Action { const char* id; const char* label; std::function<void()> run; };
    std::vector<Action> actions = {
        {"demoAlert", "Alert",
         [say] {
             // Either answer is only reported, and nothing is left or lost. The line break splits
             // the message into two centred texts.
             showAlert("Exit", "Are you sure, you want to leave the match?\nYou will lose the match!", {"Yes", "No"},
                       [say](const AlertEvent& e) {
                           // Tests whether an index is present, not its value, so "Yes" (index 0)
                           // counts as a click and reads "button 1". Without an index the alert
                           // was dismissed.
                           say(e.buttonIndex ? "alert: button " + std::to_string(*e.buttonIndex + 1)
                                             : std::string("alert dismissed"));
                       });
         }},
        {"demoBanner", "Banner ad", [] { adsShow(AdKind::banner, 0, 0, "demo-banner"); }},
        {"demoInterstitial", "Full ad", [] { adsShow(AdKind::interstitial, 0, 0, "demo-interstitial"); }},
        {"demoShare", "Share",
         [say] {
             // The dialog opens from the login event rather than right after the call, so a login
             // that does not succeed never shows it. Any other event goes to the status line: a
             // session event with its phase, other types with their response.
             socialLogin("demo-app", {"publish_actions"}, [say](const SocialEvent& e) {
                 if (e.type == "session" && e.phase == "login") {
                     socialShowDialog("feed", {{"name", "Kolvane"},
                                               {"description", "I got 1st position in an intense fighting match."},
                                               {"link", "https://example.org/kolvane/store"}});
                 } else {
                     say("social " + e.type + ": " + (e.type == "session" ? e.phase : e.response));
                 }
             });
         }},
        {"demoInvite", "Invite",
         [say] {
             // Logs in again on its own rather than relying on Share having been pressed first.
             socialLogin("demo-app", {"publish_actions"}, [say](const SocialEvent& e) {
                 if (e.type == "session" && e.phase == "login") {
                     socialShowDialog("apprequests", {{"message", "You should download this game!"}});
                 } else {
                     say("social " + e.type + ": " + (e.type == "session" ? e.phase : e.response));
                 }
             });
         }},
    };
    // The five buttons start at 100, 180, 260, 340 and 420; at the default height of 60 that
    // leaves 20 between them.
    double top = 100;
    for (const Action& a : actions) {
        ButtonOptions o;
        o.id = a.id;
        o.label = a.label;
        o.left = 560;
        o.top = top;
        o.width = 220;
        // Copies the function out of the table, since `actions` is destroyed when this function
        // returns and the button lives on.
        o.onAction = [run = a.run](const ButtonEvent&) { run(); };
        newButton(g, o);
        top += 80;
    }
}

}  // namespace platform
