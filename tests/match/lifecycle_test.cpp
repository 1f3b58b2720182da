// Building the match scene, the map choice, the exit confirmation and leaving.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "fixture.h"
#include "platform/audio.h"
#include "platform/files.h"
#include "platform/scene.h"
#include "platform/timer.h"

namespace {

int childIndex(const platform::Group& parent, const platform::DisplayObject& child) {
    for (std::size_t i = 0; i < parent.numChildren(); ++i)
        if (parent.child(i) == child) return static_cast<int>(i);
    return -1;
}

}  // namespace

TEST_F(GameTest, BuildsFiveLayersHudFightersAndSensor) {
    startBotMatch(3);
    frames(1);
    ASSERT_TRUE(screenGroup.valid());
    EXPECT_EQ(screenGroup.numChildren(), 5u);
    EXPECT_EQ(childIndex(screenGroup, bgGroup), 0);
    EXPECT_EQ(childIndex(screenGroup, weaponsGroup), 1);
    EXPECT_EQ(childIndex(screenGroup, playersGroup), 2);
    EXPECT_EQ(childIndex(screenGroup, overlayGroup), 3);
    EXPECT_EQ(childIndex(screenGroup, objectsGroup), 4);
    EXPECT_EQ(overlayGroup.numChildren(), 1u);
    EXPECT_EQ(players.size(), 4u);
    ASSERT_TRUE(player);
    EXPECT_EQ(player->gettingHit, 0) << "standing frees the local fighter on the first frame";
    ASSERT_TRUE(dummyCollision);
    EXPECT_EQ(dummyCollision->myName, "dummyCollision");
    EXPECT_TRUE(harness->find("buttonA").valid());
    EXPECT_NEAR(harness->find("buttonA").x(), 874, 1e-9);
    EXPECT_NEAR(buttonB.image.x(), 624, 1e-9);
    EXPECT_NEAR(harness->find("buttonC").x(), 750, 1e-9);
    EXPECT_NEAR(buttonClose.x(), 964, 1e-9);
    EXPECT_EQ(chatGroup.numChildren(), 4u);
    EXPECT_TRUE(dpad && dpad->image.isVisible());
    EXPECT_EQ(currentMap, "images/bg_hotel.jpg") << "no votes choose the second map";
    EXPECT_FALSE(background2.valid());
}

TEST_F(GameTest, BellAtThreeSecondsAndNoEndCheckBeforeFour) {
    startBotMatch(1);
    runTo(2980);
    EXPECT_EQ(gameStarted, 0);
    EXPECT_EQ(plays(soundBell), 0);
    for (auto& [id, f] : players)
        if (f->isBot) EXPECT_EQ(f->gettingHit, 1) << "bots stay frozen until the bell";
    runTo(3000);
    EXPECT_EQ(gameStarted, 1);
    EXPECT_EQ(plays(soundBell), 1);
    for (auto& [id, f] : players) EXPECT_EQ(f->gettingHit, 0);
    EXPECT_TRUE(playerWonTimer.active());
}

TEST_F(GameTest, LeavingEarlyStopsEverythingOfTheMatch) {
    startBotMatch(2);
    frames(30);
    ASSERT_TRUE(leaveMatch());
    EXPECT_EQ(platform::currentSceneName(), std::optional<std::string>("s_MainMenu"));
    EXPECT_FALSE(botMode);
    EXPECT_TRUE(players.empty());
    EXPECT_FALSE(player);
    EXPECT_FALSE(dummyCollision);
    EXPECT_FALSE(dpad);
    for (auto* t : {&gameStartTimer, &endCheckStarter, &playerWonTimer, &resultsTimer, &weaponTimer, &aliveTimer,
                    &checkAliveTimer})
        EXPECT_FALSE(t->active());
    platform::clearAudioLog();
    frames(600);
    EXPECT_EQ(plays(soundBell), 0);
    EXPECT_EQ(gameStarted, 0);
    EXPECT_FALSE(matchOver);
    EXPECT_FALSE(screenGroup.valid());
}

namespace {

std::vector<std::string> seenTexts;

void copyResource(const std::string& from, const std::filesystem::path& to) {
    std::filesystem::copy_file(platform::resourceDirectory() / from, to,
                               std::filesystem::copy_options::overwrite_existing);
}

}  // namespace

