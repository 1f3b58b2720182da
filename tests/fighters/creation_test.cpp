// Making fighters and bots: announcement order, facing, filters, name tags, the per-frame slot.
#include <set>

#include "fixture.h"
#include "platform/device.h"
#include "platform/physics.h"

namespace {

using Creation = MatchTest;

TEST_F(Creation, OnlineLocalFighterIsAnnouncedBeforeItHasABody) {
    bool bodyAtSend = true;
    // The hook runs while the message is being published. It looks the fighter up by id, so the
    // fighter must already be in `players` by then, though still without a body.
    recorder->onPublish = [&](const nlohmann::json&) { bodyAtSend = static_cast<bool>(players.get("me")->body()); };
    auto f = local(321, 456);
    auto sent = recorder->ofAction("CreatePlayer");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_FALSE(bodyAtSend);
    EXPECT_EQ(sent[0]["orientation"], 1);
    EXPECT_EQ(sent[0]["posX"], 321);
    EXPECT_EQ(sent[0]["country"], "Norway");
    EXPECT_TRUE(f->body());
    EXPECT_EQ(f->xScale(), 1);
    EXPECT_EQ(f->sequence(), "stand");
    EXPECT_TRUE(f->sprite.isPlaying());
    EXPECT_EQ(f->gettingHit, 1);
    EXPECT_EQ(f->health, 100);
    EXPECT_EQ(f->country, "Norway");
    EXPECT_EQ(players.get("me"), f);
    EXPECT_EQ(f->body().gravityScale(), 0);
}

TEST_F(Creation, RemoteFighterSendsNothingAndMayLackACountry) {
    auto a = remote("peer1");
    auto b = playerMgr.create(10, 10, -1, std::string("peer2"));
    EXPECT_TRUE(recorder->sent.empty());
    EXPECT_EQ(a->country, "Peru");
    EXPECT_FALSE(b->country);
    EXPECT_EQ(b->xScale(), 1);  // the orientation given is not applied
    EXPECT_EQ(players.size(), 2u);
    EXPECT_TRUE(b->body());
}

// Online the local fighter never meets a body without a filter (tornado, explosion); a remote
// fighter does. Against bots every such body meets every fighter.
TEST_F(Creation, FiltersDecideWhoMeetsAnUnfilteredBody) {
    // botMode is set before the pair is created, so each pass tests fighters made under its own
    // mode.
    for (bool bots : {false, true}) {
        botMode = bots;
        std::set<std::string> touched;
        auto me = local(200, 400);
        auto other = remote("peer", 700, 400);
        auto watch = platform::addCollisionListener([&](const platform::CollisionEvent& e) {
            // A collision event may list the probe as either object, so both orders are tried.
            for (const auto& [mine, theirs] : {std::pair{e.object1, e.object2}, std::pair{e.object2, e.object1}})
                if (mine.name() == "probe" && theirs.type() == "player") touched.insert(playerMgr.fighterOf(theirs)->id);
        });
        for (double x : {200.0, 700.0}) {
            // One sensor lies on each fighter's spot. It is given no filter, which is the case
            // under test, and no gravity, so it stays there.
            auto probe = platform::newCircle(playersGroup, x, 400, 20);
            probe.setName("probe");
            platform::BodyDef def;
            platform::FixtureDef fix;
            fix.radius = 20;
            fix.isSensor = true;
            def.fixtures = {fix};
            def.gravityScale = 0;
            platform::addBody(probe, def);
        }
        frames(3);
        EXPECT_EQ(touched.count("peer"), 1u) << "bot match " << bots;
        EXPECT_EQ(touched.count("me"), bots ? 1u : 0u) << "bot match " << bots;
        // The listener captures locals of this pass by reference, so it must go before they do.
        // Fighters and probes are cleared as well, or the next pass would meet the old ones.
        watch.remove();
        playerMgr.removeFighter(*me);
        playerMgr.removeFighter(*other);
        players.clear();
        for (auto& o : platform::findObjects([](const platform::DisplayObject& o) { return o.name() == "probe"; }))
            o.removeSelf();
    }
}

TEST_F(Creation, AgainstBotsEachFighterDrawsItsOwnFacing) {
    botMode = true;
    for (int i = 1; i <= 6; ++i) bots.push_back({"bot" + std::to_string(i), std::string("Chile")});
    // The expected facings are drawn first, then the same seed is replayed for the real fighters.
    // The lists agree only if each creation takes one draw of 1 or 2, in order, local fighter
    // first, with 1 meaning facing -1.
    platform::seed(42);
    std::vector<double> expected;
    for (int i = 0; i < 7; ++i) expected.push_back(platform::random(1, 2) == 1 ? -1 : 1);
    platform::seed(42);
    std::vector<double> got{local()->xScale()};
    for (int i = 1; i <= 6; ++i) got.push_back(playerMgr.createBot(100.0 * i, 300, i)->xScale());
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(recorder->sent.empty());
    // If all seven facings were equal, the comparison above could not tell separate draws from one
    // shared draw.
    EXPECT_NE(std::set<double>(got.begin(), got.end()).size(), 1u) << "seed 42 should give both facings";
}

TEST_F(Creation, NameTagShowsTheFirstNineCharacters) {
    EXPECT_EQ(remote("abcdefghijkl")->title.text(), "abcdefghi");
    // The accented letters take two bytes each in UTF-8, so the nine kept here are 18 bytes: the
    // cut must count characters, not bytes.
    EXPECT_EQ(remote("ÅÄÖåäöéèüxyz")->title.text(), "ÅÄÖåäöéèü");
    EXPECT_EQ(remote("short")->title.text(), "short");
}

TEST_F(Creation, BotHasItsSensorMarkerAndAiHook) {
    botMode = true;
    bots = {{"Rex", std::string("Mali")}, {"Ada", std::nullopt}};
    std::vector<std::string> calls;
    botEnterFrame = [&](fighter& f) { calls.push_back(f.id); };
    std::vector<std::string> sensed;
    onBotLocalCollision = [&](punchSensor& s, const platform::CollisionEvent& e) {
        if (e.phase == platform::CollisionPhase::began) {
            ++s.isCollision;
            if (auto victim = playerMgr.fighterOf(e.other)) sensed.push_back(victim->id);
        }
    };
    // The last argument counts profiles from 1, so 1 is Rex. His sensor is expected 90 to the
    // right of his x, at 300 + 90 = 390, which is where Ada is placed.
    auto rex = playerMgr.createBot(300, 400, 1);
    auto ada = playerMgr.createBot(390, 400, 2);  // right where Rex's sensor sits
    ASSERT_TRUE(rex && ada);
    EXPECT_EQ(bot, nullptr) << "the match scene keeps `bot`, not createBot";
    EXPECT_EQ(rex->id, "Rex");
    EXPECT_EQ(rex->country, "Mali");
    EXPECT_FALSE(ada->country);
    EXPECT_TRUE(rex->stateChange);
    EXPECT_FALSE(rex->botState);
    EXPECT_EQ(rex->botCollision->circle.x(), 390);
    EXPECT_EQ(rex->botCollision->circle.alpha(), 0);
    EXPECT_EQ(rex->botCollision->myName, "botCollision");
    EXPECT_EQ(rex->rndLoc.x(), 100);
    EXPECT_EQ(rex->rndLoc.y(), 100);

    frames(3);
    // The hook is expected once per frame for each bot: three frames, three calls.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Rex"), 3);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Ada"), 3);
    EXPECT_NE(std::find(sensed.begin(), sensed.end(), "Ada"), sensed.end());

    // A new handler in the slot replaces the AI hook; removing the fighter stops everything.
    int replaced = 0;
    rex->setEnterFrame([&](fighter&, const platform::FrameEvent&) { ++replaced; });
    calls.clear();
    frames(2);
    EXPECT_EQ(replaced, 2);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Rex"), 0);
    playerMgr.removeFighter(*rex);
    frames(2);
    EXPECT_EQ(replaced, 2);
    EXPECT_FALSE(rex->sprite);
    EXPECT_FALSE(rex->botCollision->circle);

    EXPECT_EQ(playerMgr.createBot(0, 0, 3), nullptr) << "no profile 3";
}

// A match left while a knock-down flies, a jump is in the air and a bot's hook runs: the late
// callbacks find only removed objects and make nothing.
TEST_F(Creation, StaleCallbacksOfALeftMatchTouchNothing) {
    auto me = local(500, 400);
    auto peer = remote("peer", 300, 400);
    auto jumper = remote("jumper", 700, 400);
    bots = {{"Rex", std::nullopt}};
    int aiCalls = 0;
    botEnterFrame = [&](fighter&) { ++aiCalls; };
    auto rex = playerMgr.createBot(100, 300, 1);
    playerMgr.gotHit(*peer, 1, 1, "hit4", 1);
    playerMgr.gotHit(*me, 1, 1, "hit4", 1);
    playerMgr.jump(*jumper, 1, std::nullopt);
    // Two frames let the falls and the jump get under way, so their later steps are still pending
    // when the layers go.
    frames(2);

    // Leaving without removing the fighters one by one: the layers go, the tables empty.
    weaponsGroup.removeSelf();
    playersGroup.removeSelf();
    objectsGroup.removeSelf();
    // The local shared pointers keep the fighters alive after the table is emptied, so their state
    // can still be read below.
    players.clear();
    player = nullptr;
    // The count is taken after the layers are gone. If it is unchanged 200 frames later, no late
    // callback has left a new object behind.
    std::size_t left = platform::findObjects([](const platform::DisplayObject&) { return true; }).size();
    frames(200);
    EXPECT_EQ(platform::findObjects([](const platform::DisplayObject&) { return true; }).size(), left);
    EXPECT_FALSE(peer->sprite);
    EXPECT_EQ(peer->sequence(), "");

    // Removing a fighter ends its own listener, whatever it holds.
    playerMgr.removeFighter(*rex);
    int before = aiCalls;
    frames(3);
    EXPECT_EQ(aiCalls, before);
    EXPECT_FALSE(rex->hasEnterFrame());
}

}  // namespace
