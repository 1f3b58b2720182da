// The drawn controls, the ad and social stand-ins and the demo, in a headless harness.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/ads.h"
#include "platform/harness.h"
#include "platform/input.h"
#include "platform/scene.h"
#include "platform/social.h"
#include "platform/ui_alert.h"
#include "platform/ui_button.h"
#include "platform/ui_demo.h"
#include "platform/ui_picker.h"
#include "platform/ui_spinner.h"
#include "platform/ui_textfield.h"

using namespace platform;

namespace {

class Ui : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        h = std::make_unique<Harness>();
    }
    void TearDown() override { h.reset(); }

    // Every text the display list holds right now.
    std::vector<std::string> drawnTexts() const {
        std::vector<std::string> out;
        for (const DisplayObject& o : findObjects([](const DisplayObject& o) { return o.kind() == ObjectKind::text; })) {
            out.push_back(Text::from(o).text());
        }
        return out;
    }
    void press(double x, double y) {
        h->touchBegan(1, x, y);
        h->frames(1);
    }
    void release(double x, double y) {
        h->touchEnded(1, x, y);
        h->frames(1);
    }
    void tapCentre(const DisplayObject& o) {
        Bounds b = o.contentBounds();
        h->tap((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
    }

    std::unique_ptr<Harness> h;
};

}  // namespace

TEST_F(Ui, ButtonActsOnPressOrOnReleaseInside) {
    int pressActs = 0, releaseActs = 0;
    ButtonOptions o;
    o.id = "p";
    o.label = "Back";
    o.left = 100;
    o.top = 100;
    o.width = 100;
    o.height = 50;
    o.actsOn = ButtonActsOn::press;
    o.onAction = [&](const ButtonEvent& e) {
        ++pressActs;
        EXPECT_EQ(e.id, "p");
    };
    Button onPress = newButton({}, o);
    o.id = "r";
    o.top = 300;
    o.actsOn = ButtonActsOn::release;
    o.onAction = [&](const ButtonEvent&) { ++releaseActs; };
    Button onRelease = newButton({}, o);

    press(150, 125);
    EXPECT_EQ(pressActs, 1);
    EXPECT_TRUE(onPress.pressed());
    release(150, 125);
    EXPECT_FALSE(onPress.pressed());
    EXPECT_EQ(pressActs, 1);

    press(150, 325);
    EXPECT_EQ(releaseActs, 0);
    EXPECT_TRUE(onRelease.pressed());
    h->touchMoved(1, 400, 325);  // slid off: the pressed look goes, and ending there does nothing
    h->frames(1);
    EXPECT_FALSE(onRelease.pressed());
    release(400, 325);
    EXPECT_EQ(releaseActs, 0);
    press(150, 325);
    release(160, 330);
    EXPECT_EQ(releaseActs, 1);
    EXPECT_EQ(onRelease.label(), "Back");
}

TEST_F(Ui, AlertCallbackGetsTheIndexOfThePressedButton) {
    for (std::size_t pick = 0; pick < 3; ++pick) {
        std::vector<AlertEvent> got;
        Alert a = showAlert("Exit", "Sure?\nYou will lose the match!", {"Yes", "No", "Maybe"},
                            [&](const AlertEvent& e) { got.push_back(e); });
        h->frames(1);
        EXPECT_TRUE(got.empty());  // showing it never waits for an answer
        tapCentre(h->find("alertButton" + std::to_string(pick + 1)));
        ASSERT_EQ(got.size(), 1u) << pick;
        EXPECT_EQ(got[0].action, AlertEvent::Action::clicked);
        EXPECT_EQ(got[0].buttonIndex, pick);
        EXPECT_FALSE(a.isOpen());
        EXPECT_FALSE(h->find("alert"));
    }
}

