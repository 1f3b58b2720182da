// Building the match scene, the map choice, the exit confirmation and leaving.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "fixture.h"
#include "platform/ads.h"
#include "platform/audio.h"
#include "platform/files.h"
#include "platform/scene.h"
#include "platform/settings.h"
#include "platform/timer.h"

namespace {

// Gives the position of a child in its group, which is also its depth: 0 lies at the very back. It
// is -1 when the child is not in the group.
int childIndex(const platform::Group& parent, const platform::DisplayObject& child) {
    for (std::size_t i = 0; i < parent.numChildren(); ++i)
        if (parent.child(i) == child) return static_cast<int>(i);
    return -1;
}

}  // namespace

// Three bots and the local fighter make four entries. The five groups are checked by index because
// that order is what the player sees: the arena at the back, then items, fighters, the overlay,
// and the objects group in front of everything.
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
    // Unlike the bots, the local fighter does not wait for the bell.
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
    // The second background is the placeholder shown during a map download; a built-in map needs
    // none.
    EXPECT_FALSE(background2.valid());
}

// The stop at 2980 ms lies just before the bell and the one at 3000 on it, so a bell that comes
// too early or too late fails one of the two halves.
TEST_F(GameTest, BellAtThreeSecondsAndNoEndCheckBeforeFour) {
    startBotMatch(1);
    runTo(2980);
    EXPECT_EQ(gameStarted, 0);
    EXPECT_EQ(plays(soundBell), 0);
    for (auto& [id, f] : players) {
        if (f->isBot) {
            EXPECT_EQ(f->gettingHit, 1) << "bots stay frozen until the bell";
        }
    }
    runTo(3000);
    EXPECT_EQ(gameStarted, 1);
    EXPECT_EQ(plays(soundBell), 1);
    // The bell frees everyone at once, so a fighter added to the table before it needs no release
    // of its own.
    for (auto& [id, f] : players) EXPECT_EQ(f->gettingHit, 0);
    // The timer that looks for a winner starts with the bell; its first check comes a second
    // later, as the online tests show at 4000 ms.
    EXPECT_TRUE(playerWonTimer.active());
}

// The match is left after 30 frames, before the bell, while its opening timers are still waiting.
// The globals and timers are checked immediately after leaveMatch, then many frames pass to catch
// a callback that was not cancelled.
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
    // Pointers are used so that the timers of the match themselves are asked and not copies in the
    // list.
    for (auto* t : {&gameStartTimer, &endCheckStarter, &playerWonTimer, &resultsTimer, &weaponTimer, &aliveTimer,
                    &checkAliveTimer})
        EXPECT_FALSE(t->active());
    platform::clearAudioLog();
    // Enough frames for a surviving start timer to ring the bell or declare a winner over the
    // menu.
    frames(600);
    EXPECT_EQ(plays(soundBell), 0);
    EXPECT_EQ(gameStarted, 0);
    EXPECT_FALSE(matchOver);
    EXPECT_FALSE(screenGroup.valid());
}

namespace {

std::vector<std::string> seenTexts;

// Puts a bundled picture where a test needs one, either in the documents directory or in the
// folder the web service offers maps from. An existing copy is replaced; the target folder must
// exist, or the copy throws and the test fails.
void copyResource(const std::string& from, const std::filesystem::path& to) {
    std::filesystem::copy_file(platform::resourceDirectory() / from, to,
                               std::filesystem::copy_options::overwrite_existing);
}

}  // namespace

// The first name belongs to the votes of map 1 and the second to those of map 2. A name is looked
// for among the built-in pictures, giving a path under images, or in the documents directory,
// giving the bare file name; neither case needs a download.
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
    // One vote is enough to pick the first name, bg_dojo. The file copied below is a different
    // picture under that name, which does not matter: only the name is looked up.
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
    // Nobody has voted, which would choose the second map. As the list has no second name, the
    // first has to serve.
    startBotMatch(1);
    EXPECT_EQ(currentMap, "images/bg_road.jpg");
}

