// The bell, the end check with its results at the web service, the results screen, presence and
// chat.
#include "fixture.h"
#include "platform/ads.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "platform/scene.h"
#include "platform/settings.h"
#include "platform/timer.h"
#include "screens/webService.h"

namespace {

// Plays matches by stepping frames to a given millisecond with `runTo` and checks the game's
// shared state, the scene objects, the messages recorded for the hub and the account at the web
// service. The usual path is: start a match, pass 3000 ms, let fighters fall, reach the end check
// at 4000 ms, then the results 3000 ms after the decision. Tests that play several matches call
// `leaveMatch` and step some frames before starting the next one. Bots are handed out as a copied
// list, because felling one erases it from `players`, which must not happen during a walk over
// that map.
std::vector<std::shared_ptr<fighter>> allBots() {
    std::vector<std::shared_ptr<fighter>> out;
    for (auto& [id, f] : players)
        if (f && f->isBot) out.push_back(f);
    return out;
}

// A bot's death as its AI ends it: out of `players`, the finishing place by those left.
void botFalls(const std::shared_ptr<fighter>& b) {
    b->alive = false;
    // The caller's pointer keeps the bot alive past this erase, so `b` must not refer to the entry
    // inside `players` itself.
    players.erase(b->id);
    // Counted after the erase. With the player and three bots, the falls leave 3, 2 and 1: the
    // first bot gets no place, the second is third and the last is second.
    const int left = playerMgr.playersAlive();
    if (left == 2) thirdPosition = b;
    if (left == 1) secondPosition = b;
}

}  // namespace

TEST_F(GameTest, AWinSendsWinAndThePointsOfTheMode) {
    const struct {
        bool online;
        int bots;
        bool pe;
        int points;
    } cases[] = {{false, 3, false, 6}, {false, 3, true, 12}, {true, 0, false, 20}};
    // The service takes up to 10 points per opponent of its own setting.
    auto options = webtest::testOptions(dir);
    // Two opponents allow 20 points, just what the online case claims. It has to be set before
    // `start` takes the options.
    options.settings.numPlayers = 2;
    start(options);
    webService.setBaseUrl(base());
    int expected = 0, wins = 0;
    for (const auto& c : cases) {
        if (c.online) {
            // Fresh settings for the online case, which has no bots to fell: the player is alone
            // at the check and wins by that.
            settings = serverSettings{};
            settings->numPlayers = 2;
            startOnlineMatch();
        } else {
            startBotMatch(c.bots);
            peMode = c.pe;
        }
        runTo(3100);
        for (auto& b : allBots()) botFalls(b);
        // The falls alone decide nothing; that is left to the end check.
        EXPECT_FALSE(matchOver);
        runTo(4000);
        EXPECT_TRUE(matchOver) << "decided at the first check, 4000 ms after building";
        EXPECT_EQ(gameStarted, 0);
        EXPECT_FALSE(playerWonTimer.active());
        // The account is carried through the cases, so the totals run 6, 18, 38.
        expected += c.points;
        ++wins;
        EXPECT_EQ(loggedUser->points.value_or(-1), expected) << "raised in memory at once";
        leaveMatch();
        frames(20);
    }
    // The web service learns of the wins by request, so its account is waited for, while the
    // points in memory are compared at once.
    EXPECT_TRUE(waitAccount([&](const nlohmann::json& a) {
        return a.value("wins", 0) == wins && a.value("points", 0) == expected;
    })) << account().dump();
    EXPECT_EQ(account().value("losts", -1), 0) << "a decided match reports no loss on leaving";
}

