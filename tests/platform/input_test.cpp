// Touches, focus, taps, hardware keys and key bindings.
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/input.h"
#include "support.h"

using namespace platform;

namespace {
std::string phaseName(TouchPhase p) {
    switch (p) {
        case TouchPhase::began: return "began";
        case TouchPhase::moved: return "moved";
        case TouchPhase::ended: return "ended";
        default: return "cancelled";
    }
}
}  // namespace

TEST_F(PlatformTest, UnhandledTouchFallsThroughToTheObjectBelow) {
    std::vector<std::string> log;
    auto below = newRect({}, 0, 0, 200, 200);
    auto above = newRect({}, 50, 50, 100, 100);
    auto hidden = newRect({}, 50, 50, 100, 100);
    hidden.setVisible(false);  // not hit-testable: never asked
    hidden.addTouch([&](const TouchEvent&) { log.push_back("hidden"); return true; });
    below.addTouch([&](const TouchEvent& e) { log.push_back("below " + phaseName(e.phase)); return true; });
    above.addTouch([&](const TouchEvent& e) {
        log.push_back("above " + phaseName(e.phase));
        return e.phase != TouchPhase::began;  // lets "began" go on
    });
    addGlobalTouchListener([&](const TouchEvent&) { log.push_back("global"); return true; });
    h->touchBegan(1, 100, 100);
    h->touchEnded(1, 100, 100);
    h->touchBegan(2, 500, 500);  // on nothing
    h->frames(1);
    EXPECT_EQ(log, (std::vector<std::string>{"above began", "below began", "above ended", "global"}));

    // Made hit-testable, the invisible one takes it first.
    log.clear();
    hidden.setHitTestable(true);
    h->tap(100, 100, 3);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "hidden");
}

TEST_F(PlatformTest, FocusedTouchGoesToItsObjectWhereverItMovesUntilReleased) {
    auto pad = newCircle({}, 100, 600, 80);
    auto other = newRect({}, 600, 0, 424, 768);
    std::vector<std::string> padLog, otherLog;
    pad.addTouch([&](const TouchEvent& e) {
        padLog.push_back(phaseName(e.phase));
        if (e.phase == TouchPhase::began) setFocus(pad, e.id);
        if (e.phase == TouchPhase::moved && e.x > 800) setFocus({}, e.id);
        return true;
    });
    other.addTouch([&](const TouchEvent& e) { otherLog.push_back(phaseName(e.phase)); return true; });
    h->touchBegan(7, 100, 600);
    h->touchMoved(7, 700, 300);  // over the other object: still the pad's
    h->touchMoved(7, 900, 300);  // the pad lets go here
    h->touchMoved(7, 950, 300);
    h->frames(1);
    EXPECT_EQ(padLog, (std::vector<std::string>{"began", "moved", "moved"}));
    EXPECT_EQ(otherLog, (std::vector<std::string>{"moved"}));
    EXPECT_FALSE(focusOf(7).valid());

    // Multitouch: a second finger on the other object while the first holds the pad.
    padLog.clear();
    otherLog.clear();
    h->touchBegan(1, 100, 600);
    h->touchBegan(2, 700, 100);
    h->touchMoved(1, 700, 100);
    h->touchEnded(2, 700, 100);
    h->touchEnded(1, 700, 100);
    h->frames(1);
    EXPECT_EQ(padLog, (std::vector<std::string>{"began", "moved", "ended"}));
    EXPECT_EQ(otherLog, (std::vector<std::string>{"began", "ended"}));
}

TEST_F(PlatformTest, RemovedFocusObjectLetsItsTouchFallBackToHitTesting) {
    auto a = newRect({}, 0, 0, 100, 100);
    auto b = newRect({}, 0, 0, 1024, 768);
    int bCount = 0;
    b.toBack();
    a.addTouch([&](const TouchEvent& e) { setFocus(a, e.id); return true; });
    b.addTouch([&](const TouchEvent&) { ++bCount; return true; });
    h->touchBegan(1, 50, 50);
    h->frames(1);
    a.removeSelf();
    h->touchMoved(1, 500, 500);
    h->frames(1);
    EXPECT_EQ(bCount, 1);
}