// With no votes the second name is chosen. It is neither built in nor in the documents directory,
// so it is fetched from the web service. Until the picture has arrived, the placeholder and the
// text are shown, and both must go when the real background appears.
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
            // Keeps each new text once; validity is asked first because the text object disappears
            // when the download ends.
            if (downloadText.valid() && (texts.empty() || texts.back() != downloadText.text()))
                texts.push_back(downloadText.text());
            // Frames run faster than real time while the transfer needs real time, so the loop
            // gives way for a moment as long as a request is open.
            if (platform::httpPending() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return background.valid();
        },
        3000);
    ASSERT_TRUE(done) << downloadText.text() << " " << texts.size();
    EXPECT_FALSE(downloadText.valid());
    EXPECT_FALSE(background2.valid());
    // The file stays for later matches, which then show the map at once.
    EXPECT_TRUE(platform::fileExists("bg_dojo.jpg", platform::BaseDir::documents));
    png("map_downloaded");
}

// The events are made by hand and passed to the handler, so the texts do not depend on how a real
// transfer is cut into pieces. The path must name this match's map, since events for another file
// are ignored.
TEST_F(GameTest, MapDownloadProgressTexts) {
    settings = serverSettings{};
    settings->map_names = {"bg_road", "bg_slow"};
    startBotMatch(1);
    platform::DownloadEvent e;
    e.phase = platform::DownloadEvent::Phase::progress;
    e.path = platform::documentsDirectory() / "bg_slow.jpg";
    // A total that is missing and a total of 0 both mean that the size is unknown: 200 bytes of 0
    // shows only the 200. The estimate is added just for a real size, as with 300 of 9000.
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

// Two failures end in the same text: a file that arrives whole but cannot be shown as a picture,
// and a service that does not answer. In both the placeholder stays as the arena, so the match can
// be played.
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
    // A bad file left under this name would be taken for a downloaded map by the next match and
    // never fetched again.
    EXPECT_FALSE(platform::fileExists("bg_bad.jpg", platform::BaseDir::documents));
    leaveMatch();
    frames(20);

    // The service is down.
    settings->map_names = {"bg_road", "bg_gone"};
    // The service is stopped before the match is built, so the request fails from the start. The
    // new map name makes sure a request is needed.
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

// The match is left while the request is under way. The transfer is allowed to finish and its file
// is kept, but the handler must not put a background into a scene that is gone.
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
    // Other scenes may use the same object name, so the parent group is what tells a match's
    // background from theirs.
    for (auto& o : harness->findAll("background")) EXPECT_NE(o.parent().name(), "bgGroup");
    EXPECT_TRUE(platform::fileExists("bg_late.jpg", platform::BaseDir::documents));
}

// The alert can be opened in two ways, and only the back key sets exitAlertOpen. That flag keeps a
// second back from asking again, so each way of closing the alert has to clear it: the button, a
// dismissal without a button, and leaving. Button 1 is "Yes" and button 2 is "No".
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
    // Only the release of the key is sent here, and it is enough: the alert opens on key up.
    harness->key("back", platform::KeyPhase::up);
    frames(2);
    EXPECT_TRUE(exitAlert.isOpen());
    EXPECT_EQ(platform::currentSceneName(), std::optional<std::string>("game")) << "the system's back is not run";
    // An alert closed without a button frees the back key too, or it would never ask again.
    exitAlert.dismiss();
    frames(1);
    EXPECT_FALSE(exitAlertOpen);
    harness->key("back", platform::KeyPhase::up);
    frames(2);
    ASSERT_TRUE(exitAlert.isOpen());
    // "Yes" leaves, with the interstitial ad.
    EXPECT_FALSE(platform::adShowing()) << "no ad for \"No\"";
    ASSERT_TRUE(tapObject("alertButton1"));
    frames(2);
    EXPECT_EQ(platform::currentSceneName(), std::optional<std::string>("s_MainMenu"));
    EXPECT_TRUE(platform::adShowing());
    EXPECT_EQ(platform::adShowingUnit(), platform::settings().adInterstitialId);
}