TEST_F(GameTest, MapChoiceFromVotesNamesAndTheDocuments) {
    // 2 to 1 choose the first map, built in.
    map1Vote = 2;
    map2Vote = 1;
    startBotMatch(1);
    frames(1);
    EXPECT_EQ(currentMap, "images/bg_road.jpg");
    EXPECT_TRUE(background.valid());
    EXPECT_FALSE(background2.valid());
    EXPECT_NEAR(background.x(), centerX, 1e-9);
    leaveMatch();
    frames(20);

    // A map downloaded in an earlier match is shown at once from the documents directory.
    settings = serverSettings{};
    settings->map_names = {"bg_dojo", "bg_road"};
    map1Vote = 1;
    copyResource("images/bg_hotel.jpg", platform::documentsDirectory() / "bg_dojo.jpg");
    startBotMatch(1);
    frames(1);
    EXPECT_EQ(currentMap, "bg_dojo.jpg");
    EXPECT_TRUE(background.valid());
    EXPECT_FALSE(background2.valid());
    EXPECT_FALSE(downloadText.valid());
    leaveMatch();
    frames(20);

    // One name only: it is both maps.
    settings->map_names = {"bg_road"};
    startBotMatch(1);
    EXPECT_EQ(currentMap, "images/bg_road.jpg");
}

