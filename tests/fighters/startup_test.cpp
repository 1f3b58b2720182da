// The program's start: the start-up picture for 4000 ms, then the sign-in screen; fresh ids.
#include <cstdlib>
#include <regex>
#include <set>

#include <gtest/gtest.h>

#include "platform/harness.h"
#include "platform/scene.h"
#include "platform/settings.h"
#include "shared/globals.h"
#include "shared/startup.h"

namespace {

class Startup : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        harness = std::make_unique<platform::Harness>();
    }
    void TearDown() override {
        resetGlobals();
        harness.reset();
    }
    std::unique_ptr<platform::Harness> harness;
};

TEST_F(Startup, PictureShowsCentredFor4000MsThenSignIn) {
    auto logo = startGame();
    ASSERT_TRUE(logo) << "images/orvex.jpg";
    EXPECT_EQ(logo.x(), 512);
    EXPECT_EQ(logo.y(), 384);
    EXPECT_EQ(logo.xScale(), 1) << "shown at its full size";
    harness->frames(239);  // 3983 ms
    EXPECT_TRUE(logo);
    EXPECT_NE(platform::currentSceneName(), "s_Login");
    harness->frames(1);  // 4000 ms
    EXPECT_FALSE(logo);
    EXPECT_EQ(platform::currentSceneName(), "s_Login");
    EXPECT_FALSE(platform::sceneChanging()) << "no transition";
    EXPECT_TRUE(platform::sceneView("s_Login")) << "the sign-in screen is built";
}

TEST_F(Startup, SetUpGivesEveryGlobalItsFirstValueAndAFreshId) {
    globalsSetup();
    std::string first = myId;
    EXPECT_TRUE(std::regex_match(first, std::regex("[0-9a-f]{32}"))) << first;
    EXPECT_FALSE(botMode);
    EXPECT_EQ(numBots, 1);
    EXPECT_EQ(TextPosY, 150);
    EXPECT_EQ(currentState, gameStates::menu);
    EXPECT_EQ(objects[1], "bomb");
    EXPECT_EQ(objects2[1], "stick");
    EXPECT_TRUE(textGroup);
    EXPECT_TRUE(chatGroup);
    EXPECT_EQ(textGroup.parent(), platform::stage()) << "outside every scene";
    EXPECT_TRUE(soundHit4) << "effects loaded";
    // The blows' sounds are told apart by their files (the crossed sounds of the light hits are
    // tested by which file played): each is a file of its own.
    std::set<std::string> blowFiles;
    for (const platform::Sound* b : {&soundHit1, &soundHit2, &soundHit3, &soundHit4, &soundAttack1, &soundAttack2,
                                     &soundAttack3, &soundAttack4, &soundStickHit, &soundPunch}) {
        EXPECT_TRUE(*b);
        blowFiles.insert(b->file());
    }
    EXPECT_EQ(blowFiles.size(), 10u);
    EXPECT_TRUE(backgroundMusic.isStream());
    EXPECT_EQ(serverIP, platform::settings().serverAddress);

    // A second start in the same second still makes another id.
    harness.reset();
    harness = std::make_unique<platform::Harness>();
    globalsSetup();
    EXPECT_TRUE(std::regex_match(myId, std::regex("[0-9a-f]{32}")));
    EXPECT_NE(myId, first);
}

// The digested text is the ms timer followed directly by the fraction, both in positional
// decimals: a tiny fraction must not turn into exponent notation.
TEST(FreshId, DigestsTheTimerThenTheFractionInPlainDecimals) {
    struct Case {
        double ms, fraction;
        const char* text;
    } cases[] = {
        {0, 0.5, "0.0000.5"},
        {1234.5, 0.25, "1234.5000.25"},
        {16.667, 1.5e-05, "16.6670.000015"},
        {2, 0, "2.0000"},
    };
    for (const auto& c : cases) EXPECT_EQ(freshIdText(c.ms, c.fraction), c.text) << c.fraction;
}

TEST_F(Startup, AdsTakeTheUnitOfTheirKind) {
    globalsSetup();
    const auto& s = platform::settings();
    ASSERT_FALSE(s.adBannerId.empty());
    showAd("banner");
    EXPECT_EQ(platform::adShowingUnit(), s.adBannerId);
    showAd("interstitial");
    EXPECT_EQ(platform::adShowingUnit(), s.adInterstitialId);
    showAd("banner");
    showAd("anything else");
    EXPECT_EQ(platform::adShowingUnit(), s.adInterstitialId);
}

}  // namespace
