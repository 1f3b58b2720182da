// The main menu, its music and mute toggle, and the shared screen conventions.
#include "fixture.h"

#include "platform/scene.h"
#include "screens/screenKit.h"
#include "shared/globals.h"

using platform::KeyPhase;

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
    EXPECT_EQ(harness->find("muteToggle").contentBounds().xMin, screenW - 150);
    EXPECT_EQ(harness->find("muteToggle").contentBounds().yMin, screenH - 200);
    EXPECT_EQ(musicStarts(), 1);
    EXPECT_TRUE(musicPlaying());
    shot("main_menu");
}

TEST_F(MainMenu, ButtonsActOnReleaseWithAClick) {
    struct Case {
        const char* id;
        const char* scene;
    };
    const Case cases[] = {{"instPlay", "s_Inst"}, {"Options", "s_Options"}, {"Store", "s_Store"}};
    for (const auto& c : cases) {
        show("s_MainMenu");
        clearAudio();
        auto b = harness->find(c.id);
        const auto box = b.contentBounds();
        harness->touchBegan(1, box.xMin + 10, box.yMin + 10);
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
    EXPECT_EQ(musicStarts(), 0);
    shot("main_menu_muted");
    // The replaced picture keeps the handler: unmuting starts one copy.
    touchBegin("muteToggle");
    EXPECT_FALSE(soundMute);
    EXPECT_TRUE(musicPlaying());
    EXPECT_EQ(musicStarts(), 1);
}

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