// The global fileExists is tested, not the platform's own. A file must be found in the directory
// that was asked for and nowhere else: the copy in the documents does not count as a resource, a
// folder is not a file, and a path climbing out of the documents with dots finds nothing.
TEST_F(GameTest, FileExistsLooksInTheGivenDirectoryAndWantsAName) {
    copyResource("images/bg_hotel.jpg", platform::documentsDirectory() / "bg_mine.jpg");
    const struct {
        const char* name;
        platform::BaseDir dir;
        bool found;
    } cases[] = {{"images/buttonA.png", platform::BaseDir::resource, true},
                 {"images/bg_mine.jpg", platform::BaseDir::resource, false},
                 {"bg_mine.jpg", platform::BaseDir::documents, true},
                 {"images", platform::BaseDir::resource, false},
                 {"../resources/images/buttonA.png", platform::BaseDir::documents, false}};
    for (const auto& c : cases) EXPECT_EQ(::fileExists(c.name, c.dir), c.found) << c.name;
    EXPECT_TRUE(::fileExists("images/kv_menu2.jpg")) << "the resources by default";
    // The failure line is reached only if the call returns, so both a missing exception and a
    // different message are caught.
    try {
        ::fileExists("");
        ADD_FAILURE() << "an empty name must stop";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "fileName is missing");
    }
}

// One press, down and up together, changes the volume by one step of 0.1, so 0.5 becomes 0.6. At
// the ends the value stays put: up from 1 gives 1, and down from 0 gives 0.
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

// A match is left in the middle of play with as much state as possible: votes, chat, a held button
// and a bomb being aimed. The first half checks that it is all cleared and that one loss is
// reported; the second plays an online match to its end to show that nothing leaked into it.
TEST_F(GameTest, LeavingAliveReportsOneLossAndTheNextMatchStartsClean) {
    startBotMatch(2);
    runTo(3100);
    TextPosY = 420;
    map1Vote = 3;
    allmessages = {"a: b"};
    // Leaving while aiming a bomb.
    player->weapon = "bomb";
    player->bullets = 1;
    // Touch 5 is held across the leaving and ended only afterwards, when the button and the aiming
    // dots no longer exist; its end must not throw a bomb.
    harness->touchBegan(5, buttonB.image.x(), buttonB.image.y());
    frames(2);
    EXPECT_EQ(bombPressed, std::optional<bool>(true));
    // Copies of the timers are kept because the globals may be given new timers by the next match.
    // The fighter is held weakly, so that the test does not itself keep it alive.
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
    // The old fighter may still exist somewhere, but it must not be the one filed under the local
    // player's id in the new match.
    EXPECT_FALSE(oldPlayer.lock() && players.contains(oldPlayer.lock()->id) && players.get("me") == oldPlayer.lock());
    EXPECT_EQ(players.size(), 1u);
    runTo(3000);
    EXPECT_EQ(recorder->ofAction("GameStart").size(), 1u);
    ringStartBell();  // the echo of "GameStart" that the recording hub does not send
    frames(1);
    tap(harness->find("buttonA").x(), harness->find("buttonA").y());
    EXPECT_TRUE(player->inAir) << "button B held while leaving leaves button A alive in the next match";
    // With no one else in the match the first check at 4000 ms decides it. From then on close
    // leaves without asking, so the single tap below is enough.
    runTo(4000);
    EXPECT_TRUE(matchOver) << "alone online: won at the first check";
    tap(buttonClose.x(), buttonClose.y());
    frames(2);
    EXPECT_EQ(recorder->unsubscribes, 1) << "an online match leaves the hub";
    EXPECT_FALSE(botMode);
    // The one loss is from the bot match; leaving a match that has been decided adds none.
    EXPECT_EQ(account().value("losts", -1), 1) << "no loss after the decision";
}

