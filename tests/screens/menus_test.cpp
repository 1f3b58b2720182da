// The main menu, its music and mute toggle, and the shared screen conventions.
#include "fixture.h"

#include "platform/social.h"

#include "platform/scene.h"
#include "screens/screenKit.h"
#include "shared/globals.h"

using platform::KeyPhase;

// Each step moves the volume by 0.1 and is held within 0 to 1, so 0.9 up gives 1.0 and 1.0 up
// stays there. EXPECT_DOUBLE_EQ forgives the last-digit rounding that tenths have in a double.
TEST(VolumeSteps, UpAndDownStopAtTheEnds) {
    struct Case {
        double from;
        bool up;
        double to;
    };
    const Case cases[] = {{1.0, true, 1.0}, {0.0, false, 0.0}, {0.9, true, 1.0}, {0.1, false, 0.0},
                          {0.0, true, 0.1}, {1.0, false, 0.9}, {0.5, true, 0.6}, {0.5, false, 0.4}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(screenKit::volumeAfterKey(c.from, c.up), c.to) << c.from << (c.up ? " up" : " down");
    // Ten steps up from silence reach exactly full volume, ten down exactly silence.
    double v = 0;
    // This comparison is exact on purpose: adding 0.1 ten times in plain doubles gives
    // 0.9999999999999999, so a function that merely summed would fail here. The way down then
    // starts from the value this loop leaves.
    for (int i = 0; i < 10; ++i) v = screenKit::volumeAfterKey(v, true);
    EXPECT_EQ(v, 1.0);
    for (int i = 0; i < 10; ++i) v = screenKit::volumeAfterKey(v, false);
    EXPECT_EQ(v, 0.0);
}

using MainMenu = ScreenTest;

TEST_F(MainMenu, ShowsSixButtonsTheToggleAndPlaysTheMusicOnce) {
    show("s_MainMenu");
    for (const char* id : {"singlePlay", "multiPlay", "instPlay", "Options", "Store", "Exit"})
        EXPECT_TRUE(harness->find(id).valid()) << id;
    EXPECT_TRUE(harness->find("muteToggle").valid());
    // On the 1024 by 768 screen these come to 874 and 568, the same corner the table of places
    // further down expects.
    EXPECT_EQ(harness->find("muteToggle").contentBounds().xMin, screenW - 150);
    EXPECT_EQ(harness->find("muteToggle").contentBounds().yMin, screenH - 200);
    EXPECT_EQ(musicStarts(), 1);
    EXPECT_TRUE(musicPlaying());
    shot("main_menu");
}

// Each case starts again from the main menu, and the audio log is cleared after the menu is shown,
// so the single click counted belongs to the button under test.
TEST_F(MainMenu, ButtonsActOnReleaseWithAClick) {
    struct Case {
        const char* id;
        const char* scene;
    };
    // The lobby last: it starts its own fall-back timer.
    const Case cases[] = {{"singlePlay", "s_NumPlayers"}, {"instPlay", "s_Inst"},           {"Options", "s_Options"},
                          {"Store", "s_Store"},           {"multiPlay", "s_MultiPlayGUI"}};
    for (const auto& c : cases) {
        show("s_MainMenu");
        clearAudio();
        auto b = harness->find(c.id);
        const auto box = b.contentBounds();
        harness->touchBegan(1, box.xMin + 10, box.yMin + 10);
        // A frame has to run between press and release; without it a button that acted on press
        // would not have had the chance to change the scene before the check.
        harness->frames(1);
        EXPECT_EQ(current(), "s_MainMenu") << c.id << " acted on press";
        harness->touchEnded(1, box.xMin + 10, box.yMin + 10);
        harness->frames(1);
        EXPECT_EQ(current(), c.scene) << c.id;
        EXPECT_EQ(plays(soundClick), 1) << c.id;
        settle();
    }
}

TEST_F(MainMenu, ExitEndsTheApplication) {
    show("s_MainMenu");
    press("Exit");
    EXPECT_TRUE(harness->runtime().exitRequested());
}

// The toggle reacts to the press alone, so touchBegin is enough. Clearing the log drops the menu's
// first music start: the count must stay 0 through the muted round trip and become 1 on unmuting.
TEST_F(MainMenu, MuteStopsTheMusicAndSurvivesAVisitElsewhere) {
    show("s_MainMenu");
    clearAudio();
    touchBegin("muteToggle");
    EXPECT_TRUE(soundMute);
    EXPECT_FALSE(musicPlaying());
    EXPECT_EQ(plays(soundClick), 0);  // pictures play no sound
    show("s_Store");
    show("s_MainMenu");
    EXPECT_TRUE(soundMute);
    EXPECT_FALSE(musicPlaying());
    // Staying silent is not enough: the menu must not even start the music while muted, or
    // unmuting would add a second copy.
    EXPECT_EQ(musicStarts(), 0);
    shot("main_menu_muted");
    // The replaced picture keeps the handler: unmuting starts one copy.
    touchBegin("muteToggle");
    EXPECT_FALSE(soundMute);
    EXPECT_TRUE(musicPlaying());
    EXPECT_EQ(musicStarts(), 1);
}

// The log is not cleared here, so the counts cover the whole test: one start on the first visit,
// none from the three round trips, and a second after stopBGM.
TEST_F(MainMenu, ReturningKeepsOneCopyOfTheMusic) {
    show("s_MainMenu");
    for (const char* scene : {"s_Inst", "s_Options", "s_Store"}) {
        show(scene);
        show("s_MainMenu");
    }
    EXPECT_EQ(musicStarts(), 1);
    EXPECT_TRUE(musicPlaying());
    // After a match stopped it, the next main menu starts it again, once.
    stopBGM();
    show("s_Inst");
    show("s_MainMenu");
    EXPECT_EQ(musicStarts(), 2);
}

using InfoScreens = ScreenTest;

// Every case goes through the main menu first, so that Back has a known place to return to, and
// ends with a fresh runtime.
TEST_F(InfoScreens, EachHasItsBackgroundBackButtonAndKeyHandler) {
    struct Case {
        const char* scene;
        const char* backName;
        const char* text;  // one text the screen shows, or nullptr
    };
    // Options names its button "Back" while the other screens use "backButton"; a null text means
    // that no text is looked up.
    const Case cases[] = {{"s_Inst", "backButton", nullptr},
                          {"s_Credits", "backButton", "Credits"},
                          {"s_Store", "backButton", "Comming Soon"},
                          {"s_Options", "Back", "Version: 1.0"}};
    for (const auto& c : cases) {
        show("s_MainMenu");
        show(c.scene);
        EXPECT_TRUE(harness->find("background").valid()) << c.scene;
        if (c.text) {
            EXPECT_TRUE(harness->findText(c.text).valid()) << c.scene << ": " << c.text;
        }
        const auto back = harness->find(c.backName).contentBounds();
        // These work out to 904 and 698. The bounds are kept as plain numbers, so the release
        // below can use them after the button has gone with its screen.
        EXPECT_EQ(back.xMin, screenW - 120) << c.scene;
        EXPECT_EQ(back.yMin, screenH - 70) << c.scene;
        // substr(2) drops the "s_", so "s_Store" is saved as "Store".
        shot(std::string(c.scene).substr(2));
        // Back acts the moment it is pressed, with the back sound.
        clearAudio();
        harness->touchBegan(1, back.xMin + 10, back.yMin + 10);
        harness->frames(1);
        EXPECT_EQ(current(), "s_MainMenu") << c.scene;
        EXPECT_EQ(plays(soundBack), 1) << c.scene;
        harness->touchEnded(1, back.xMin + 10, back.yMin + 10);
        settle();
        // The handler went with the screen: the back key now does the system's own thing (exit).
        harness->key("back", KeyPhase::down);
        harness->key("back", KeyPhase::up);
        harness->frames(1);
        EXPECT_TRUE(harness->runtime().exitRequested()) << c.scene << " left its key handler behind";
        // A new runtime clears the exit request for the next case.
        TearDown();
        // The fixture's own calls are repeated by hand in a balanced way: each TearDown is
        // followed by a SetUp, which leaves a live runtime for the framework's final TearDown. No
        // display object may be kept across this point.
        SetUp();
    }
}

// Where each screen puts its texts, pictures and buttons: a corner (texts, buttons) or a centre
// (pictures), and a size where one is given.
TEST_F(InfoScreens, TextsPicturesAndButtonsStandWhereTheScreensPutThem) {
    enum Ref { corner, centre };
    struct Place {
        const char* name;  // an object's name, or with a leading '=' a visible text
        Ref ref;
        // A width or height left at 0 means that the size is not checked, as for "singlePlay".
        double x, y, width = 0, height = 0;
    };
    struct Screen {
        const char* scene;
        std::vector<Place> places;
    };
    // The user has to be set before Options is shown, since the screen puts the name in its
    // "Logged User: kit" text.
    loggedUser = userRecord{"kit", "", std::string("Chad"), 0, 0, 0, 200, std::nullopt};
    const Screen screens[] = {
        {"s_MainMenu",
         {{"singlePlay", corner, 100, 150}, {"multiPlay", corner, 100, 250}, {"instPlay", corner, 100, 350},
          {"Options", corner, 100, 450}, {"Store", corner, 100, 550}, {"Exit", corner, 100, 650},
          {"muteToggle", corner, 874, 568}}},
        {"s_Options",
         {{"=Options", corner, 442, 40, 600, 400},
          {"=Kolvane Multiplayer", corner, 332, 284, 600, 400},
          {"=Version: 1.0", corner, 437, 384, 600, 400},
          {"=Logged User: kit", corner, 392, 568, 600, 400},
          {"images/facebook_like.jpg", centre, 150, 512},
          {"images/facebook_invite.jpg", centre, 512, 512},
          {"images/google_play.jpg", centre, 874, 512},
          {"Logout", corner, 472, 668, 100, 50},
          {"Back", corner, 904, 698, 100, 50},
          {"Credits", corner, 20, 698, 100, 50}}},
        {"s_Credits",
         {{"=Credits", corner, 462, 40, 600, 400},
          {"images/glider.jpg", centre, 200, 384},
          {"images/engine.jpg", centre, 512, 384},
          {"images/spriter.jpg", centre, 824, 384}}},
        {"s_Store", {{"=Store", corner, 452, 40, 600, 400}, {"=Comming Soon", corner, 372, 384, 600, 400}}},
    };
    for (const auto& screen : screens) {
        show(screen.scene);
        const auto bg = harness->find("background").contentBounds();
        EXPECT_EQ((bg.xMin + bg.xMax) / 2, centerX) << screen.scene;
        EXPECT_EQ((bg.yMin + bg.yMax) / 2, centerY) << screen.scene;
        for (const auto& p : screen.places) {
            const std::string name = p.name;
            // "=Store" looks up the visible text "Store", while "singlePlay" is looked up as an
            // object name. The conversion gives both branches one type.
            const auto o = name[0] == '=' ? platform::DisplayObject(harness->findText(name.substr(1)))
                                          : harness->find(name);
            // A missing object ends the test here because its bounds would mean nothing, whereas a
            // wrong position below is reported and the loop goes on.
            ASSERT_TRUE(o.valid()) << screen.scene << ": " << name;
            const auto b = o.contentBounds();
            // For a centre the midpoint of the bounds is compared: a picture reaching from 100 to
            // 300 would stand at 200. The half-unit tolerance below absorbs rounding.
            const double x = p.ref == corner ? b.xMin : (b.xMin + b.xMax) / 2;
            const double y = p.ref == corner ? b.yMin : (b.yMin + b.yMax) / 2;
            EXPECT_NEAR(x, p.x, 0.5) << screen.scene << ": " << name;
            EXPECT_NEAR(y, p.y, 0.5) << screen.scene << ": " << name;
            if (p.width) {
                EXPECT_NEAR(b.xMax - b.xMin, p.width, 0.5) << screen.scene << ": " << name;
            }
            if (p.height) {
                EXPECT_NEAR(b.yMax - b.yMin, p.height, 0.5) << screen.scene << ": " << name;
            }
        }
    }
}

// Credits is reached through Options, so a key handler left behind by Options would show up as
// doubled volume steps, log lines or back sounds.
TEST_F(InfoScreens, BackKeyOnCreditsFromOptionsChangesOnceAndVolumeKeysStepOnce) {
    show("s_MainMenu");
    show("s_Options");
    press("Credits");
    EXPECT_EQ(current(), "s_Credits");
    settle();
    clearAudio();
    logLines.clear();

    platform::setVolume(0.5);
    harness->key("volumeUp", KeyPhase::down);
    harness->key("volumeUp", KeyPhase::up);
    harness->frames(1);
    EXPECT_DOUBLE_EQ(platform::volume(), 0.6);
    platform::setVolume(1);
    harness->key("volumeUp", KeyPhase::down);
    harness->frames(1);
    EXPECT_DOUBLE_EQ(platform::volume(), 1.0);
    platform::setVolume(0);
    harness->key("volumeDown", KeyPhase::down);
    harness->frames(1);
    EXPECT_DOUBLE_EQ(platform::volume(), 0.0);
    // The logged volume is the one before the step: 0.5 is written although the result is 0.6. The
    // release of volumeUp adds no volume line, so the press alone makes the step.
    const std::vector<std::string> wantLog = {"key: down volumeUp", "volume: 0.5", "key: up volumeUp",
                                              "key: down volumeUp", "volume: 1",   "key: down volumeDown",
                                              "volume: 0"};
    EXPECT_EQ(logLines, wantLog);

    harness->key("back", KeyPhase::down);
    harness->frames(1);
    EXPECT_EQ(current(), "s_Credits");  // acts on release
    harness->key("back", KeyPhase::up);
    harness->frames(1);
    EXPECT_EQ(current(), "s_MainMenu");
    EXPECT_EQ(plays(soundBack), 1);
    EXPECT_FALSE(harness->runtime().exitRequested());  // every key counted as handled
    settle();
    // The scene before the menu is Credits, so Back went straight there and not by way of Options.
    EXPECT_EQ(platform::previousSceneName(), "s_Credits");
}

// Logging out depends on writing the user file. When that fails, the screen must stay where it is,
// log the reason and still answer its keys.
TEST_F(InfoScreens, LogoutThatCannotWriteStaysSignedIn) {
    loggedUser = userRecord{"kit", "", std::string("Chad"), 0, 0, 0, 200, std::string("tok")};
    show("s_MainMenu");
    show("s_Options");
    EXPECT_TRUE(harness->findText("Logged User: kit").valid());
    // The user file's name is taken by a folder: the write fails.
    std::filesystem::create_directories(documents / "kv_users.json" / "x");
    press("Logout");
    EXPECT_EQ(current(), "s_Options");
    EXPECT_TRUE(logged("logout failed: the user file cannot be written"));
    // The screen keeps working: the back key still goes back.
    harness->key("back", KeyPhase::up);
    harness->frames(1);
    EXPECT_EQ(current(), "s_MainMenu");
}

// Two dialogs follow each other: the first button of "Sign in" accepts and brings up the request
// with the game's message, and the first button there sends it. Signing out beforehand is what
// makes the sign-in dialog appear.
TEST_F(InfoScreens, TheInvitationSignsInThenAsksWithTheGamesMessage) {
    platform::socialLogout();
    show("s_MainMenu");
    show("s_Options");
    clearAudio();
    touchBegin("images/facebook_invite.jpg");
    EXPECT_EQ(plays(soundClick), 0);
    ASSERT_TRUE(harness->findText("Sign in").valid());
    EXPECT_NE(harness->find("alert").valid(), false);
    press("alertButton1");
    harness->frames(2);
    EXPECT_TRUE(harness->findText("You should download this game!").valid());
    shot("options_invitation");
    press("alertButton1");
    harness->frames(2);
    EXPECT_TRUE(logged("invitation: sent"));
    platform::socialLogout();
}

// Over the options the invitation's dialogs take the back key: it closes the dialog, and only the
// next one goes back to the menu.
TEST_F(InfoScreens, TheBackKeyClosesTheInvitationsDialogsBeforeTheScreen) {
    platform::socialLogout();
    show("s_MainMenu");
    show("s_Options");
    // The first pass meets the sign-in dialog and the second the request dialog, because the first
    // pass ends by signing in.
    for (bool signedIn : {false, true}) {
        SCOPED_TRACE(signedIn ? "the request dialog" : "the sign-in dialog");
        clearAudio();
        touchBegin("images/facebook_invite.jpg");
        harness->frames(2);
        ASSERT_TRUE(harness->find("alert").valid());
        harness->key("back", KeyPhase::down);
        // The screen's own Back acts on release, so the full press and release is sent: a release
        // that slipped past the closing dialog would leave Options.
        harness->key("back", KeyPhase::up);
        harness->frames(2);
        EXPECT_FALSE(harness->find("alert").valid());
        EXPECT_EQ(current(), "s_Options");
        EXPECT_EQ(plays(soundBack), 0) << "the screen's Back did not run";
        // Signing in opens the request dialog at once; it is cancelled so that the next pass can
        // open it afresh from the picture.
        if (!signedIn) {
            touchBegin("images/facebook_invite.jpg");
            press("alertButton1");  // sign in; the request dialog follows
            harness->frames(2);
            press("alertButton2");  // and is cancelled
            harness->frames(2);
        }
    }
    // With no dialog open the same key reaches the screen again, and its release alone is enough.
    harness->key("back", KeyPhase::up);
    harness->frames(2);
    EXPECT_EQ(current(), "s_MainMenu");
    platform::socialLogout();
}