TEST_F(GameTest, MapDownloadShowsItsProgressThenThePicture) {
    copyResource("images/bg_hotel.jpg", dir.path / "maps" / "bg_dojo.jpg");
    settings = serverSettings{};
    settings->map_names = {"bg_road", "bg_dojo"};
    startBotMatch(1);
    EXPECT_EQ(currentMap, "bg_dojo.jpg");
    EXPECT_EQ(downloadText.text(), "Downloading Map...");
    EXPECT_TRUE(background2.valid()) << "the placeholder stays until the download ends";
    std::vector<std::string> texts;
    const bool done = harness->runUntil(
        [&] {
            if (downloadText.valid() && (texts.empty() || texts.back() != downloadText.text()))
                texts.push_back(downloadText.text());
            if (platform::httpPending() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return background.valid();
        },
        3000);
    ASSERT_TRUE(done) << downloadText.text() << " " << texts.size();
    EXPECT_FALSE(downloadText.valid());
    EXPECT_FALSE(background2.valid());
    EXPECT_TRUE(platform::fileExists("bg_dojo.jpg", platform::BaseDir::documents));
    png("map_downloaded");
}

TEST_F(GameTest, MapDownloadProgressTexts) {
    settings = serverSettings{};
    settings->map_names = {"bg_road", "bg_slow"};
    startBotMatch(1);
    platform::DownloadEvent e;
    e.phase = platform::DownloadEvent::Phase::progress;
    e.path = platform::documentsDirectory() / "bg_slow.jpg";
    const struct {
        std::uint64_t bytes;
        std::optional<std::uint64_t> total;
        const char* text;
    } cases[] = {{100, std::nullopt, "Map Download progress: 100"},
                 {200, 0, "Map Download progress: 200"},
                 {300, 9000, "Map Download progress: 300 of estimated: 9000"}};
    for (const auto& c : cases) {
        e.bytes = c.bytes;
        e.total = c.total;
        onMapDownload(e);
        EXPECT_EQ(downloadText.text(), c.text);
    }
}

TEST_F(GameTest, MapDownloadFailuresLeaveThePlaceholderAndKeepNoBadFile) {
    // Not a picture: shown as a failure and not kept under the map's name.
    webtest::writeFile(dir.path / "maps" / "bg_bad.jpg", "this is no picture");
    settings = serverSettings{};
    settings->map_names = {"bg_road", "bg_bad"};
    startBotMatch(1);
    ASSERT_TRUE(harness->runUntil(
        [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return downloadText.text() == "Download failed! network error";
        },
        3000));
    EXPECT_TRUE(background2.valid());
    EXPECT_FALSE(platform::fileExists("bg_bad.jpg", platform::BaseDir::documents));
    leaveMatch();
    frames(20);

    // The service is down.
    settings->map_names = {"bg_road", "bg_gone"};
    service->stop();
    startBotMatch(1);
    ASSERT_TRUE(harness->runUntil(
        [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return downloadText.text() == "Download failed! network error";
        },
        3000));
    EXPECT_TRUE(background2.valid());
    frames(60);
    EXPECT_EQ(downloadText.text(), "Download failed! network error") << "it stays for the whole match";
}

TEST_F(GameTest, ADownloadEndingAfterTheMatchWasLeftShowsNothingAndKeepsThePicture) {
    copyResource("images/bg_hotel.jpg", dir.path / "maps" / "bg_late.jpg");
    settings = serverSettings{};
    settings->map_names = {"bg_road", "bg_late"};
    startBotMatch(1);
    leaveMatch();
    ASSERT_TRUE(harness->runUntil(
        [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return platform::httpPending() == 0;
        },
        3000));
    frames(20);
    for (auto& o : harness->findAll("background")) EXPECT_NE(o.parent().name(), "bgGroup");
    EXPECT_TRUE(platform::fileExists("bg_late.jpg", platform::BaseDir::documents));
}

TEST_F(GameTest, ExitAlertFromCloseAndBack) {
    startBotMatch(1);
    frames(2);
    // Close, then "No": the match goes on and close asks again.
    tap(buttonClose.x(), buttonClose.y());
    frames(1);
    ASSERT_TRUE(exitAlert.isOpen());
    EXPECT_FALSE(exitAlertOpen) << "close does not touch the back key's flag";
    ASSERT_TRUE(tapObject("alertButton2"));
    frames(2);
    EXPECT_FALSE(exitAlert.isOpen());
    EXPECT_EQ(platform::currentSceneName(), std::optional<std::string>("game"));
    tap(buttonClose.x(), buttonClose.y());
    frames(1);
    EXPECT_TRUE(exitAlert.isOpen());
    ASSERT_TRUE(tapObject("alertButton2"));
    frames(2);

    // Back, then "No": the next back asks again.
    harness->key("back", platform::KeyPhase::down);
    harness->key("back", platform::KeyPhase::up);
    frames(2);
    EXPECT_TRUE(exitAlertOpen);
    ASSERT_TRUE(exitAlert.isOpen());
    ASSERT_TRUE(tapObject("alertButton2"));
    frames(2);
    EXPECT_FALSE(exitAlertOpen);
    harness->key("back", platform::KeyPhase::up);
    frames(2);
    EXPECT_TRUE(exitAlert.isOpen());
    EXPECT_EQ(platform::currentSceneName(), std::optional<std::string>("game")) << "the system's back is not run";
    // "Yes" leaves, with the interstitial ad.
    ASSERT_TRUE(tapObject("alertButton1"));
    frames(2);
    EXPECT_EQ(platform::currentSceneName(), std::optional<std::string>("s_MainMenu"));
}

TEST_F(GameTest, VolumeKeysStepByATenthWithinZeroAndOne) {
    startBotMatch(1);
    frames(1);
    const struct {
        double from;
        const char* key;
        double to;
    } cases[] = {{1, "volumeUp", 1}, {1, "volumeDown", 0.9}, {0.5, "volumeUp", 0.6}, {0, "volumeDown", 0}};
    for (const auto& c : cases) {
        platform::setVolume(c.from);
        harness->key(c.key, platform::KeyPhase::down);
        harness->key(c.key, platform::KeyPhase::up);
        frames(1);
        EXPECT_NEAR(platform::volume(), c.to, 1e-9) << c.from << c.key;
    }
}

TEST_F(GameTest, LeavingAliveReportsOneLossAndTheNextMatchStartsClean) {
    startBotMatch(2);
    runTo(3100);
    TextPosY = 420;
    map1Vote = 3;
    allmessages = {"a: b"};
    // Leaving while aiming a bomb.
    player->weapon = "bomb";
    player->bullets = 1;
    harness->touchBegan(5, buttonB.image.x(), buttonB.image.y());
    frames(2);
    EXPECT_EQ(bombPressed, std::optional<bool>(true));
    auto oldTimers = std::vector<platform::Timer>{gameStartTimer, endCheckStarter, playerWonTimer, weaponTimer};
    auto oldPlayer = std::weak_ptr<fighter>(player);
    auto oldSensor = dummyCollision->circle;
    ASSERT_TRUE(leaveMatch());
    harness->touchEnded(5, buttonB.image.x(), buttonB.image.y());
    frames(20);
    EXPECT_FALSE(bombPressed);
    EXPECT_FALSE(dummyCircle.valid());
    EXPECT_FALSE(trajectoryDots.valid());
    EXPECT_EQ(TextPosY, 150);
    EXPECT_EQ(map1Vote, 0);
    EXPECT_TRUE(allmessages.empty());
    EXPECT_EQ(recorder->unsubscribes, 0) << "a match against bots leaves the hub alone";
    for (auto& t : oldTimers) EXPECT_FALSE(t.active());
    EXPECT_FALSE(oldSensor.valid());
    EXPECT_TRUE(waitAccount([](const nlohmann::json& a) { return a.value("losts", 0) == 1; })) << account().dump();

    // The next match: online, sending its messages, with nothing of the old one.
    startOnlineMatch();
    frames(2);
    EXPECT_FALSE(oldPlayer.lock() && players.contains(oldPlayer.lock()->id) && players.get("me") == oldPlayer.lock());
    EXPECT_EQ(players.size(), 1u);
    runTo(3000);
    EXPECT_EQ(recorder->ofAction("GameStart").size(), 1u);
    runTo(4000);
    EXPECT_TRUE(matchOver) << "alone online: won at the first check";
    tap(buttonClose.x(), buttonClose.y());
    frames(2);
    EXPECT_EQ(recorder->unsubscribes, 1) << "an online match leaves the hub";
    EXPECT_FALSE(botMode);
    EXPECT_EQ(account().value("losts", -1), 1) << "no loss after the decision";
}