// The alert opened by close leaves exitAlertOpen false, so the flag alone cannot tell the back key
// that one is showing. Back has to close the open alert first; only the next press opens a new
// one, and there must never be two.
TEST_F(GameTest, CloseThenBackStacksNoAlertAndLeavingTakesItAlong) {
    startBotMatch(1);
    frames(2);
    tap(buttonClose.x(), buttonClose.y());
    frames(1);
    harness->key("back", platform::KeyPhase::down);
    harness->key("back", platform::KeyPhase::up);
    frames(2);
    EXPECT_FALSE(exitAlertOpen);
    EXPECT_TRUE(harness->findAll("alert").empty()) << "the back key answers the alert, it does not stack one";
    harness->key("back", platform::KeyPhase::up);
    frames(2);
    EXPECT_EQ(harness->findAll("alert").size(), 1u);
    // Answering "Yes" must take the alert away together with the match, since it could otherwise
    // stay on top of the menu.
    ASSERT_TRUE(tapObject("alertButton1"));
    frames(20);
    EXPECT_EQ(platform::currentSceneName(), std::optional<std::string>("s_MainMenu"));
    EXPECT_TRUE(harness->findAll("alert").empty()) << "no exit alert of the match is left on the menu";
}

// The alert is open when the match is decided and stays open. The first back only closes it and
// the scene remains; the second finds nothing to close and leaves straight away, because a decided
// match has nothing to lose.
TEST_F(GameTest, BackAfterTheDecisionFirstClosesAnOpenAlertThenLeavesAtOnce) {
    startOnlineMatch();
    frames(2);
    tap(buttonClose.x(), buttonClose.y());
    frames(1);
    ASSERT_TRUE(exitAlert.isOpen());
    runTo(4000);
    ASSERT_TRUE(matchOver) << "alone online: won at the first check";
    harness->key("back", platform::KeyPhase::up);
    frames(2);
    EXPECT_FALSE(exitAlert.isOpen());
    EXPECT_EQ(platform::currentSceneName(), std::optional<std::string>("game"));
    harness->key("back", platform::KeyPhase::up);
    frames(20);
    EXPECT_EQ(platform::currentSceneName(), std::optional<std::string>("s_MainMenu"));
    EXPECT_TRUE(harness->findAll("alert").empty()) << "decided: no alert asks";
    EXPECT_EQ(recorder->unsubscribes, 1);
    EXPECT_FALSE(exitAlertOpen);
}

// A download outlives its match, so its events can arrive in a later one. The handler tells them
// apart by the file in the path: bg_old is neither the built-in arena of the first match nor the
// bg_new that the second is fetching.
TEST_F(GameTest, ADownloadOfAnEarlierMatchLeavesThisMatchAlone) {
    copyResource("images/bg_hotel.jpg", platform::documentsDirectory() / "bg_old.jpg");
    platform::DownloadEvent late;
    late.path = platform::documentsDirectory() / "bg_old.jpg";

    // Its end does not draw its map over a built-in arena.
    startBotMatch(1);
    frames(1);
    const auto arena = background;
    late.phase = platform::DownloadEvent::Phase::completed;
    onMapDownload(late);
    frames(1);
    // The same object must still be there, not just one like it; the count below rules out a
    // second drawn over it.
    EXPECT_EQ(background, arena);
    EXPECT_EQ(harness->findAll("background").size(), 1u);
    EXPECT_TRUE(platform::fileExists("bg_old.jpg", platform::BaseDir::documents)) << "the picture is kept";
    leaveMatch();
    frames(20);

    // Its progress and failure do not write over this match's own download text.
    settings = serverSettings{};
    settings->map_names = {"bg_road", "bg_new"};
    startBotMatch(1);
    ASSERT_TRUE(downloadText.valid());
    late.phase = platform::DownloadEvent::Phase::progress;
    late.bytes = 10;
    onMapDownload(late);
    // The failed event carries the same foreign path and must be ignored as well, or a failure
    // would be shown for a download that is still running.
    late.phase = platform::DownloadEvent::Phase::failed;
    onMapDownload(late);
    EXPECT_EQ(downloadText.text(), "Downloading Map...");
}