TEST_F(Ui, AlertKeepsLineBreaksIsModalAndTheBackKeyDismissesIt) {
    int below = 0;
    Shape under = newRect({}, 0, 0, contentWidth, contentHeight);
    under.addTap([&](const TapEvent&) { return ++below, true; });
    under.addTouch([&](const TouchEvent&) { return ++below, true; });
    std::vector<AlertEvent> got;
    showAlert("You need an Update!", "Your game version is very old, You must update to play.\nUpdate is free.", {"OK"},
              [&](const AlertEvent& e) { got.push_back(e); });
    newRect({}, 0, 0, 50, 50);  // made later, still under the alert once a frame ran
    h->frames(1);
    EXPECT_TRUE(h->findText("Update is free."));
    EXPECT_TRUE(h->findText("Your game version is very old, You must update to play."));

    h->tap(20, 20);  // on the shade, away from the panel
    EXPECT_EQ(below, 0);
    EXPECT_TRUE(got.empty());

    h->key("back", KeyPhase::down);
    h->key("back", KeyPhase::up);
    h->frames(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].action, AlertEvent::Action::cancelled);
    EXPECT_FALSE(got[0].buttonIndex);
    h->tap(20, 20);
    EXPECT_GT(below, 0);  // the scene takes touches again
}

// A dialog answers the back key before any screen's handler, the newest first; other keys pass on.
TEST_F(Ui, DialogsTakeTheBackKeyBeforeTheScreenNewestFirst) {
    std::vector<std::string> screen;
    addKeyListener([&](const KeyEvent& e) {
        screen.push_back(e.keyName);
        return true;
    });
    std::vector<std::string> closed;
    showAlert("first", "", {"OK"}, [&](const AlertEvent&) { closed.push_back("first"); });
    showAlert("second", "", {"OK"}, [&](const AlertEvent&) { closed.push_back("second"); });
    const auto key = [&](const std::string& name) {
        h->key(name, KeyPhase::down);
        h->key(name, KeyPhase::up);
        h->frames(1);
    };
    key("volumeUp");
    EXPECT_EQ(screen, (std::vector<std::string>{"volumeUp", "volumeUp"}));
    key("back");
    EXPECT_EQ(closed, std::vector<std::string>{"second"});
    EXPECT_TRUE(dialogOpen());
    key("back");
    EXPECT_EQ(closed, (std::vector<std::string>{"second", "first"}));
    EXPECT_FALSE(dialogOpen());
    EXPECT_EQ(screen.size(), 2u) << "the screen saw no back key while a dialog showed";
    key("back");
    EXPECT_EQ(screen.size(), 4u);
}

namespace {
struct EmptyScene : Scene {};
}  // namespace

// Leaving a scene closes the dialogs opened while it was shown, and the social client's answers
// still on their way to that scene's listener are dropped.
TEST_F(Ui, LeavingASceneClosesItsDialogsAndDropsItsSocialAnswers) {
    registerScene("one", [] { return std::make_unique<EmptyScene>(); });
    registerScene("two", [] { return std::make_unique<EmptyScene>(); });
    std::vector<std::string> closed;
    showAlert("before any scene", "", {"OK"}, [&](const AlertEvent&) { closed.push_back("before"); });
    gotoScene("one");
    showAlert("in one", "", {"OK"}, [&](const AlertEvent& e) {
        closed.push_back(e.action == AlertEvent::Action::cancelled ? "one cancelled" : "one answered");
    });
    socialLogout();
    std::vector<std::string> social;
    const auto listener = [&](const SocialEvent& e) { social.push_back(e.type + ":" + e.phase + e.response); };
    socialLogin("app-1", {}, listener);
    h->frames(1);
    tapCentre(h->find("alertButton1"));  // the newest: sign in
    ASSERT_EQ(social, std::vector<std::string>{"session:login"});
    socialLogin("app-1", {}, listener);  // signed in: the answer comes next frame
    gotoScene("two");
    h->frames(2);
    EXPECT_EQ(closed, std::vector<std::string>{"one cancelled"});
    EXPECT_EQ(social, std::vector<std::string>{"session:login"}) << "an answer reached the left scene";
    EXPECT_EQ(h->findAll("alert").size(), 1u) << "a dialog of no scene stays";
    // The next scene's login, made while the left scene's answer is still on its way, gets its
    // own answer only.
    socialLogin("app-1", {}, listener);
    gotoScene("one");
    int answers = 0;
    socialLogin("app-1", {}, [&](const SocialEvent&) { ++answers; });
    h->frames(2);
    EXPECT_EQ(social.size(), 1u);
    EXPECT_EQ(answers, 1);
    socialLogout();
}