// The end check runs 4000 ms after building and every 1000 ms from then: a match is decided at the
// first check after the last opponent falls, not before it and not one later.
TEST_F(GameTest, TheEndCheckRunsEverySecondFromTheFourth) {
    const struct {
        double fallsAt, decidedAt;
    } cases[] = {{3100, 4000}, {4020, 5000}, {5500, 6000}, {6980, 7000}};
    // A fall at 4020 has just missed the check at 4000 and waits for 5000; one at 6980 is caught
    // by the check at 7000.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fallsAt);
        startBotMatch(1);
        runTo(c.fallsAt);
        botFalls(allBots().at(0));
        runTo(c.decidedAt - platform::frameMs);  // the frame before
        EXPECT_FALSE(matchOver);
        runTo(c.decidedAt);
        EXPECT_TRUE(matchOver);
        leaveMatch();
        frames(20);
    }
}

TEST_F(GameTest, ResultsComeThreeSecondsAfterTheDecisionAndEndTenAndAHalfAfterIt) {
    startBotMatch(1);
    runTo(3100);
    auto b = allBots().at(0);
    botFalls(b);
    runTo(4000);
    ASSERT_TRUE(matchOver);
    // Later times are counted from the moment of the decision, not from the building of the match.
    const double decided = sinceBuilt();
    // Taken before the results appear, to compare the brightness of the same spot afterwards.
    const auto before = harness->pixelAt(20, 300);
    runTo(decided + 2980);
    EXPECT_FALSE(harness->find("resultsPodium").valid());
    // Captured around the step that builds the results, so the log line is tied to that moment;
    // the podium was still absent 20 ms earlier.
    testing::internal::CaptureStderr();
    runTo(decided + 3000);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("no fighter for the third place"), std::string::npos) << "a missing place is logged";
    ASSERT_TRUE(harness->find("resultsPodium").valid());
    ASSERT_TRUE(dpad);
    EXPECT_FALSE(dpad->image.isVisible()) << "the pad would cover the share picture";
    EXPECT_TRUE(harness->find("1st_badge").valid());
    auto first = platform::Text::from(harness->find("resultsFirst"));
    EXPECT_EQ(first.text(), "me\nChad");
    auto second = platform::Text::from(harness->find("resultsSecond"));
    EXPECT_EQ(second.text(), "bot1\nPeru");
    // The text object for the third place exists even without a fighter; it is just empty.
    EXPECT_EQ(platform::Text::from(harness->find("resultsThird")).text(), "") << "1 against 1: no third";
    runTo(decided + 10400);
    // The fade is still running at 10400 ms and complete by 10520, which brackets its end at about
    // 10500.
    EXPECT_LT(first.alpha(), 1);
    runTo(decided + 10520);
    EXPECT_NEAR(first.alpha(), 1, 1e-9);
    EXPECT_NEAR(buttonClose.xScale(), 2, 1e-9);
    EXPECT_NEAR(buttonClose.x(), screenW - 120, 1e-9);
    EXPECT_NEAR(bgButtonFix.alpha(), 0.4, 1e-9);
    const auto after = harness->pixelAt(20, 300);
    // The sum of the three colour channels has to drop by more than 30 percent.
    EXPECT_LT(after.r + after.g + after.b, (before.r + before.g + before.b) * 0.7) << "the arena darkens under the results";
    png("results_win");
    // Decided: close leaves at once, no alert, no loss.
    tap(buttonClose.x(), buttonClose.y());
    frames(1);
    EXPECT_EQ(platform::currentSceneName(), std::optional<std::string>("s_MainMenu"));
}