// Things in flight finish through timers and frame callbacks of their own, so each could act after
// the match is gone: a weapon landing, a tornado choosing its next goal, a bolt fading. The hub is
// set although bots are played, to show that none of them sends a message either.
TEST_F(GameTest, TornadoesWeaponsAndBoltsInFlightEndWithTheMatch) {
    hub = recorder;  // the hub client a fallen-back lobby leaves behind
    startBotMatch(1);
    player->sprite.setPosition(500, 400);
    runTo(3100);
    // A weapon that flies out 1100 ms before leaving lands during the fade-out; a later one flies too.
    player->weapon = "gun";
    player->bullets = 3;
    playerMgr.dropWeapon(player);
    frames(60);
    player->weapon = "pistol";
    player->bullets = 2;
    playerMgr.dropWeapon(player);
    player->powerup = "tornado";
    tap(harness->find("buttonC").x(), harness->find("buttonC").y());
    frames(5);
    // The shared pointers keep both tornadoes alive past the match, so their timers can still be
    // asked at the end.
    std::vector<std::shared_ptr<tornado>> own;
    for (auto& img : harness->findAll("tornado"))
        if (auto t = playerMgr.tornadoOf(img)) {
            t->rndLoc.setPosition(t->x(), t->y());  // arrives on the next frame and picks a new goal
            own.push_back(t);
        }
    ASSERT_EQ(own.size(), 2u);
    // A strike's bolt, drawn above the scenes.
    playerMgr.createLightning(bot->x(), 0, bot->x(), bot->y());
    currentState = gameStates::lightning;
    frames(1);
    ASSERT_EQ(harness->findAll("lightningBolt").size(), 1u);
    leaveMatch();
    frames(2);
    EXPECT_TRUE(harness->findAll("lightningBolt").empty()) << "no bolt of the match over the menu";
    // Together with the two frames above, thirty pass: time for the first weapon to land and for
    // the tornadoes to reach their goals.
    frames(28);
    EXPECT_TRUE(weapons.empty()) << "no item of the left match is filed after leaving";
    EXPECT_TRUE(recorder->ofAction("CreateWeapon").empty());
    EXPECT_TRUE(recorder->ofAction("UpdateTornado").empty()) << "a tornado of a bot match tells no hub";
    for (auto& t : own) {
        EXPECT_FALSE(t->steering.active());
        EXPECT_FALSE(t->removal.active());
    }
}

// The exit alert takes the back key while it shows, however it was opened: back closes it as "No"
// does, and the next back asks again. After "Yes" the interstitial takes it the same way, so
// closing the ad does not end the game from the menu (which has no key handler of its own).
TEST_F(GameTest, TheBackKeyClosesTheExitAlertAndThenTheInterstitial) {
    startBotMatch(1);
    frames(2);
    // Sends the raw Escape key, which the platform turns into back, so the whole path from the
    // keyboard is covered and not only the game's own handler.
    const auto back = [this] {
        harness->rawKey("Escape", platform::KeyPhase::down);
        harness->rawKey("Escape", platform::KeyPhase::up);
        frames(2);
    };
    tap(buttonClose.x(), buttonClose.y());
    frames(1);
    ASSERT_TRUE(exitAlert.isOpen());
    back();
    EXPECT_FALSE(exitAlert.isOpen()) << "opened by close";
    EXPECT_FALSE(exitAlertOpen);
    back();
    ASSERT_TRUE(exitAlert.isOpen());
    EXPECT_TRUE(exitAlertOpen);
    back();
    EXPECT_FALSE(exitAlert.isOpen()) << "opened by back";
    EXPECT_FALSE(exitAlertOpen);
    EXPECT_EQ(platform::currentSceneName(), std::optional<std::string>("game"));
    back();
    ASSERT_TRUE(tapObject("alertButton1"));
    frames(20);
    ASSERT_EQ(platform::currentSceneName(), std::optional<std::string>("s_MainMenu"));
    ASSERT_TRUE(platform::adShowing());
    back();
    EXPECT_FALSE(platform::adShowing());
    // Closing the ad must use up the key press. If it went further, the menu would not handle it
    // and the default for back would ask the program to exit.
    EXPECT_FALSE(harness->runtime().exitRequested());
    EXPECT_EQ(platform::currentSceneName(), std::optional<std::string>("s_MainMenu"));
}