TEST_F(Ui, SecureFieldNeverPutsItsTextIntoTheDisplayList) {
    TextFieldOptions o;
    o.id = "pw";
    o.left = 200;
    o.top = 300;
    o.secure = true;
    TextField pw = newTextField({}, o);
    pw.focus();
    h->frames(1);
    h->textInput("hun");
    h->textInput("t\xC3\xA9r2");  // a character of two bytes draws one bullet
    h->frames(1);
    EXPECT_EQ(pw.text(), "hunt\xC3\xA9r2");
    bool bullets = false;
    for (const std::string& t : drawnTexts()) {
        EXPECT_EQ(t.find("hun"), std::string::npos) << t;
        EXPECT_EQ(t.find("r2"), std::string::npos) << t;
        if (t == "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2") bullets = true;
    }
    EXPECT_TRUE(bullets);
    pw.setText("set by code");
    h->frames(1);
    for (const std::string& t : drawnTexts()) EXPECT_EQ(t.find("code"), std::string::npos) << t;
}

TEST_F(Ui, FieldTypesWhileFocusedEvenOffScreenAndReportsItsPhases) {
    std::vector<TextFieldPhase> phases;
    TextFieldOptions o;
    o.id = "chat";
    o.left = 0;
    o.top = -200;  // above the screen, like the match's chat field
    o.onEvent = [&](const TextFieldEvent& e) { phases.push_back(e.phase); };
    TextField chat = newTextField({}, o);
    o.id = "other";
    o.top = 300;
    o.onEvent = {};
    TextField other = newTextField({}, o);

    h->textInput("ignored");  // nobody has the focus
    h->frames(1);
    chat.focus();
    h->textInput("gg \xC3\xA9");
    h->rawKey("Backspace", KeyPhase::down);  // drops the whole two-byte character
    h->rawKey("Backspace", KeyPhase::up);
    h->textInput("!");
    h->rawKey("Return", KeyPhase::down);
    h->frames(1);
    EXPECT_EQ(chat.text(), "gg !");
    EXPECT_EQ(other.text(), "");
    chat.blur();
    h->frames(1);
    EXPECT_FALSE(chat.hasFocus());
    using P = TextFieldPhase;
    EXPECT_EQ(phases, (std::vector<P>{P::began, P::editing, P::editing, P::editing, P::submitted, P::ended}));

    tapCentre(other);  // a tap moves the focus
    EXPECT_TRUE(other.hasFocus());
    h->textInput("x");
    h->frames(1);
    EXPECT_EQ(other.text(), "x");
    EXPECT_EQ(chat.text(), "gg !");

    // A text longer than the box keeps all it was given and draws only its end, inside the box.
    std::string longText(200, 'w');
    other.setText(longText + "END");
    h->frames(1);
    EXPECT_EQ(other.text(), longText + "END");
    Text drawn;
    for (const DisplayObject& o : findObjects([](const DisplayObject& o) { return o.kind() == ObjectKind::text; }, other)) {
        drawn = Text::from(o);
    }
    EXPECT_LE(drawn.contentBounds().xMax, other.contentBounds().xMax);
    EXPECT_TRUE(drawn.text().ends_with("wEND")) << drawn.text();
}

TEST_F(Ui, RemovedFieldTakesNoMoreTyping) {
    TextFieldOptions o;
    o.id = "f";
    TextField f = newTextField({}, o);
    f.focus();
    h->frames(1);
    f.removeSelf();
    h->textInput("late");
    h->frames(2);
    EXPECT_EQ(f.text(), "");
    EXPECT_FALSE(keyboardFocus());
}