TEST_F(GameTest, AFallenPlayerAloneAgainstBotsSeesItsPlace) {
    // `standing` counts the bots left when the player falls. One left makes the player second and
    // the match decided; two make it third and three leave it without a place, both undecided
    // since several bots still stand.
    const struct {
        int standing;
        const char* badge;
        bool decided;
    } cases[] = {{1, "2nd_badge", true}, {2, "3rd_badge", false}, {3, "lost", false}};
    for (const auto& c : cases) {
        startBotMatch(c.standing);
        peMode = true;
        runTo(3100);
        player->health = 0;
        // Zero health takes effect when a frame runs, so one is stepped before the time moves on
        // to the check.
        frames(1);
        runTo(4000);
        EXPECT_EQ(matchOver, c.decided) << c.standing;
        // The end check stops even in the undecided cases: against bots, the fall of the local
        // player is enough to bring the results.
        EXPECT_FALSE(playerWonTimer.active());
        runTo(7000);
        EXPECT_TRUE(harness->find(c.badge).valid()) << c.standing;
        EXPECT_TRUE(resultsSoundChannel.has_value());
        runTo(4000 + 10500);
        png(std::string("results_pe_") + c.badge);
        // Not decided: the close button still asks.
        tap(buttonClose.x(), buttonClose.y());
        frames(2);
        // Leaving an undecided match has to be confirmed, while a decided one closes without a
        // question.
        EXPECT_EQ(exitAlert.isOpen(), !c.decided) << c.standing;
        if (exitAlert.isOpen()) {
            EXPECT_TRUE(tapObject("alertButton1"));
            frames(2);
            EXPECT_TRUE(platform::adShowing()) << "leaving through the alert shows the interstitial";
            platform::adsHide();
        }
        EXPECT_EQ(platform::currentSceneName(), std::optional<std::string>("s_MainMenu"));
        frames(20);
    }
}

TEST_F(GameTest, BothLastFightersFallingBetweenChecksDecideNothing) {
    startBotMatch(1);
    runTo(3100);
    // Both falls lie between 3100 and 4000 ms, so no check sees a single fighter standing.
    botFalls(allBots().at(0));
    player->health = 0;
    frames(1);
    EXPECT_TRUE(players.empty());
    runTo(6000);
    EXPECT_FALSE(matchOver);
    EXPECT_FALSE(harness->find("resultsPodium").valid());
    // The checks at 4000, 5000 and 6000 ms found nobody, and the timer goes on running.
    EXPECT_TRUE(playerWonTimer.active());
}

TEST_F(GameTest, OnlineAloneAtTheFirstCheckWins) {
    startOnlineMatch();
    runTo(3000);
    EXPECT_EQ(recorder->ofAction("GameStart").size(), 1u);
    runTo(4000);
    EXPECT_TRUE(matchOver);
}

TEST_F(GameTest, SilentPeersAreRemovedAtTheThirdCheckButNeverTheLocalFighter) {
    startOnlineMatch();
    auto p1 = playerMgr.create(300, 300, 1, std::string("p1"), std::string("Peru"));
    auto p2 = playerMgr.create(600, 300, 1, std::string("p2"), std::string("Peru"));
    frames(2);
    // With both timers cancelled, the counts change through the direct calls below and not through
    // frames that happen to pass.
    aliveTimer.cancel();
    checkAliveTimer.cancel();
    for (const char* id : {"me", "p1", "p2"}) alivePlayers.set(id, 1);
    // Gives another fighter p1 as its enemy in a running collision, to show that the removal
    // clears such references too.
    dummyCollision->enemy = p1;
    dummyCollision->isCollision = 1;
    sendHeartbeat();
    EXPECT_EQ(recorder->ofAction("IamAlive").size(), 1u);
    // p1 and p2 fall silent; "me" too (the hub stopped returning it). Each check moves every
    // silent one on: one silent peer does not wait for another.
    const std::vector<int> want = {2, 3, 3};
    for (std::size_t check = 0; check < want.size(); ++check) {
        checkSilence();
        EXPECT_EQ(alivePlayers.get("p1"), want[check]) << check;
        EXPECT_EQ(alivePlayers.get("p2"), want[check]) << check;
        // After the second check the count is already 3, yet both peers are still in the match.
        if (check == 1) {
            EXPECT_TRUE(players.contains("p1") && players.contains("p2"));
        }
    }
    EXPECT_FALSE(players.contains("p1")) << "removed at the third check";
    EXPECT_FALSE(players.contains("p2"));
    EXPECT_FALSE(dummyCollision->enemy);
    EXPECT_EQ(dummyCollision->isCollision, 0);
    EXPECT_TRUE(players.contains("me"));
    EXPECT_TRUE(player->sprite.valid());
    EXPECT_FALSE(secondPosition) << "a silent fighter sets no place";
}