// A late callback that still names a removed object may not take a focus away from a live one.
TEST_F(PlatformTest, FocusGivenToARemovedObjectChangesNothing) {
    auto pad = newRect({}, 0, 0, 100, 100);
    auto gone = newRect({}, 500, 500, 10, 10);
    gone.removeSelf();
    pad.addTouch([&](const TouchEvent& e) { setFocus(pad, e.id); return true; });
    h->touchBegan(1, 50, 50);
    h->frames(1);
    setFocus(gone, 1);
    EXPECT_EQ(focusOf(1), pad);

    setKeyboardFocus(pad);
    setKeyboardFocus(gone);
    EXPECT_EQ(keyboardFocus(), pad);
}

TEST_F(PlatformTest, TapsAreShortTouchesThatStayInPlace) {
    auto r = newRect({}, 0, 0, 200, 200);
    std::vector<int> taps;
    r.addTap([&](const TapEvent& e) { taps.push_back(e.numTaps); return true; });
    h->tap(50, 50);
    h->tap(55, 50);  // soon after and near: a double tap
    EXPECT_EQ(taps, (std::vector<int>{1, 2}));
    taps.clear();
    h->touchBegan(1, 50, 50);
    h->touchMoved(1, 150, 50);
    h->touchEnded(1, 150, 50);  // a drag
    h->frames(1);
    h->touchBegan(1, 50, 50);
    h->frames(60);  // a long press
    h->touchEnded(1, 50, 50);
    h->frames(1);
    EXPECT_TRUE(taps.empty());
}

TEST_F(PlatformTest, BackClosesUnlessAHandlerTakesIt) {
    auto l = addKeyListener([](const KeyEvent& e) { return e.keyName == "back"; });
    h->key("back", KeyPhase::down);
    h->frames(1);
    EXPECT_FALSE(h->runtime().exitRequested());
    l.remove();
    h->rawKey("Escape", KeyPhase::down);  // the desktop's back
    h->frames(1);
    EXPECT_TRUE(h->runtime().exitRequested());
}

TEST_F(PlatformTest, KeyboardKeysMapToHardwareKeysAndBoundPoints) {
    std::vector<std::string> keys;
    addKeyListener([&](const KeyEvent& e) {
        keys.push_back(e.keyName + (e.phase == KeyPhase::down ? " down" : " up"));
        return true;
    });
    h->rawKey("=", KeyPhase::down);
    h->rawKey("-", KeyPhase::down);
    h->rawKey("-", KeyPhase::up);
    h->frames(1);
    EXPECT_EQ(keys, (std::vector<std::string>{"volumeUp down", "volumeDown down", "volumeDown up"}));

    // Two bound keys hold two touches at once.
    auto pad = newRect({}, 0, 600, 100, 100), button = newRect({}, 900, 600, 100, 100);
    std::vector<std::string> log;
    pad.addTouch([&](const TouchEvent& e) { log.push_back("pad " + phaseName(e.phase)); return true; });
    button.addTouch([&](const TouchEvent& e) { log.push_back("button " + phaseName(e.phase)); return true; });
    bindKeyToPoint("Left", 50, 650);
    bindKeyToPoint("Space", 950, 650);
    h->rawKey("Left", KeyPhase::down);
    h->rawKey("Space", KeyPhase::down);
    h->rawKey("Space", KeyPhase::up);
    h->frames(1);
    EXPECT_EQ(log, (std::vector<std::string>{"pad began", "button began", "button ended"}));
    // A keyboard focus (a text field) turns the bindings off; the keys become text.
    auto field = newRect({}, 0, 0, 10, 10);
    std::string typed;
    addTextInputListener([&](const TextInputEvent& e) { typed += e.text; });
    setKeyboardFocus(field);
    h->rawKey("Space", KeyPhase::down);
    h->textInput(" ");
    h->frames(1);
    EXPECT_EQ(log.size(), 3u);
    EXPECT_EQ(typed, " ");
    std::vector<bool> focusChanges;
    addKeyboardFocusListener([&](const DisplayObject& o) { focusChanges.push_back(o.valid()); });
    field.removeSelf();
    EXPECT_FALSE(keyboardFocus().valid());
    EXPECT_EQ(focusChanges, std::vector<bool>{false});  // its removal let the keyboard go
    unbindKey("Left");  // the held pad touch is let go
    EXPECT_EQ(log.back(), "pad cancelled");
}