TEST_F(Ui, PickerSelectsByDragAndByTapAndStaysInRange) {
    std::vector<std::string> labels;
    for (int i = 1; i <= 239; ++i) labels.push_back("Country " + std::to_string(i));
    std::vector<std::size_t> changes;
    PickerOptions o;
    o.id = "picker";
    o.left = 200;
    o.top = 300;
    o.rowHeight = 40;
    o.visibleRows = 5;
    o.labels = labels;
    o.onChange = [&](std::size_t i) { changes.push_back(i); };
    PickerWheel p = newPickerWheel({}, o);
    h->frames(1);
    EXPECT_EQ(p.selectedLabel(), "Country 1");  // the first row until turned
    const double mid = 300 + 100;

    h->touchBegan(1, 300, mid);
    h->touchMoved(1, 300, mid - 60);
    h->touchMoved(1, 300, mid - 115);  // three rows and a bit up: snaps to row index 3
    h->touchEnded(1, 300, mid - 115);
    h->frames(1);
    EXPECT_EQ(p.selectedLabel(), "Country 4");
    EXPECT_EQ(changes, std::vector<std::size_t>{3});

    h->tap(300, mid + 80);  // two rows below the middle
    EXPECT_EQ(p.selectedIndex(), 5u);

    h->touchBegan(1, 300, mid);
    h->touchMoved(1, 300, mid + 2000);  // far past the first row
    h->touchEnded(1, 300, mid + 2000);
    h->frames(1);
    EXPECT_EQ(p.selectedIndex(), 0u);
    p.setSelectedIndex(10000);
    EXPECT_EQ(p.selectedLabel(), "Country 239");
    // Only the rows in view are drawn.
    std::size_t shown = 0;
    for (const std::string& t : drawnTexts()) shown += t.rfind("Country ", 0) == 0;
    EXPECT_LE(shown, 7u);
}

TEST_F(Ui, PickerWheelTurnsByRowsOverItsBoxAndStopsAtTheEnds) {
    std::vector<std::size_t> changes;
    PickerOptions o;
    o.id = "picker";
    o.left = 200;
    o.top = 300;  // the box is 200..400 across, 300..500 down
    o.labels = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"};
    o.onChange = [&](std::size_t i) { changes.push_back(i); };
    PickerWheel p = newPickerWheel({}, o);
    // A second picker beside it keeps to its own box, for the wheel and for touches.
    o.left = 600;
    o.onChange = nullptr;
    PickerWheel other = newPickerWheel({}, o);
    h->frames(1);
    struct Turn {
        double x, y;
        int amount;
        std::size_t selected;
    };
    for (Turn t : {Turn{300, 400, -3, 3},   // down: towards the last row
                   Turn{210, 310, 1, 2},    // up, near a corner
                   Turn{300, 280, -1, 2},   // above the box
                   Turn{150, 400, -1, 2},   // left of it
                   Turn{300, 400, 0, 2},
                   Turn{300, 400, 50, 0},   // stops at the first row
                   Turn{300, 400, 1, 0},
                   Turn{300, 490, -50, 9},  // and at the last
                   Turn{300, 400, -1, 9}}) {
        h->wheel(t.x, t.y, t.amount);
        h->frames(1);
        EXPECT_EQ(p.selectedIndex(), t.selected) << t.x << "," << t.y << " turned " << t.amount;
    }
    EXPECT_EQ(changes, (std::vector<std::size_t>{3, 2, 0, 9}));
    EXPECT_EQ(other.selectedIndex(), 0u);
    EXPECT_TRUE(h->findText("j"));  // the rows in view follow

    // While a finger drags the rows the wheel waits; after, it goes on from where the drag left.
    const double mid = 400;
    h->touchBegan(1, 300, mid);
    h->touchMoved(1, 300, mid + 80);  // two rows down: towards the first row
    h->wheel(300, mid, 5);
    h->frames(1);
    h->touchEnded(1, 300, mid + 80);
    h->frames(1);
    EXPECT_EQ(p.selectedIndex(), 7u);
    h->wheel(300, mid, -1);
    h->frames(1);
    EXPECT_EQ(p.selectedIndex(), 8u);
    EXPECT_EQ(changes, (std::vector<std::size_t>{3, 2, 0, 9, 7, 8}));

    // A removed picker hears nothing, whether a handle keeps it or not.
    p.removeSelf();
    other.removeSelf();
    other = {};
    h->wheel(300, mid, 1);
    h->wheel(700, mid, 1);
    h->frames(1);
    EXPECT_EQ(p.selectedIndex(), 0u);
    EXPECT_EQ(changes.size(), 6u);
}