TEST_F(GameTest, ChatKeepsFourLinesCutsAt80CharactersAndStartsEmptyNextMatch) {
    startBotMatch(1);
    frames(2);
    // Typed and submitted through the field.
    tap(60, 110);
    frames(1);
    EXPECT_TRUE(chatField.hasFocus());
    harness->textInput("hello");
    harness->rawKey("Return", platform::KeyPhase::down);
    harness->rawKey("Return", platform::KeyPhase::up);
    frames(2);
    EXPECT_FALSE(chatField.hasFocus());
    EXPECT_EQ(chatField.text(), "");
    ASSERT_EQ(allmessages.size(), 1u);
    EXPECT_EQ(allmessages[0], "me: hello");
    // With "hello" these make five messages for four lines, so the oldest is dropped. Index 0 is
    // the newest.
    for (int i = 2; i <= 5; ++i) playerMgr.chatUpdate("bot1", "m" + std::to_string(i));
    ASSERT_EQ(allmessages.size(), 4u);
    EXPECT_EQ(platform::Text::from(chatGroup.child(0)).text(), "bot1: m5") << "newest on the lowest line";
    EXPECT_EQ(platform::Text::from(chatGroup.child(3)).text(), "bot1: m2") << "the first message fell off";

    // 80 characters whole; 81 (with letters of two bytes) cut to 80 characters.
    std::string eighty(80, 'a');
    std::string long81;
    for (int i = 0; i < 81; ++i) long81 += "\xC3\xA9";  // é
    chatField.setText(eighty);
    // The handler is called directly with a submitted event, which spares typing the long texts
    // key by key.
    onChatField({platform::TextFieldPhase::submitted, "chatField"});
    EXPECT_EQ(allmessages[0], "me: " + eighty);
    chatField.setText(long81);
    onChatField({platform::TextFieldPhase::submitted, "chatField"});
    // 80 letters of two bytes are 160 bytes; a cut at 80 bytes would have kept just 40 letters.
    EXPECT_EQ(allmessages[0], "me: " + long81.substr(0, 160));
    chatField.setText("");
    onChatField({platform::TextFieldPhase::submitted, "chatField"});
    EXPECT_EQ(allmessages[0], "me: " + long81.substr(0, 160)) << "an empty text shows nothing";

    leaveMatch();
    frames(20);
    ASSERT_TRUE(platform::gotoScene("game", 0));
    frames(1);
    // The chat lines outlive the match, so a new one has to blank them; the texts of the last
    // match would otherwise still be there.
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(platform::Text::from(chatGroup.child(i)).text(), "");
    EXPECT_EQ(chatGroup.numChildren(), 4u) << "the lines are made once";
}

TEST_F(GameTest, OnlineChatIsSentNotShown) {
    startOnlineMatch();
    frames(2);
    chatField.setText(std::string(81, 'x'));
    onChatField({platform::TextFieldPhase::submitted, "chatField"});
    const auto msgs = recorder->ofAction("Msg");
    ASSERT_EQ(msgs.size(), 1u);
    // No run of 81 but a run of 80 in the message: the cut is at exactly 80, wherever in the JSON
    // the text stands.
    EXPECT_EQ(msgs[0].dump().find(std::string(81, 'x')), std::string::npos);
    EXPECT_NE(msgs[0].dump().find(std::string(80, 'x')), std::string::npos);
    EXPECT_TRUE(allmessages.empty()) << "shown when the hub returns it";
}