// A bound key presses its control only while the control is shown and no dialog holds the keys;
// the release of a press that acted ends its touch whatever came up meanwhile.
TEST_F(PlatformTest, BoundKeysPressOnlyAShownControlAndNothingUnderADialog) {
    auto group = newGroup();
    auto button = newRect(group, 900, 600, 100, 100);
    auto cover = newRect({}, 0, 0, 1024, 768);  // what lies under the point once the button is gone
    cover.toBack();
    std::vector<std::string> log;
    button.addTouch([&](const TouchEvent& e) { log.push_back("button " + phaseName(e.phase)); return true; });
    cover.addTouch([&](const TouchEvent& e) { log.push_back("below " + phaseName(e.phase)); return true; });
    bindKeyToPoint("K", 950, 650, button);
    const auto press = [&] {
        h->rawKey("K", KeyPhase::down);
        h->rawKey("K", KeyPhase::up);
        h->frames(1);
    };
    Listener dialog;
    const struct {
        const char* why;
        std::function<void()> make, undo;
    } refusals[] = {
        {"hidden", [&] { button.setVisible(false); }, [&] { button.setVisible(true); }},
        {"transparent", [&] { button.setAlpha(0); }, [&] { button.setAlpha(1); }},
        {"in a hidden group", [&] { group.setVisible(false); }, [&] { group.setVisible(true); }},
        {"under a dialog", [&] { dialog = addDialogKeyListener([](const KeyEvent&) { return false; }); },
         [&] { dialog.remove(); }},
    };
    for (const auto& r : refusals) {
        r.make();
        press();
        EXPECT_TRUE(log.empty()) << r.why;
        EXPECT_EQ(dialogOpen(), std::string(r.why) == "under a dialog");
        r.undo();
        press();
        EXPECT_EQ(log, (std::vector<std::string>{"button began", "button ended"})) << r.why;
        log.clear();
    }
    // Hidden while held: the release still ends the touch (its end goes where any touch's would).
    h->rawKey("K", KeyPhase::down);
    h->frames(1);
    button.setVisible(false);
    h->rawKey("K", KeyPhase::up);
    h->frames(1);
    EXPECT_EQ(log, (std::vector<std::string>{"button began", "below ended"}));
    log.clear();
    // A removed control presses nothing again; a key bound without one presses whatever lies there.
    button.setVisible(true);
    button.removeSelf();
    press();
    EXPECT_TRUE(log.empty());
    bindKeyToPoint("K", 950, 650);
    press();
    EXPECT_EQ(log, (std::vector<std::string>{"below began", "below ended"}));
}

// The keys of a pad hold one touch, steered to the sum of their directions.
TEST_F(PlatformTest, PadKeysHoldOneTouchThatFollowsTheKeysHeldAndEndsWithTheLast) {
    auto pad = newRect({}, 0, 600, 100, 100);
    std::vector<std::string> log;
    std::set<TouchId> ids;
    pad.addTouch([&](const TouchEvent& e) {
        char at[64];
        std::snprintf(at, sizeof at, " %.1f %.1f", e.x, e.y);
        log.push_back(phaseName(e.phase) + at);
        ids.insert(e.id);
        if (e.phase == TouchPhase::began) setFocus(pad, e.id);
        return true;
    });
    bindKeysToPad({{"Left", -1, 0}, {"Right", 1, 0}, {"Down", 0, 1}, {"S", 0, 1}}, 50, 650, 40, pad);
    const struct {
        const char* key;
        KeyPhase phase;
        const char* then;  // the pad's event, or nothing
    } steps[] = {{"Right", KeyPhase::down, "began 90.0 650.0"}, {"Down", KeyPhase::down, "moved 78.3 678.3"},
                 {"S", KeyPhase::down, nullptr},
                 {"S", KeyPhase::up, nullptr},
                 {"Down", KeyPhase::up, "moved 90.0 650.0"},    {"Left", KeyPhase::down, "moved 50.0 650.0"},
                 {"Right", KeyPhase::up, "moved 10.0 650.0"},   {"Right", KeyPhase::up, nullptr},
                 {"Left", KeyPhase::up, "ended 10.0 650.0"}};
    for (const auto& s : steps) {
        log.clear();
        h->rawKey(s.key, s.phase);
        h->frames(1);
        EXPECT_EQ(log, s.then ? std::vector<std::string>{s.then} : std::vector<std::string>{})
            << s.key << (s.phase == KeyPhase::down ? " down" : " up");
    }
    EXPECT_EQ(ids.size(), 1u) << "one touch for all the pad's keys";
    // Unbinding a held key lets its touch go as cancelled, unless another key still holds it.
    h->rawKey("Right", KeyPhase::down);
    h->rawKey("Down", KeyPhase::down);
    h->frames(1);
    log.clear();
    unbindKey("Down");
    EXPECT_EQ(log, (std::vector<std::string>{"moved 90.0 650.0"}));
    unbindKey("Right");
    EXPECT_EQ(log.back(), "cancelled 90.0 650.0");
}