TEST_F(Ui, SpinnerTurnsThroughItsFramesAndLoops) {
    SpinnerOptions o;
    o.id = "spin";
    o.file = "images/spinner.png";
    Sprite s = newSpinner({}, o);
    ASSERT_TRUE(s) << "images/spinner.png missing from the resources";
    h->frames(1);
    std::vector<int> seen;
    for (int i = 0; i < 120; ++i) {  // 2000 ms: more than one 1600 ms turn
        h->frames(1);
        if (seen.empty() || seen.back() != s.frame()) seen.push_back(s.frame());
    }
    ASSERT_GE(seen.size(), 9u);
    EXPECT_EQ(std::vector<int>(seen.begin(), seen.begin() + 9), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 1}));
}

TEST_F(Ui, AdPlaceholdersShowHideAndReportToTheListener) {
    std::vector<std::string> events;
    adsShow(AdKind::banner, 0, 0, "u1");  // before adsInit: nothing
    EXPECT_FALSE(adShowing());
    adsInit("placeholder", "banner-1", [&](const AdEvent& e) { events.push_back(e.phase + ":" + e.unitId); });
    adsShow(AdKind::banner, 0, 0);
    EXPECT_EQ(adShowingUnit(), "banner-1");
    EXPECT_EQ(h->find("adBanner").contentBounds().xMax, 320);
    adsShow(AdKind::interstitial, 0, 0, "inter-1");  // hides the banner first
    EXPECT_FALSE(h->find("adBanner"));
    EXPECT_EQ(adShowingUnit(), "inter-1");
    tapCentre(h->find("adClose"));
    EXPECT_FALSE(adShowing());
    EXPECT_EQ(events, (std::vector<std::string>{"shown:banner-1", "shown:inter-1", "closed:inter-1"}));
    // The back key closes the interstitial as its close control does, and nothing else sees it;
    // the banner leaves the key alone.
    adsShow(AdKind::interstitial, 0, 0, "inter-2");
    h->key("back", KeyPhase::down);
    h->key("back", KeyPhase::up);
    h->frames(1);
    EXPECT_FALSE(adShowing());
    EXPECT_EQ(events.back(), "closed:inter-2");
    EXPECT_FALSE(h->runtime().exitRequested());
    adsShow(AdKind::banner, 0, 0);
    EXPECT_FALSE(dialogOpen());
    adsHide();
}

TEST_F(Ui, SocialLoginThenFeedPostShowsWhatWouldBePosted) {
    socialLogout();
    std::vector<std::string> events;
    auto listener = [&](const SocialEvent& e) { events.push_back(e.type + ":" + e.phase + e.response); };
    socialLogin("app-1", {"publish_actions"}, listener);
    h->frames(1);
    tapCentre(h->find("alertButton2"));  // Cancel
    socialLogin("app-1", {"publish_actions"}, listener);
    h->frames(1);
    tapCentre(h->find("alertButton1"));  // Sign in
    socialShowDialog("feed", {{"name", "Orvex Games - Kolvane Multiplayer"},
                              {"description", "Damn...I lost a fight.\nSecond line"},
                              {"link", "https://example.org/store"}});
    h->frames(1);
    EXPECT_TRUE(h->findText("Damn...I lost a fight."));
    EXPECT_TRUE(h->findText("https://example.org/store"));
    tapCentre(h->find("alertButton1"));  // Post
    socialLogin("app-1", {"publish_actions"}, listener);  // signed in: no dialog, login next frame
    h->frames(2);
    EXPECT_FALSE(h->find("alert"));
    EXPECT_EQ(events, (std::vector<std::string>{"session:loginCancelled", "session:login", "dialog:posted",
                                                "session:login"}));
}

TEST_F(Ui, ControlsDemoBuildsAndDrawsHeadless) {
    buildControlsDemo();
    h->frames(10);
    for (const char* name : {"demoPress", "demoRelease", "demoName", "demoPassword", "demoPicker", "demoSpinner",
                             "demoAlert", "demoBanner", "demoShare"}) {
        EXPECT_TRUE(h->find(name)) << name;
    }
    for (const std::string& t : drawnTexts()) EXPECT_EQ(t.find("secret"), std::string::npos);
    tapCentre(h->find("demoBanner"));
    h->frames(1);
    EXPECT_TRUE(h->renderPng("controls_demo.png"));
    tapCentre(h->find("demoAlert"));
    h->frames(1);
    EXPECT_TRUE(h->renderPng("controls_demo_alert.png"));
}