TEST_F(GameTest, OnlineLossToTheLastPeerShowsSecondPlaceWithoutAWin) {
    startOnlineMatch();
    auto peer = playerMgr.create(600, 400, 1, std::string("peer"), std::string("Peru"));
    runTo(3100);
    player->health = 0;
    frames(1);
    // The place is set in the frame of the fall, before any end check: the one fighter left makes
    // the player second.
    EXPECT_EQ(secondPosition, player);
    runTo(4000);
    EXPECT_TRUE(matchOver);
    EXPECT_TRUE(resultsSoundChannel.has_value());
    runTo(7000);
    EXPECT_TRUE(harness->find("2nd_badge").valid());
    EXPECT_EQ(platform::Text::from(harness->find("resultsFirst")).text(), "peer\nPeru");
    EXPECT_EQ(platform::Text::from(harness->find("resultsSecond")).text(), "me\nChad");
    EXPECT_EQ(recorder->ofAction("Death").size(), 1u);
    EXPECT_TRUE(waitAccount([](const nlohmann::json& a) { return a.value("losts", 0) == 1; }));
    // The default of -1 makes a missing field fail instead of passing for zero wins.
    EXPECT_EQ(account().value("wins", -1), 0);
}

TEST_F(GameTest, OnlinePointsAreTheOpponentsReadAsANumberTimesTen) {
    const struct {
        // The setting may be fractional, missing or huge: 2.5 gives 25 points, while no value and
        // 1e300 both give 0.
        std::optional<double> numPlayers;
        double points;
    } cases[] = {{3, 30}, {2.5, 25}, {std::nullopt, 0}, {1e300, 0}};
    for (const auto& c : cases) {
        settings = serverSettings{};
        settings->numPlayers = c.numPlayers;
        // Starting from 7 shows that points are added and not replaced: 3 opponents give 37, a
        // missing setting leaves 7.
        loggedUser->points = 7;
        startOnlineMatch();
        // Nobody else joins, so the match is won at the first check and the points are given
        // there.
        runTo(4000);
        ASSERT_TRUE(matchOver);
        EXPECT_EQ(loggedUser->points.value_or(-1), 7 + c.points) << c.numPlayers.value_or(-1);
        leaveMatch();
        frames(20);
    }
}

TEST_F(GameTest, ResultsCutNamesToTwelveCharactersAndTheShareTellsThePlace) {
    startOnlineMatch();
    // Twelve characters of letters of two bytes: the cut falls on whole characters.
    auto peer = playerMgr.create(600, 400, 1, std::string("Ñandú-Ñandú-Ñandú"),
                                 std::string("República Dominicana"));
    runTo(3100);
    player->health = 0;
    frames(1);
    runTo(4000);
    ASSERT_TRUE(matchOver);
    runTo(4000 + 10500);
    // "Ñandú-Ñandú-" is 12 characters in 16 bytes and "República Do" 12 in 13, so a cut by bytes
    // would end earlier.
    EXPECT_EQ(platform::Text::from(harness->find("resultsFirst")).text(),
              "Ñandú-Ñandú-\nRepública Do");

    // Tapping the share picture signs in, then shows the post.
    const auto dialogLines = [this] {
        std::vector<std::string> out;
        for (const auto& o : harness->findAll("alertMessage")) out.push_back(platform::Text::from(o).text());
        return out;
    };
    // The whole post, line by line as the dialog shows it; just the first sentence depends on the
    // result.
    const auto post = [&](const std::string& first) {
        return std::vector<std::string>{shareName, " ", first, shareText, " ", platform::settings().storeUrl};
    };
    // Signed out first, so that the tap brings up the sign-in dialog before the post.
    platform::socialLogout();
    tap(150, 650);
    ASSERT_TRUE(tapObject("alertButton1"));  // sign in
    frames(1);
    // The peer outlived the local fighter, hence second place.
    EXPECT_EQ(dialogLines(), post("I got 2nd position in an intense fighting match."));
    ASSERT_TRUE(tapObject("alertButton2"));  // cancel the post
    frames(1);

    // The first line by what became of the local fighter, in this order.
    const struct {
        bool alive;
        bool second, third;
        // The first case is alive and also holds second place, yet reads 1st: being alive is
        // looked at before the places.
        const char* line;
    } cases[] = {{true, true, false, "I got 1st position in an intense fighting match."},
                 {false, false, true, "I got 3rd position in an intense fighting match."},
                 {false, false, false, "Damn...I lost a fight."}};
    for (const auto& c : cases) {
        player->alive = c.alive;
        secondPosition = c.second ? player : nullptr;
        thirdPosition = c.third ? player : nullptr;
        // Calls the login answer directly, so each case needs neither a tap nor a sign-in.
        onShareLogin({.type = "session", .phase = "login", .response = {}});
        EXPECT_EQ(dialogLines(), post(c.line)) << c.line;
        player->alive = false;  // before any frame: the fallen fighter is not handled twice
        ASSERT_TRUE(tapObject("alertButton2"));
        frames(1);
    }
    onShareLogin({.type = "session", .phase = "loginCancelled", .response = {}});
    EXPECT_TRUE(dialogLines().empty()) << "another phase shows nothing";
}