TEST(WindowDriver, MouseFingersAndKeysArriveInContentCoordinates) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    RuntimeOptions o;
    o.headless = false;
    o.audio = false;
    o.windowWidth = 512;  // half the content area each way: the content is stretched
    o.windowHeight = 256;
    auto rt = Runtime::create(o);
    ASSERT_TRUE(rt);
    std::vector<std::string> log;
    addGlobalTouchListener([&](const TouchEvent& e) {
        log.push_back(phaseName(e.phase) + " " + std::to_string(e.id) + " " + std::to_string(int(e.x)) + "," +
                      std::to_string(int(e.y)));
        return true;
    });
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 100;
    e.button.y = 100;
    SDL_PushEvent(&e);
    e.type = SDL_MOUSEBUTTONUP;
    SDL_PushEvent(&e);
    SDL_Event f{};
    f.type = SDL_FINGERDOWN;
    f.tfinger.fingerId = 4;
    f.tfinger.x = 0.5f;
    f.tfinger.y = 0.25f;
    SDL_PushEvent(&f);
    rt->step();
    EXPECT_EQ(log, (std::vector<std::string>{"began 0 200,300", "ended 0 200,300", "began 5 512,192"}));

    SDL_Event k{};
    k.type = SDL_KEYDOWN;
    k.key.keysym.sym = SDLK_ESCAPE;
    SDL_PushEvent(&k);
    rt->step();
    EXPECT_TRUE(rt->exitRequested());
}

TEST_F(PlatformTest, WheelTurnsReachEveryWheelListenerInArrivalOrder) {
    std::vector<std::string> log;
    auto text = [](const char* who, const WheelEvent& e) {
        return std::string(who) + " " + std::to_string(int(e.x)) + "," + std::to_string(int(e.y)) + " " +
               std::to_string(e.amount);
    };
    Listener first;
    first = addWheelListener([&](const WheelEvent& e) {
        log.push_back(text("first", e));
        first.remove();  // from inside its own call: this one finishes, no later one comes
    });
    addWheelListener([&](const WheelEvent& e) { log.push_back(text("second", e)); });
    addGlobalTouchListener([&](const TouchEvent&) { log.push_back("touch"); return true; });
    addFramePoller([&] { log.push_back("poller"); });
    h->wheel(10, 20, 1);
    h->touchBegan(1, 500, 500);
    h->wheel(30, 40, -2);
    h->frames(1);
    EXPECT_EQ(log, (std::vector<std::string>{"first 10,20 1", "second 10,20 1", "touch", "second 30,40 -2", "poller"}));
    EXPECT_FALSE(first.active());
}

TEST(WindowDriver, WheelTurnsArriveAtThePointerInContentRows) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    RuntimeOptions o;
    o.headless = false;
    o.audio = false;
    o.windowWidth = 512;  // content stretched 2x across, 3x down
    o.windowHeight = 256;
    auto rt = Runtime::create(o);
    ASSERT_TRUE(rt);
    std::vector<std::string> log;
    addWheelListener([&](const WheelEvent& e) {
        log.push_back(std::to_string(int(e.x)) + "," + std::to_string(int(e.y)) + " " + std::to_string(e.amount));
    });
    struct Turn {
        Sint32 x, y;
        Uint32 direction;
    };
    for (Turn t : {Turn{0, 1, SDL_MOUSEWHEEL_NORMAL}, Turn{0, -3, SDL_MOUSEWHEEL_NORMAL},
                   Turn{0, 2, SDL_MOUSEWHEEL_FLIPPED}, Turn{4, 0, SDL_MOUSEWHEEL_NORMAL}}) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.x = t.x;
        e.wheel.y = t.y;
        e.wheel.direction = t.direction;
        e.wheel.mouseX = 100;
        e.wheel.mouseY = 50;
        SDL_PushEvent(&e);
    }
    rt->step();
    // Flipped devices are turned back; a sideways-only turn is no row at all.
    EXPECT_EQ(log, (std::vector<std::string>{"200,150 1", "200,150 -3", "200,150 -2"}));
}
