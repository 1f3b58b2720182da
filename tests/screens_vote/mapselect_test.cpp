// The map vote and pre-match table: rows, bot names, votes, the hand-over to the match, and the
// thumbnails from the resources, the documents directory or the web service.
#include "fixture.h"

#include <chrono>
#include <fstream>
#include <set>
#include <thread>

#include "platform/audio.h"
#include "platform/device.h"
#include "platform/files.h"
#include "platform/http.h"
#include "platform/scene.h"
#include "match/game.h"
#include "screens/botProfiles.h"
#include "screens/s_MapSelect.h"
#include "screens/webService.h"
#include "net/sck.h"
#include "web/webFixture.h"

namespace {

class MapSelectTest : public ScreensTest {
protected:
    /// Enters the screen from the menu as a tile does (a 200 ms fade).
    void enterVote() {
        // Starting from the menu gives each visit a newly built vote screen. The single frame
        // leaves the 200 ms fade unfinished, which is why tests that tap or take pictures wait 300
        // ms first.
        go("s_MainMenu");
        platform::gotoScene("s_MapSelect", 200);
        frames(1);
    }
    /// The table's rows by their top edge, each as its texts from left to right.
    std::map<double, std::vector<std::string>> rowsByTop() const {
        // The map's key order puts the rows top to bottom. Texts share a row when their top edges
        // are exactly equal, with no tolerance, and within a row they keep the order in which
        // tableRows() gives them.
        std::map<double, std::vector<std::string>> out;
        for (auto& t : tableRows()) out[t.contentBounds().yMin].push_back(t.text());
        return out;
    }
};

// Eight rows, the player's and seven bots', start at 150 and step by 80, so the last begins at 150
// + 7 * 80 = 710. Twelve seeds give different bots, among which at least one text must be long
// enough to be cut.
TEST_F(MapSelectTest, SevenBotsMakeEightRowsFrom150To710) {
    bool sawCut = false;
    for (int seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        // The table is emptied and TextPosY put back by hand on every pass. TextPosY is where the
        // next row goes and stands at 790 after eight rows, so without this the next table would
        // not begin at 150.
        textGroup.removeChildren();
        TextPosY = 150;
        botMode = true;
        numBots = 7;
        platform::seed(seed);
        enterVote();
        if (seed == 1) {
            wait(300);
            screenshot("mapselect_bots7");
        }

        auto rows = rowsByTop();
        ASSERT_EQ(rows.size(), 8u);
        double y = 150;
        for (auto& [top, texts] : rows) {
            EXPECT_NEAR(top, y, 0.5);
            y += 80;
        }
        // One step past the last row: 150 + 8 * 80 = 790.
        EXPECT_EQ(TextPosY, 790);
        // The player's row is the first one, ahead of the bots'.
        EXPECT_EQ(rows.begin()->second, (std::vector<std::string>{"Kiri", "Norway", "12", "3", "250"}));

        // The list may hold more bots than play, hence "at least". The table's second row shows
        // bots[0], so the row iterator starts one ahead of i.
        ASSERT_GE(bots.size(), 7u);
        int i = 0;
        for (auto it = std::next(rows.begin()); it != rows.end(); ++it, ++i) {
            const auto& texts = it->second;
            ASSERT_EQ(texts.size(), 5u);
            // substr counts bytes where firstChars counts characters. The two agree as long as the
            // part that is kept is plain ASCII.
            EXPECT_EQ(texts[0], bots[i].name.substr(0, 12));
            EXPECT_EQ(texts[1], bots[i].country->substr(0, 13));
            for (int k = 2; k < 5; ++k) {
                int n = std::stoi(texts[k]);
                EXPECT_GE(n, 3);
                EXPECT_LE(n, 90);
            }
            // Notes that a cut really took place; otherwise the two substr checks could pass with
            // short texts alone and prove nothing about cutting.
            if (bots[i].name.size() > 12 || bots[i].country->size() > 13) sawCut = true;
        }
        go("s_MainMenu");
    }
    EXPECT_TRUE(sawCut) << "no seed drew a name or country long enough to be cut";
}

TEST_F(MapSelectTest, BotsNeverShareANicknameNorTakeThePlayersName) {
    // The player is named like a nickname of the list, so that the draw meets it.
    const std::string playerName(botNicknames[5]);
    loggedUser->playername = playerName;
    myId = playerName;
    // Sets for looking up membership: a drawn name or country must be an entry of its list, whole
    // and uncut, since the cut belongs to the row's text and not to the bot.
    const std::set<std::string> nicknames(botNicknames.begin(), botNicknames.end());
    const std::set<std::string> countries(botCountries.begin(), botCountries.end());
    int playerNameDrawn = 0;
    for (int seed = 1; seed <= 150; ++seed) {
        SCOPED_TRACE(seed);
        textGroup.removeChildren();
        TextPosY = 150;
        botMode = true;
        numBots = 7;
        // Seeding first makes the draws repeatable, so the loop below can look ahead at the first
        // seven numbers the screen will get. Each runs from 1 to 127 and is lowered by one to
        // index the list from 0.
        platform::seed(seed);
        // The draw the screen will make first: count how often it meets the player's name.
        for (int k = 0; k < 7; ++k)
            if (botNicknames[platform::random(1, 127) - 1] == playerName) ++playerNameDrawn;
        // Seeded again because the look-ahead used up seven numbers. Without this the screen would
        // draw from a later point of the sequence and the count above would describe other draws.
        platform::seed(seed);
        enterVote();
        std::set<std::string> seen;
        for (int b = 0; b < 7; ++b) {
            EXPECT_TRUE(nicknames.count(bots[b].name)) << bots[b].name;
            EXPECT_TRUE(countries.count(*bots[b].country)) << *bots[b].country;
            EXPECT_NE(bots[b].name, playerName);
            // insert() reports false in second when the name is already in the set, which is how a
            // repeat shows.
            EXPECT_TRUE(seen.insert(bots[b].name).second) << "repeated " << bots[b].name;
        }
        go("s_MainMenu");
    }
    // Proves that the case came up. If no seed had met the player's name, the inequality above
    // would hold without the screen having had to avoid anything.
    EXPECT_GT(playerNameDrawn, 0) << "the seeds never met the player's name";
}

// Two visits in each mode: the first vote of a visit counts and later taps do not, and the second
// visit shows that the player may vote again after re-entering the screen.
TEST_F(MapSelectTest, ThePlayerVotesOnceAVisit) {
    for (bool online : {false, true}) {
        SCOPED_TRACE(online ? "online" : "against bots");
        for (int visit = 1; visit <= 2; ++visit) {
            SCOPED_TRACE(visit);
            // The counts are globals that outlive a visit, so they are zeroed here for the exact
            // checks below.
            map1Vote = map2Vote = 0;
            recorder->sent.clear();
            botMode = !online;
            hub = online ? recorder : nullptr;
            enterVote();
            // Past the fade but well before 1000 ms, the earliest moment at which bots vote, so
            // the counts below hold the player's vote alone.
            wait(300);
            tapObject("mapB");
            // A repeat on the same map and then a tap on the other one: neither may add a vote,
            // move the first one or send another message.
            tapObject("mapB");
            tapObject("mapA");
            EXPECT_EQ(map1Vote, 0);
            EXPECT_EQ(map2Vote, 1);
            EXPECT_EQ(platform::Text::from(harness->find("mapBtext")).text(), "1");
            EXPECT_EQ(platform::Text::from(harness->find("mapAtext")).text(), "0");
            auto votes = recorder->ofAction("MapVote");
            ASSERT_EQ(votes.size(), online ? 1u : 0u);
            if (online) {
                EXPECT_EQ(votes[0]["map"], "mapB");
            }
            go("s_MainMenu");
        }
    }
}

TEST_F(MapSelectTest, FromTileToMatchWithTheGlobalsAMatchStartsFrom) {
    go("s_MainMenu");
    go("s_NumPlayers");
    tapObject("images/count/1x3.jpg");  // three bots, all against the player
    // Read straight after the tap, which has already built the vote screen; the 5000 ms until the
    // match are measured from here.
    const double built = platform::getTimer();
    wait(300);
    ASSERT_EQ(scene(), "s_MapSelect");
    tapObject("mapA");
    wait(3000);  // the bots have voted by now
    screenshot("mapselect_bots_voted");
    // An upper bound and not an exact sum, because a bot may abstain: the player's vote and three
    // bots' make 4 at the most.
    EXPECT_LE(map1Vote + map2Vote, 1 + 3);
    EXPECT_EQ(platform::Text::from(harness->find("mapAtext")).text(), std::to_string(map1Vote));
    EXPECT_EQ(platform::Text::from(harness->find("mapBtext")).text(), std::to_string(map2Vote));
    // Kept aside to compare with matchStart, which holds the globals as they stood when the match
    // began.
    const int votesA = map1Vote, votesB = map2Vote;
    // Cleared here so that a stoppedAll record found later must come from the hand-over to the
    // match.
    platform::clearAudioLog();

    // 5000 ms after the screen was built, the match.
    ASSERT_TRUE(harness->runUntil([&] { return scene() == "game"; }, 200));
    EXPECT_NEAR(platform::getTimer() - built, 5000, 17);
    ASSERT_TRUE(matchStart.has_value());
    EXPECT_TRUE(matchStart->botMode);
    EXPECT_TRUE(matchStart->peMode);
    EXPECT_EQ(matchStart->numBots, 3);
    ASSERT_GE(matchStart->bots.size(), 3u);
    EXPECT_EQ(matchStart->map1Vote, votesA);
    EXPECT_EQ(matchStart->map2Vote, votesB);
    EXPECT_EQ(matchStart->tableRows, 0u) << "the table outlived the vote";
    EXPECT_FALSE(matchStart->titlesShown);
    EXPECT_EQ(maps, (std::vector<std::string>{"bg_road", "bg_hotel"}));
    EXPECT_FALSE(mapSelectKeyListener.active());
    bool musicStopped = false;
    for (const auto& r : platform::audioLog())
        if (r.kind == platform::AudioRecord::Kind::stoppedAll) musicStopped = true;
    EXPECT_TRUE(musicStopped);
    EXPECT_TRUE(recorder->sent.empty());
}

// The joins are counted at about 4800 ms and again after the match has loaded at 5000 ms. Twelve
// both times shows that the repetition ends by itself. GameLoad must be sent once, and not before
// the start.
TEST_F(MapSelectTest, OnlineTheScreenJoinsTwelveTimesAndLoadsTheMatch) {
    botMode = false;
    hub = recorder;
    enterVote();
    EXPECT_TRUE(tableRows().empty()) << "online rows come from the Join messages";
    EXPECT_TRUE(harness->find("titles").valid());
    wait(4800);
    EXPECT_EQ(recorder->ofAction("Join").size(), 12u);
    EXPECT_TRUE(recorder->ofAction("GameLoad").empty());
    wait(400);
    EXPECT_EQ(scene(), "game");
    EXPECT_EQ(recorder->ofAction("Join").size(), 12u);
    EXPECT_EQ(recorder->ofAction("GameLoad").size(), 1u);
    EXPECT_EQ(map1Vote + map2Vote, 0) << "no bot votes online";
}

TEST_F(MapSelectTest, APeersGameLoadFirstLeavesNothingOfTheScreenBehind) {
    botMode = false;
    hub = recorder;
    enterVote();
    // Handed straight to the message handler, so no hub is needed. The recorder does not echo the
    // screen's own joins, so the table holds the peer's single row of five texts.
    onMatchChannelMessage({{"action", "Join"}, {"id", "peer"}, {"name", "Peer"}, {"country", "Chad"},
                           {"wins", 1}, {"losts", 2}, {"points", 3}, {"timestamp", 1}});
    EXPECT_EQ(tableRows().size(), 5u);
    wait(300);
    screenshot("mapselect_online");
    wait(1700);
    // The peer's GameLoad comes about 2000 ms in, well before the screen's own start at 5000 ms.
    onMatchChannelMessage({{"action", "GameLoad"}, {"timestamp", 2}});
    const auto joins = recorder->ofAction("Join").size();
    // Runs to about 6000 ms, past the moment of the screen's own start. A timer that outlived the
    // screen would then send a GameLoad or further joins, and the counts below would change.
    wait(4000);
    EXPECT_EQ(scene(), "game");
    ASSERT_TRUE(matchStart.has_value());
    EXPECT_EQ(matchStart->tableRows, 0u);
    EXPECT_FALSE(matchStart->titlesShown);
    EXPECT_TRUE(recorder->ofAction("GameLoad").empty()) << "the screen's own start ran after it was left";
    EXPECT_EQ(recorder->ofAction("Join").size(), joins) << "the joins went on into the match";
    EXPECT_FALSE(mapSelectKeyListener.active());
}

TEST_F(MapSelectTest, TheRealMatchTakesTheDrawnBotsAndTheVotedMap) {
    // From here on "game" is the real match, so the test can look at its players and its map. It
    // must be registered before the vote hands over.
    registerGameScene();
    go("s_NumPlayers");
    tapObject("images/count/2x2.jpg");  // three bots, everyone against everyone
    wait(300);
    tapObject("mapA");
    ASSERT_TRUE(harness->runUntil([&] { return scene() == "game"; }, 400));
    wait(300);
    screenshot("match_after_vote");
    // The fighters are the player and the first numBots entries of the bot list, here three.
    // Comparing whole sets also catches an extra fighter.
    std::set<std::string> expected{myId};
    for (int i = 0; i < 3; ++i) expected.insert(bots[i].name);
    std::set<std::string> ids;
    for (auto& [id, f] : players.snapshot()) ids.insert(id);
    EXPECT_EQ(ids, expected);
    // A tie goes to the second map, because the comparison is strict: 2 votes against 1 give
    // bg_road, while 1 against 1 gives bg_hotel.
    EXPECT_EQ(currentMap, map1Vote > map2Vote ? "images/bg_road.jpg" : "images/bg_hotel.jpg");
    EXPECT_TRUE(tableRows().empty());

    // Leaving the match resets the table's position for the next vote.
    leaveMatch();
    wait(300);
    EXPECT_EQ(TextPosY, 150);
    EXPECT_EQ(map1Vote + map2Vote, 0);
}

TEST_F(MapSelectTest, EachCountSitsUnderItsThumbnail) {
    botMode = true;
    enterVote();
    wait(300);
    struct Case {
        const char* thumbnail;
        const char* count;
        double top;
    };
    for (const Case& c : {Case{"mapA", "mapAtext", 100}, Case{"mapB", "mapBtext", 300}}) {
        SCOPED_TRACE(c.thumbnail);
        auto thumb = harness->find(c.thumbnail).contentBounds();
        auto count = harness->find(c.count).contentBounds();
        EXPECT_DOUBLE_EQ(thumb.xMin, 50);
        EXPECT_DOUBLE_EQ(thumb.yMin, c.top);
        EXPECT_NEAR(count.xMin, (thumb.xMin + thumb.xMax) / 2, 0.5);
        // The count begins 50 below the picture's centre. For a picture 100 high with its top at
        // 100, the centre is 150 and the count starts at 200, exactly on the lower edge; a taller
        // picture would run into its count, which the next check catches.
        EXPECT_NEAR(count.yMin, (thumb.yMin + thumb.yMax) / 2 + 50, 0.5);
        EXPECT_GE(count.yMin, thumb.yMax - 0.5) << "the count is drawn over its picture";
    }
    auto header = platform::Text::from(harness->find("titles"));
    EXPECT_NEAR(header.contentBounds().xMin, 250, 0.5);
    EXPECT_NEAR(header.contentBounds().yMin, 70, 0.5);
    // The heading is one string whose blanks set the columns apart, so its length counts as part
    // of the layout.
    EXPECT_EQ(header.text().size(), 63u);
    EXPECT_EQ(header.color().r, 255);
    EXPECT_EQ(header.color().g, 204);
    EXPECT_EQ(header.color().b, 0);
}

TEST_F(MapSelectTest, TheBackKeyDoesNothingHere) {
    botMode = true;
    enterVote();
    wait(300);
    platform::clearAudioLog();
    harness->key("back", platform::KeyPhase::down);
    harness->key("back", platform::KeyPhase::up);
    frames(2);
    EXPECT_EQ(scene(), "s_MapSelect");
    EXPECT_EQ(plays(soundBack), 0);
}

TEST_F(MapSelectTest, ThePreviousSceneIsRemovedWhenTheVoteHasComeIn) {
    enterVote();
    // Read after enterVote(), which has already passed through the menu. Once the fade is over the
    // old scene has to be gone, so going back must build the menu exactly once more.
    int made = mainMenuMade;
    wait(300);
    go("s_MainMenu");
    EXPECT_EQ(mainMenuMade, made + 1) << "the menu's scene object was kept";
}

TEST(MapCandidates, WordsOfTheMapNamesOrTheBuiltInPair) {
    struct Case {
        std::optional<std::vector<std::string>> mapNames;
        std::vector<std::string> expected;
    };
    const std::vector<std::string> builtIn{"bg_road", "bg_hotel"};
    // Names are split on blanks, tabs and newlines, so one entry may hold several. No settings, an
    // empty list and blanks alone all give the built-in pair; a single name is doubled, because
    // the vote needs two maps.
    const Case cases[] = {
        {std::nullopt, builtIn},
        {std::vector<std::string>{}, builtIn},
        {std::vector<std::string>{"bg_dojo"}, {"bg_dojo", "bg_dojo"}},
        {std::vector<std::string>{"  \t "}, builtIn},
        {std::vector<std::string>{"bg_hotel bg_dojo"}, {"bg_hotel", "bg_dojo"}},
        {std::vector<std::string>{" bg_a\tbg_b\nbg_c "}, {"bg_a", "bg_b", "bg_c"}},
    };
    for (const auto& c : cases) {
        // Left empty when the case has no list, which tests absent settings apart from settings
        // whose list is empty.
        std::optional<serverSettings> s;
        if (c.mapNames) {
            s = serverSettings{};
            s->map_names = *c.mapNames;
        }
        EXPECT_EQ(mapCandidates(s), c.expected);
    }
}

TEST(FirstChars, CutsWholeCharacters) {
    EXPECT_EQ(firstChars("Bosnia and Herzegowina", 13), "Bosnia and He");
    // In UTF-8 the second character takes two bytes, so the three characters kept are four bytes
    // long. A cut after three bytes would have lost the t.
    EXPECT_EQ(firstChars("Côte d'Ivoire", 3), "Côt");
    EXPECT_EQ(firstChars("ab", 12), "ab");
}

// ---- Thumbnails ---------------------------------------------------------------------------------

class ThumbnailTest : public MapSelectTest {
protected:
    // Starts a real web service on a temporary directory with one true picture and one file that
    // is not a picture, then points the game at it. The service has to be running before
    // boundPort() is asked, since the address is built from that port.
    void SetUp() override {
        MapSelectTest::SetUp();
        std::filesystem::create_directories(web.path / "maps");
        // The service's own map pictures, as the build makes them.
        std::ifstream in(std::filesystem::path(KOLVANE_SERVER_MAPS_DIR) / "bg_dojo_thumb.jpg", std::ios::binary);
        std::string thumb((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A file that could not be opened reads as an empty string, so this stops the set-up
        // before the service would serve an empty picture.
        ASSERT_FALSE(thumb.empty());
        webtest::writeFile(web.path / "maps" / "bg_dojo_thumb.jpg", thumb);
        webtest::writeFile(web.path / "maps" / "bg_junk_thumb.jpg", "this is no picture");
        service = std::make_unique<web::WebService>(webtest::testOptions(web));
        ASSERT_TRUE(service->start()) << service->error();
        webService.setBaseUrl("http://127.0.0.1:" + std::to_string(service->boundPort()));
        settings = serverSettings{};
        botMode = true;
        numBots = 1;
    }
    void TearDown() override {
        webService.setBaseUrl("");
        // One test stops the service itself, so stop() has to bear a second call.
        service->stop();
        MapSelectTest::TearDown();
    }
    /// Runs frames with the screen's clock held, until the requests have ended.
    void finishDownloads() {
        // The frames below advance the game clock, and a slow download could take it past 5000 ms.
        // Without the cancel the screen would then leave for the match before the picture came.
        matchStartTimer.cancel();
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Bounded by real time, as the service answers in real time; the short sleep lets it work
        // between frames. Running out of time raises no failure here, so callers must check the
        // result themselves.
        while (platform::httpPending() > 0 && std::chrono::steady_clock::now() < deadline) {
            frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        frames(1);
    }

    /// Enters the vote with no frame run yet, so that no reply has been delivered: a download
    /// just started is still behind its placeholder, whatever the service's speed.
    void enterVoteHeld() {
        go("s_MainMenu");
        platform::gotoScene("s_MapSelect", 0);
    }

    // Declared before the service, so destroyed after it: the directory outlives the service that
    // reads from it.
    webtest::TempDir web;
    std::unique_ptr<web::WebService> service;
};

TEST_F(ThumbnailTest, AMissingThumbnailIsDownloadedBehindItsPlaceholderAndKept) {
    settings->map_names = {"bg_hotel bg_dojo"};
    enterVoteHeld();
    matchStartTimer.cancel();
    botsVoteTimer.cancel();  // only the votes made here
    EXPECT_TRUE(harness->find("mapA").valid()) << "bg_hotel comes from the resources";
    EXPECT_FALSE(harness->find("mapB").valid());
    ASSERT_TRUE(harness->find("tempmapB").valid());
    screenshot("mapselect_downloading");
    tapObject("tempmapB");  // a frame's input comes before its HTTP poll: the reply cannot beat the tap
    EXPECT_FALSE(hasVoted) << "the placeholder took a vote";
    // A peer's vote meanwhile counts at once and shows once the picture does.
    onMatchChannelMessage({{"action", "MapVote"}, {"id", "peer"}, {"map", "mapB"}, {"timestamp", 1}});
    EXPECT_EQ(map2Vote, 1);

    finishDownloads();
    EXPECT_TRUE(harness->find("mapB").valid());
    EXPECT_FALSE(harness->find("tempmapB").valid());
    EXPECT_TRUE(platform::fileExists("bg_dojo_thumb.jpg", platform::BaseDir::documents));
    EXPECT_EQ(platform::Text::from(harness->find("mapBtext")).text(), "1");
    wait(300);
    screenshot("mapselect_downloaded");
    tapObject("mapB");
    // The peer's vote made while the picture was loading, plus the player's own.
    EXPECT_EQ(map2Vote, 2);
    EXPECT_EQ(platform::Text::from(harness->find("mapBtext")).text(), "2");

    // The next visit takes it from the documents directory, with the service gone.
    service->stop();
    // Leaves the vote screen, so that enterVote() builds it anew and has to look for the picture
    // again.
    go("game");
    map2Vote = 0;
    enterVote();
    EXPECT_TRUE(harness->find("mapB").valid());
    EXPECT_FALSE(harness->find("tempmapB").valid());
    // Nothing pending means that no request was even started; the file on disk was enough.
    EXPECT_EQ(platform::httpPending(), 0u);
}

TEST_F(ThumbnailTest, ASingleMapNameIsBothMapsOfTheVote) {
    settings->map_names = {"bg_dojo"};
    enterVote();
    EXPECT_EQ(maps, (std::vector<std::string>{"bg_dojo", "bg_dojo"}));
    // Both places wait for the same file, and both placeholders have to give way to the picture.
    finishDownloads();
    EXPECT_TRUE(harness->find("mapA").valid());
    EXPECT_TRUE(harness->find("mapB").valid());
    EXPECT_FALSE(harness->find("tempmapA").valid());
    EXPECT_FALSE(harness->find("tempmapB").valid());
}

TEST_F(ThumbnailTest, AFailedDownloadKeepsThePlaceholderAndOnlyOthersVotes) {
    settings->map_names = {"bg_road bg_nowhere"};
    enterVote();
    finishDownloads();
    EXPECT_TRUE(harness->find("tempmapB").valid());
    EXPECT_FALSE(harness->find("mapB").valid());
    EXPECT_FALSE(platform::fileExists("bg_nowhere_thumb.jpg", platform::BaseDir::documents));
    wait(300);
    screenshot("mapselect_download_failed");
    tapObject("tempmapB");
    EXPECT_FALSE(hasVoted) << "the failed map's placeholder took a vote";
    numBots = 12;  // enough bots that some vote for the second map
    // Called directly instead of waiting for its timer. Bots' votes count for a map whose picture
    // never came, although the player cannot tap it.
    botsVote();
    EXPECT_GT(map2Vote, 0);
}

TEST_F(ThumbnailTest, ADownloadThatEndsAfterTheScreenShowsNothingAndIsKept) {
    settings->map_names = {"bg_road bg_dojo"};
    enterVoteHeld();
    go("game");  // left before the reply came
    // The reply is delivered while another scene is showing. It must not add a picture there, but
    // the file is still written for the next visit.
    finishDownloads();
    EXPECT_FALSE(harness->find("mapB").valid());
    EXPECT_TRUE(platform::fileExists("bg_dojo_thumb.jpg", platform::BaseDir::documents));
}

TEST_F(ThumbnailTest, AFileThatIsNoPictureIsNotKept) {
    settings->map_names = {"bg_road bg_junk"};
    enterVote();
    finishDownloads();
    EXPECT_TRUE(harness->find("tempmapB").valid());
    EXPECT_FALSE(harness->find("mapB").valid());
    EXPECT_FALSE(platform::fileExists("bg_junk_thumb.jpg", platform::BaseDir::documents));

    // The same from a documents file left by an earlier run: it is dropped and fetched again.
    go("game");
    platform::writeFile("bg_dojo_thumb.jpg", "garbage");
    settings->map_names = {"bg_road bg_dojo"};
    enterVoteHeld();
    // The bad file is not shown: the placeholder stands in its place while a new copy is on its
    // way.
    EXPECT_TRUE(harness->find("tempmapB").valid());
    finishDownloads();
    EXPECT_TRUE(harness->find("mapB").valid());
}

}  // namespace

// Every nickname and country, cut as its row cuts it, ends at least a blank's width before the next
// column begins, measured by the row's own font, so that no name runs into its country.
TEST_F(MapSelectTest, EveryBotRowTextEndsABlankBeforeTheNextColumn) {
    go("s_MainMenu");
    // Measures a text by really drawing it on the stage, and removes it at once so that the many
    // texts measured do not pile up there.
    const auto width = [](const std::string& text) {
        platform::TextOptions t;
        t.text = text;
        t.fontSize = 30;  // the rows' font and size
        auto shown = platform::newText(platform::stage(), t);
        const double w = shown.width();
        shown.removeSelf();
        return w;
    };
    // Taken as a difference, so that the letters' own widths cancel out and the blank between them
    // is left.
    const double blank = width("a a") - width("aa");
    ASSERT_GT(blank, 4);
    // The column edges are the screen's own constants, so moving a column there is checked here
    // without an edit. The cuts of 12 and 13 are repeated by hand and must follow the rows' cuts.
    const struct {
        const char* column;
        double left, next;
        std::size_t cut;
        std::vector<std::string_view> texts;
    } columns[] = {{"nickname", columnName, columnCountry, 12, {botNicknames.begin(), botNicknames.end()}},
                   {"country", columnCountry, columnWins, 13, {botCountries.begin(), botCountries.end()}}};
    for (const auto& c : columns) {
        double widest = 0;
        for (const auto& text : c.texts) {
            const std::string shown = firstChars(std::string(text), c.cut);
            const double w = width(shown);
            widest = std::max(widest, w);
            EXPECT_LE(c.left + w + blank, c.next) << c.column << " \"" << shown << "\" is " << w << " px wide";
        }
        // A font that measured everything as zero would pass the check above. The widest text must
        // therefore fill more than half of its column.
        EXPECT_GT(widest, (c.next - c.left) / 2) << c.column << ": measured nothing";
    }
}

// The bots vote once, at a moment drawn from 1000 to 3000 ms after the screen was built.
TEST_F(MapSelectTest, TheBotsVoteBetweenOneAndThreeSecondsIn) {
    // Start values beyond any real result, so that the first measured time replaces both.
    double earliest = 1e9, latest = 0;
    for (int seed = 1; seed <= 24; ++seed) {
        SCOPED_TRACE(seed);
        textGroup.removeChildren();
        TextPosY = 150;
        map1Vote = map2Vote = 0;
        botMode = true;
        numBots = 7;  // seven bots that all abstain: one draw in 2187
        platform::seed(seed);
        go("s_MainMenu");
        go("s_MapSelect");
        const double built = platform::getTimer();
        ASSERT_TRUE(harness->runUntil([] { return map1Vote + map2Vote > 0; }, 200));
        const double at = platform::getTimer() - built;
        EXPECT_GE(at, 1000);
        // The moment may fall between two frames and is then noticed on the next one, hence the
        // extra frame.
        EXPECT_LE(at, 3000 + platform::frameMs);
        earliest = std::min(earliest, at);
        latest = std::max(latest, at);
        const int votes = map1Vote + map2Vote;
        // The first vote came at 1000 ms or later, so this wait ends after 4000 ms at the
        // earliest, past the whole window in which bots may vote.
        wait(3000);
        EXPECT_EQ(map1Vote + map2Vote, votes) << "they vote once";
    }
    // Over 24 seeds the moments must reach both the first and the last quarter of the window,
    // which a fixed delay could not do.
    EXPECT_LT(earliest, 1500) << "the moment is drawn anew for each visit";
    EXPECT_GT(latest, 2500);
}