// The share dialogs belong to the match: the back key closes them as it would on a phone, and
// nothing of them (nor a sign-in answer still on its way) comes after the match is left.
TEST_F(GameTest, ShareDialogsTakeTheBackKeyAndEndWithTheMatch) {
    startBotMatch(1);
    runTo(3100);
    botFalls(allBots().at(0));
    runTo(4000);
    ASSERT_TRUE(matchOver);
    runTo(4000 + 10500);
    const auto dialogShown = [this] { return harness->find("alert").valid(); };
    platform::socialLogout();

    // Back closes the sign-in dialog, and then the feed dialog; the results stay.
    tap(150, 650);
    ASSERT_TRUE(dialogShown());
    // The first dialog gets a full press and the second just a release; the release alone is
    // enough to close it.
    harness->key("back", platform::KeyPhase::down);
    harness->key("back", platform::KeyPhase::up);
    frames(2);
    EXPECT_FALSE(dialogShown());
    EXPECT_EQ(platform::currentSceneName(), std::optional<std::string>("game"));
    tap(150, 650);
    ASSERT_TRUE(tapObject("alertButton1"));  // sign in
    frames(1);
    ASSERT_TRUE(harness->findText("I got 1st position in an intense fighting match."));
    harness->key("back", platform::KeyPhase::up);
    frames(2);
    EXPECT_FALSE(dialogShown());
    EXPECT_EQ(platform::currentSceneName(), std::optional<std::string>("game"));

    // Signed in, the login answer comes a frame after the tap: the back key of that same frame
    // leaves first, and the answer finds the match gone.
    harness->touchBegan(1, 150, 650);
    harness->key("back", platform::KeyPhase::up);
    frames(1);
    harness->touchEnded(1, 150, 650);
    // Enough frames for a late login answer to arrive, which must then open nothing over the menu.
    frames(20);
    EXPECT_EQ(platform::currentSceneName(), std::optional<std::string>("s_MainMenu"));
    EXPECT_FALSE(dialogShown()) << "a feed dialog of the left match over the menu";
    EXPECT_FALSE(harness->findText("Damn...I lost a fight."));
}

TEST_F(GameTest, LeavingTheMatchClosesTheDialogsItOpened) {
    startOnlineMatch();
    runTo(4000);
    ASSERT_TRUE(matchOver) << "alone online: won at the first check";
    runTo(4000 + 10500);
    // Without a session the tap opens the sign-in dialog, which is left unanswered when the match
    // ends.
    platform::socialLogout();
    tap(150, 650);
    ASSERT_TRUE(harness->find("alert").valid());
    leaveMatch();  // as any way out of the match does
    frames(20);
    EXPECT_EQ(platform::currentSceneName(), std::optional<std::string>("s_MainMenu"));
    EXPECT_FALSE(harness->find("alert").valid()) << "the sign-in dialog outlived its match";
}
