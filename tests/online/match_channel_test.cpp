// The match channel's handler: each kind's guard and effect, the echo of the own messages, and
// hostile peers (every kind with each field missing, mistyped, huge or out of range).
#include <cmath>
#include <limits>

#include "channel_test.h"
#include "platform/scene.h"
#include "platform/timer.h"
#include "platform/ui_textfield.h"

namespace {

using nlohmann::json;

// An empty scene, used under the names "s_MapSelect" and "game" where a test needs to see which
// screen is shown or has to be on it.
class StubScene : public platform::Scene {};

// Adds a peer to the channel fixture: the local fighter "me" stands at 500, 400 and "p1" at 300,
// 400. Messages go in through on() or straight into the handler, and what the game answers is read
// from the recorder.
class MatchChannel : public ChannelTest {
protected:
    void SetUp() override {
        ChannelTest::SetUp();
        peer = remote("p1", 300, 400);
        // Whatever making the peer sent is dropped, so the tests count answers from zero.
        recorder->sent.clear();
    }
    // The pre-match table's screen, as a stand-in.
    static void onTheVoteScreen() {
        platform::registerScene("s_MapSelect", [] { return std::make_unique<StubScene>(); });
        platform::gotoScene("s_MapSelect", 0);
    }
    // A pickup message with rnd fixed at 3, which makes a stick. With no `by` given the field is
    // left out altogether, as opposed to being sent empty.
    static json item(const std::string& id, double x, double y, std::optional<std::string> by) {
        json m = {{"action", "CreateWeapon"}, {"posX", x}, {"posY", y}, {"id", id}, {"rnd", 3}};
        if (by) m["by"] = *by;
        return m;
    }

    std::shared_ptr<fighter> peer;
};

TEST_F(MatchChannel, CreatePlayerMakesTheNewcomerOnceAndAnswersWithTheLocalFighter) {
    // Turned to the left, so that the -1 in the answer can only come from the sprite as it stands
    // now.
    me->sprite.setXScale(-1);
    on({{"action", "CreatePlayer"}, {"posX", 200}, {"posY", 350}, {"orientation", 1}, {"country", "Chile"}, {"id", "p2"}});
    auto p2 = players.get("p2");
    ASSERT_TRUE(p2);
    EXPECT_EQ(p2->country, std::optional<std::string>("Chile"));
    EXPECT_DOUBLE_EQ(p2->x(), 200);
    auto replies = recorder->ofAction("CreatePlayer");
    ASSERT_EQ(replies.size(), 1u);
    // The answer describes the local fighter at 500 and not the newcomer at 200: it is how p2
    // learns that "me" exists.
    EXPECT_EQ(replies[0]["posX"], 500);
    EXPECT_EQ(replies[0]["orientation"], -1);

    on({{"action", "CreatePlayer"}, {"posX", 0}, {"posY", 0}, {"orientation", 1}, {"id", "p2"}});
    on({{"action", "CreatePlayer"}, {"posX", 0}, {"posY", 0}, {"orientation", 1}, {"id", "me"}});  // the echo
    EXPECT_EQ(recorder->ofAction("CreatePlayer").size(), 1u) << "a known fighter and the own echo are skipped";
    // me, p1 and p2; the repeated message and the echo add nobody.
    EXPECT_EQ(players.size(), 3u);
    // The repeated CreatePlayer said 0, so the position shows that a known fighter is not moved by
    // it either.
    EXPECT_DOUBLE_EQ(p2->x(), 200);

    me->alive = false;  // the local fighter has died
    on({{"action", "CreatePlayer"}, {"posX", 0}, {"posY", 0}, {"orientation", 1}, {"id", "p3"}});
    EXPECT_TRUE(players.contains("p3"));
    EXPECT_EQ(recorder->ofAction("CreatePlayer").size(), 1u) << "a dead fighter is not announced again";
}

TEST_F(MatchChannel, UpdatePlayerMovesAPeerAndBringsBackOneTakenOut) {
    on({{"action", "updatePlayer"}, {"posX", 320}, {"posY", 410}, {"orientation", -1}, {"seq", "walk"},
        {"frame", 2}, {"id", "p1"}});
    EXPECT_DOUBLE_EQ(peer->x(), 320);
    EXPECT_EQ(peer->sequence(), "walk");
    EXPECT_EQ(peer->xScale(), -1);

    // An updatePlayer for an id without a fighter makes one, at full health. The message has no
    // country, so the new fighter has none.
    on({{"action", "updatePlayer"}, {"posX", 700}, {"posY", 400}, {"orientation", 1}, {"seq", "stand"},
        {"frame", 1}, {"id", "gone"}});
    auto back = players.get("gone");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->health, 100);
    EXPECT_FALSE(back->country);

    on({{"action", "updatePlayer"}, {"posX", 10}, {"posY", 10}, {"orientation", 1}, {"seq", "walk"},
        {"frame", 1}, {"id", "me"}});
    EXPECT_DOUBLE_EQ(me->x(), 500) << "the own echo is ignored";
    // Unlike CreatePlayer, bringing a fighter back this way sends no answer.
    EXPECT_TRUE(recorder->sent.empty());
}

TEST_F(MatchChannel, EchoedKindsActOnTheLocalFighterToo) {
    // Set by hand as GameStart does, so that the blow can land.
    me->gettingHit = 0;
    on({{"action", "hitUpdate"}, {"gettingHit", 1}, {"hitDirection", 1}, {"seq", "hit1"}, {"frame", 1}, {"id", "me"}});
    EXPECT_LT(me->health, 100) << "a peer's blow on the local fighter is how its screen learns of it";
    // The damage of one blow is not what is tested, so the health after it is the base for the
    // next check.
    const int afterBlow = me->health;
    on({{"action", "HealthInc"}, {"id", "me"}});
    EXPECT_EQ(me->health, afterBlow + 20);
    // The peer was not struck and stands at 100, so 20 more take it above the starting value.
    on({{"action", "HealthInc"}, {"id", "p1"}});
    EXPECT_EQ(peer->health, 120) << "no upper limit";
    on({{"action", "IamAlive"}, {"id", "me"}});
    on({{"action", "IamAlive"}, {"id", "p1"}});
    // With the value raised by hand, the next IamAlive has to put it back to 1: the message resets
    // an entry and does not merely add one.
    alivePlayers.set("p1", 2);
    on({{"action", "IamAlive"}, {"id", "p1"}});
    EXPECT_EQ(alivePlayers.get("me"), 1);
    EXPECT_EQ(alivePlayers.get("p1"), 1);
    // x has no fighter. Unlike updatePlayer, a blow or a health gain must not create one.
    on({{"action", "hitUpdate"}, {"gettingHit", 1}, {"hitDirection", 1}, {"seq", "hit1"}, {"frame", 1}, {"id", "x"}});
    on({{"action", "HealthInc"}, {"id", "x"}});
    EXPECT_EQ(players.size(), 2u) << "unknown victims are ignored";
}

TEST_F(MatchChannel, OwnEchoesOfPeerOnlyKindsAreIgnored) {
    // An armed fighter, so that an echoed DropWeapon that was acted on would show as a missing
    // gun.
    me->weapon = "gun";
    me->bullets = 3;
    const std::vector<json> own = {
        {{"action", "Jump"}, {"direction", 1}, {"id", "me"}},
        {{"action", "JumpKick"}, {"id", "me"}},
        {{"action", "DropWeapon"}, {"weapon", "gun"}, {"bullets", 3}, {"id", "me"}},
        {{"action", "CreateBullet"}, {"posX", 1}, {"posY", 1}, {"orientation", 1}, {"id", "me"}},
        {{"action", "Powerup"}, {"power", "light"}, {"id", "me"}},
        {{"action", "Death"}, {"id", "me"}},
    };
    for (const auto& m : own) on(m);
    // Two frames, so that an effect that starts with the next frame would be seen too.
    frames(2);
    EXPECT_EQ(me->weapon, std::optional<std::string>("gun"));
    EXPECT_TRUE(me->alive);
    EXPECT_EQ(me->sequence(), "stand");
    EXPECT_TRUE(platform::findObjects([](const platform::DisplayObject& o) { return o.type() == "bullet"; }).empty());
    // An echo is normal traffic and no refusal, so it leaves no line in the log.
    EXPECT_TRUE(logged.empty());
}

TEST_F(MatchChannel, PeersJumpShootDropDieAndPowerUp) {
    peer->gettingHit = 0;
    peer->sprite.setXScale(-1);
    // The animation is the name in `anim` with "jump" behind it: "stick" gives "stickjump".
    on({{"action", "Jump"}, {"direction", 1}, {"anim", "stick"}, {"id", "p1"}});
    EXPECT_EQ(peer->sequence(), "stickjump");
    // The message claims 900, 100 while the shooter stands near 300, 400. A bullet within 50 and
    // 200 of the shooter shows that the claimed position is not used.
    on({{"action", "CreateBullet"}, {"posX", 900}, {"posY", 100}, {"orientation", 1}, {"id", "p1"}});
    auto bullets = platform::findObjects([](const platform::DisplayObject& o) { return o.type() == "bullet"; });
    ASSERT_EQ(bullets.size(), 1u);
    EXPECT_LT(std::fabs(bullets[0].y() - peer->y()), 50) << "from the shooter as this screen shows it";
    EXPECT_LT(std::fabs(bullets[0].x() - peer->x()), 200);

    peer->weapon = "gun";
    on({{"action", "DropWeapon"}, {"weapon", "gun"}, {"bullets", 2}, {"id", "p1"}});
    EXPECT_FALSE(peer->weapon);
    ASSERT_TRUE(::dropWeapon);
    // The picture that flies off carries the number of bullets from the message.
    EXPECT_EQ(::dropWeapon->bullets, 2);

    on({{"action", "Powerup"}, {"power", "tornado"}, {"id", "p1"}});
    // One power-up makes two tornados, with ids 1 and 2.
    EXPECT_EQ(tornados.size(), 2u);
    on({{"action", "UpdateTornado"}, {"x", 640}, {"y", 300}, {"id", 2}, {"sender", "p1"}});
    EXPECT_DOUBLE_EQ(tornados.get(2)->rndLoc.x(), 640);
    // Here `id` names the tornado, so the echo is told by `sender`.
    on({{"action", "UpdateTornado"}, {"x", 10}, {"y", 10}, {"id", 2}, {"sender", "me"}});
    EXPECT_DOUBLE_EQ(tornados.get(2)->rndLoc.x(), 640) << "the own echo";

    on({{"action", "Death"}, {"id", "p1"}});
    EXPECT_FALSE(players.contains("p1"));
    // The fighter has left the table, but the fixture's own pointer keeps it alive, so its last
    // animation can still be read.
    EXPECT_EQ(peer->sequence(), "hit4");
    EXPECT_TRUE(logged.empty());
}

TEST_F(MatchChannel, ADropWithoutAWeaponStandsThePeerWithoutAPicture) {
    // Starts from another animation, so that the change to "stand" is visible.
    peer->playSequence("walk");
    ::dropWeapon = nullptr;
    on({{"action", "DropWeapon"}, {"id", "p1"}});
    EXPECT_EQ(peer->sequence(), "stand");
    EXPECT_FALSE(::dropWeapon);
    EXPECT_TRUE(platform::findObjects([](const platform::DisplayObject& o) { return o.name() == "droppedWeapon"; }).empty());
    // A drop that names no weapon is valid: it is handled, not refused.
    EXPECT_TRUE(logged.empty());
}

TEST_F(MatchChannel, TheLocalFighterDroppingNothingStandsAndTellsThePeers) {
    // `keep` goes in as the last argument of dropWeapon: when true, the running animation stays
    // and the update sent to the peers names it instead of "stand".
    struct Case {
        bool keep;
        const char* expected;
    } cases[] = {{false, "stand"}, {true, "walk"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keep);
        me->weapon.reset();
        me->playSequence("walk");
        // Each round counts its own messages, and setting up the animation must not add to them.
        recorder->sent.clear();
        ::dropWeapon = nullptr;
        playerMgr.dropWeapon(nullptr, std::nullopt, std::nullopt, c.keep);
        EXPECT_EQ(me->sequence(), c.expected);
        EXPECT_FALSE(::dropWeapon) << "no picture flies";
        auto updates = recorder->ofAction("updatePlayer");
        // Exactly one update, and it must exist before entry 0 is read.
        ASSERT_EQ(updates.size(), 1u);
        EXPECT_EQ(updates[0]["seq"], c.expected);
        EXPECT_EQ(updates[0]["play"], 1);
    }
    botMode = true;
    recorder->sent.clear();
    playerMgr.dropWeapon();
    EXPECT_TRUE(recorder->sent.empty()) << "against bots nothing is sent";
}

TEST_F(MatchChannel, APeersItemRestartsTheSpawnWaitOnlyWhileTheMatchRuns) {
    int spawned = 0;
    weaponEvent = [&] { ++spawned; };
    // The old timer raises the same counter after 1 s, so a count of 0 after 24 s also shows that
    // it was cancelled.
    auto old = platform::performWithDelay(1000, [&](const platform::TimerEvent&) { ++spawned; });
    weaponTimer = old;
    on({{"action", "CreateWeapon"}, {"posX", 400}, {"posY", 500}, {"id", "w1"}, {"rnd", 3}});
    ASSERT_TRUE(weapons.contains("w1"));
    // The rnd in the message picks the kind, so all clients show the same item: 3 is a stick.
    EXPECT_EQ(weapons.get("w1")->name, "stick");
    EXPECT_FALSE(old.active());
    EXPECT_TRUE(weaponTimer.active());
    // 60 x 24 frames are 24 s, just short of the shortest new wait of 25 s.
    frames(60 * 24);
    EXPECT_EQ(spawned, 0) << "the new wait is 25000 to 40000 ms";
    // Another 17 s make 41 s in all, past the longest wait of 40 s, so the event must have run by
    // now.
    frames(60 * 17);
    EXPECT_EQ(spawned, 1);

    // Another position and another kind under a known id: the first item stays as it was.
    on({{"action", "CreateWeapon"}, {"posX", 1}, {"posY", 1}, {"id", "w1"}, {"rnd", 1}});
    EXPECT_EQ(weapons.get("w1")->name, "stick") << "a known pickup is ignored";
    on({{"action", "DeleteWeapon"}, {"id", "w1"}});
    EXPECT_FALSE(weapons.contains("w1"));

    // Sets the state before the bell. The item is then not made, but the message still stops the
    // pending timer.
    gameStarted = 0;
    auto pending = platform::performWithDelay(1000, [](const platform::TimerEvent&) {});
    weaponTimer = pending;
    on({{"action", "CreateWeapon"}, {"posX", 400}, {"posY", 500}, {"id", "w2"}, {"rnd", 1}});
    EXPECT_FALSE(weapons.contains("w2"));
    EXPECT_FALSE(pending.active()) << "before the bell the local spawn timer is cancelled as well";
    // The callback refers to the local `spawned`, so it is removed before the test returns.
    weaponEvent = {};
}

TEST_F(MatchChannel, BombsAreMadeOncePerId) {
    on({{"action", "CreateBomb"}, {"posX", 100}, {"posY", 300}, {"posX2", 50}, {"posY2", -100}, {"posX3", 300},
        {"posY3", 500}, {"orientation", 0}, {"id", "b1"}, {"by", "p1"}});
    ASSERT_TRUE(bombs.contains("b1"));
    EXPECT_EQ(bombs.get("b1")->by, "p1");
    // Kept to compare objects and not just ids: a second message must not replace the bomb that is
    // already flying.
    auto first = bombs.get("b1");
    // Each field differs, the thrower included, and the thrower is another fighter.
    on({{"action", "CreateBomb"}, {"posX", 1}, {"posY", 1}, {"posX2", 0}, {"posY2", 0}, {"posX3", 1},
        {"posY3", 1}, {"orientation", 0}, {"id", "b1"}, {"by", "me"}});
    EXPECT_EQ(bombs.get("b1"), first);
    EXPECT_EQ(bombs.size(), 1u);
}

TEST_F(MatchChannel, JoinRowsComeOncePerIdAndTheVoteCountsOncePerPeer) {
    onTheVoteScreen();
    // The group may already hold texts, so rows are counted from here.
    const std::size_t before = textGroup.numChildren();
    // Twelve Joins with one id, as a client that repeats its Join would send, must give a single
    // row.
    for (int i = 0; i < 12; ++i)
        on({{"action", "Join"}, {"id", "p1"}, {"name", "Ana"}, {"country", "Peru"}, {"wins", 3}, {"losts", 1.5},
            {"points", 40}});
    // One row is five texts, made in the order name, country, wins, losts, points; the offsets
    // below index into it.
    ASSERT_EQ(textGroup.numChildren(), before + 5);
    // Numbers are shown as short as they are: 1.5 keeps its fraction and 3 has no decimals.
    EXPECT_EQ(platform::Text::from(textGroup.child(before + 3)).text(), "1.5");
    EXPECT_EQ(platform::Text::from(textGroup.child(before + 2)).text(), "3");
    // y is the centre of a text, so taking off half the height gives its top edge, 150.
    EXPECT_DOUBLE_EQ(textGroup.child(before).y() - textGroup.child(before).height() / 2, 150);
    // The next row's place moves down by 100 with each row: 250 after the first, 350 after the
    // second.
    EXPECT_EQ(TextPosY, 250);
    on({{"action", "Join"}, {"id", "me"}, {"name", "me"}});
    EXPECT_EQ(textGroup.numChildren(), before + 6) << "the own row comes with the echo, fields present only";
    EXPECT_EQ(TextPosY, 350);
    EXPECT_EQ(clients.size(), 2u);

    mapAtext = platform::newText(textGroup, {.text = "0"});
    // The own vote comes back as an echo and must not be counted from it.
    on({{"action", "MapVote"}, {"id", "me"}, {"map", "mapA"}});
    // A map that is not on offer is not counted and does not use up the vote either: p1's vote for
    // mapA still counts after it.
    on({{"action", "MapVote"}, {"id", "p1"}, {"map", "mapC"}});
    EXPECT_EQ(map1Vote + map2Vote, 0);
    on({{"action", "MapVote"}, {"id", "p1"}, {"map", "mapA"}});
    on({{"action", "MapVote"}, {"id", "p1"}, {"map", "mapA"}});
    // p2 has neither a fighter nor a row here, and its vote counts all the same.
    on({{"action", "MapVote"}, {"id", "p2"}, {"map", "mapB"}});
    EXPECT_EQ(map1Vote, 1) << "one vote per peer";
    EXPECT_EQ(map2Vote, 1);
    // The text on the screen follows the count.
    EXPECT_EQ(mapAtext.text(), "1");
}

TEST_F(MatchChannel, AnInviterStillGetsEveryRowWithABusyLobbyCountLeftOver) {
    // The inviter comes from the lobby with its latest count still in `clients`.
    for (int i = 0; i < 40; ++i) clients.set("lobby" + std::to_string(i), "lobby" + std::to_string(i));
    // The 40 left-over ids are more than the 32 that the table may hold on the match channel. If
    // they took up room there, neither Join below would get a row.
    onTheVoteScreen();
    const std::size_t before = textGroup.numChildren();
    on({{"action", "Join"}, {"id", "p1"}, {"name", "Ana"}});
    on({{"action", "Join"}, {"id", "me"}, {"name", "me"}});
    // Each Join carries just a name, so two rows are two texts.
    EXPECT_EQ(textGroup.numChildren(), before + 2);
    EXPECT_TRUE(logged.empty()) << (logged.empty() ? "" : logged[0]);
}

// A Join that comes after the vote screen (a straggler's, or a hostile peer's) would draw table rows
// over the arena: rows are drawn on the vote screen only.
TEST_F(MatchChannel, AJoinMakesARowOnTheVoteScreenOnly) {
    // Puts the arena on the screen, where a row must not appear.
    platform::registerScene("game", [] { return std::make_unique<StubScene>(); });
    platform::gotoScene("game", 0);
    const std::size_t before = textGroup.numChildren();
    // The place for the next row must not move either, or the table would have a gap later.
    const double rowAt = TextPosY;
    on({{"action", "Join"}, {"id", "p1"}, {"name", "Ana"}, {"country", "Peru"}});
    EXPECT_EQ(textGroup.numChildren(), before);
    EXPECT_EQ(TextPosY, rowAt);
    EXPECT_FALSE(clients.contains("p1"));
    EXPECT_TRUE(logged.empty()) << "a late Join is no fault of the peer";

    onTheVoteScreen();
    // The same message now makes its row, so the screen was the reason before, and the ignored
    // Join did not mark the id as known.
    on({{"action", "Join"}, {"id", "p1"}, {"name", "Ana"}, {"country", "Peru"}});
    EXPECT_EQ(textGroup.numChildren(), before + 2);
    EXPECT_TRUE(clients.contains("p1"));
}

// Wherever a peer says its pickup lies, it lies where a fighter can reach it: inside the bounds
// that keep the fighters on the arena (x 80 to 944, y 80 to 688).
TEST_F(MatchChannel, APeersItemLiesWithinTheArenaWhereverItSaysItIs) {
    // The position sent and the one expected. Each axis is limited on its own: 2000, -100 becomes
    // 944, 80, while -5, 500 keeps its 500. A point on the edge, such as 80, 688, stays where it
    // is.
    struct Case {
        double x, y, wantX, wantY;
    } cases[] = {{-5, 500, 80, 500}, {2000, -100, 944, 80}, {500, 5000, 500, 688}, {400, 300, 400, 300},
                 {80, 688, 80, 688}};
    // Gives each item an id of its own, because a known id would be ignored. Five items stay under
    // the 8 that one peer may make in a second.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + " " + std::to_string(c.y));
        const std::string id = "w" + std::to_string(n++);
        on(item(id, c.x, c.y, std::string("p1")));
        auto w = weapons.get(id);
        ASSERT_TRUE(w);
        EXPECT_DOUBLE_EQ(w->image.x(), c.wantX);
        EXPECT_DOUBLE_EQ(w->image.y(), c.wantY);
        EXPECT_DOUBLE_EQ(w->shadow.x(), c.wantX) << "its shadow lies under it";
    }
}

// One peer's pickups, however many, do not hold back another's; a client that sends no `by` (one
// built before it was sent) is held to a rate of its own, shared with every other such client.
TEST_F(MatchChannel, PickupsAreHeldToARatePerPeer) {
    // p2 must exist as a fighter, since a `by` that names none does not get an allowance of its
    // own.
    remote("p2", 600, 400);
    // Counts the pickups whose id begins with the prefix; rfind from position 0 matches at the
    // start only.
    auto made = [](const std::string& prefix) {
        int n = 0;
        for (const auto& [id, w] : weapons) n += id.rfind(prefix, 0) == 0;
        return n;
    };
    // No frame runs during the loops, so the clock stands still and all of these fall into one
    // second: 8 of the 20 are made.
    for (int i = 0; i < 20; ++i) on(item("flood" + std::to_string(i), 400, 500, std::string("p1")));
    EXPECT_EQ(made("flood"), 8) << "8 a second from one peer";
    on(item("fair", 400, 500, std::string("p2")));
    EXPECT_TRUE(weapons.contains("fair")) << "another peer's pickup is not held back";
    // Ten without a `by` use up the shared allowance of 8. The forged one further down finds
    // nothing left there, which shows that it draws on the same allowance.
    for (int i = 0; i < 10; ++i) on(item("old" + std::to_string(i), 400, 500, std::nullopt));
    EXPECT_EQ(made("old"), 8);
    on(item("fair2", 400, 500, std::string("p2")));
    EXPECT_TRUE(weapons.contains("fair2"));
    on(item("forged", 400, 500, std::string("nobody")));
    EXPECT_FALSE(weapons.contains("forged")) << "a `by` that names no fighter counts with the old clients";
    // 61 frames are about 1017 ms, just past the second.
    frames(61);
    on(item("later", 400, 500, std::string("p1")));
    EXPECT_TRUE(weapons.contains("later")) << "a new second, a new allowance";
}

// Bombs likewise, by their thrower: one thrower's flood holds back no other's, and a `by` that
// names no fighter draws on the allowance of the messages without one.
TEST_F(MatchChannel, BombsAreHeldToARatePerThrower) {
    remote("p2", 600, 400);
    // Sends one bomb and tells whether it exists afterwards. Each call uses a new id, so true
    // means that this message made it.
    auto bomb = [](const std::string& id, std::optional<std::string> by) {
        json m = {{"action", "CreateBomb"}, {"posX", 100}, {"posY", 300}, {"posX2", 50}, {"posY2", -100},
                  {"posX3", 300}, {"posY3", 500}, {"orientation", 0}, {"id", id}};
        if (by) m["by"] = *by;
        on(m);
        return bombs.contains(id);
    };
    int made = 0;
    // Adding the results counts the bombs made: 5 of 10.
    for (int i = 0; i < 10; ++i) made += bomb("p1b" + std::to_string(i), std::string("p1"));
    EXPECT_EQ(made, 5) << "5 a second from one thrower";
    EXPECT_TRUE(bomb("p2b", std::string("p2"))) << "another thrower's bomb is not held back";
    made = 0;
    // Five different made-up names, one bomb each. If each name had its own allowance, the bomb
    // without a thrower would still be let through after them.
    for (int i = 0; i < 5; ++i) made += bomb("forged" + std::to_string(i), std::string("nobody" + std::to_string(i)));
    EXPECT_EQ(made, 5);
    EXPECT_FALSE(bomb("bare", std::nullopt)) << "made-up throwers and none share one allowance";
}

TEST_F(MatchChannel, TheFirstGameLoadStartsTheMatchAndTheFirstGameStartRingsTheBell) {
    // Counts how often the arena is built; a match that is restarted would build it twice.
    int builds = 0;
    platform::registerScene("game", [&] {
        ++builds;
        return std::make_unique<StubScene>();
    });
    platform::newText(textGroup, {.text = "row"});
    joinTimer = platform::performWithDelay(400, [](const platform::TimerEvent&) {}, 12);
    // Copies of the handles are kept for the timer, the title and the key poller, so that the
    // checks see whether the objects themselves ended, even if the globals are reassigned.
    auto timer = joinTimer;
    titles = platform::newText(platform::Group{}, {.text = "Title"});
    auto title = titles;
    onKeyEvent = platform::addFramePoller([] {});
    auto keys = onKeyEvent;

    on({{"action", "GameLoad"}});
    // Starting the match clears the vote screen: its rows, the repeated Join, the title and the
    // key handler all have to go before the arena shows.
    EXPECT_EQ(textGroup.numChildren(), 0u);
    EXPECT_FALSE(timer.active());
    EXPECT_FALSE(title.valid());
    EXPECT_FALSE(keys.active());
    EXPECT_EQ(platform::currentSceneName(), std::optional<std::string>("game"));
    // Twenty frames let the change of scene finish, so that the second GameLoad meets a running
    // match.
    frames(20);
    on({{"action", "GameLoad"}});
    frames(20);
    EXPECT_EQ(builds, 1) << "a later GameLoad leaves the running match alone";

    // Back to the state before the bell, as the fixture starts with the match already running.
    gameStarted = 0;
    clearAudio();
    on({{"action", "GameStart"}});
    // The second GameStart finds gameStarted at 1 and does nothing, so the bell is heard once.
    on({{"action", "GameStart"}});
    EXPECT_EQ(plays(soundBell), 1);
    EXPECT_EQ(gameStarted, 1);
    EXPECT_EQ(me->gettingHit, 0);
}

TEST_F(MatchChannel, TheOwnChatLineArrivesThroughTheEchoCutTo80Characters) {
    std::string longLine;
    // 90 characters are 180 bytes here. A cut after 80 bytes would leave 40 of them, so the check
    // below tells characters from bytes.
    for (int i = 0; i < 90; ++i) longLine += "\xc3\xa9";  // é, two bytes each
    on({{"action", "Msg"}, {"msg", longLine}, {"id", "me"}});
    ASSERT_FALSE(allmessages.empty());
    // The shown line is the sender's id, a colon and a space, then the text: 4 + 80 characters.
    // The limit covers the text alone.
    EXPECT_EQ(platform::utf8Length(allmessages.front()) , platform::utf8Length("me: ") + 80);
    // A copy of all the lines, to show that the two messages without text add nothing.
    const auto shown = allmessages;
    on({{"action", "Msg"}, {"msg", ""}, {"id", "p1"}});
    on({{"action", "Msg"}, {"id", "p1"}});
    EXPECT_EQ(allmessages, shown) << "no text, nothing shown";
    EXPECT_TRUE(logged.empty());
}

// ---- Hostile peers ---------------------------------------------------------------------------

// What a message may change, in one comparable text.
std::string fingerprint(const RecordingHub& hubRec) {
    std::string s;
    // Fighters are written with the fields that a message can touch: health, place, animation,
    // weapon and whether they live.
    for (const auto& [id, f] : players)
        s += id + ":" + std::to_string(f->health) + "," + std::to_string(f->x()) + "," + std::to_string(f->y()) +
             "," + f->sequence() + "," + f->weapon.value_or("-") + "," + std::to_string(f->alive) + ";";
    for (const auto& [id, w] : weapons) s += "w" + id;
    for (const auto& [id, b] : bombs) s += "b" + id;
    for (const auto& [id, c] : clients) s += "c" + id;
    for (const auto& [id, a] : alivePlayers) s += "a" + id + std::to_string(a);
    for (const auto& [id, t] : tornados) s += "t" + std::to_string(id) + std::to_string(t->rndLoc.x());
    for (const auto& m : allmessages) s += "m" + m;
    // The number of messages sent is part of the text, so a refused message that still drew an
    // answer counts as a change.
    s += "|" + std::to_string(map1Vote) + std::to_string(map2Vote) + std::to_string(TextPosY) +
         std::to_string(gameStarted) + std::to_string(hubRec.sent.size()) + std::to_string(textGroup.numChildren());
    // The count of all display objects catches pictures that stand in no table, such as bullets.
    s += std::to_string(platform::findObjects([](const platform::DisplayObject&) { return true; }).size());
    return s;
}

// One kind of message for the table below. A field not listed as optional must be present; an
// optional one may be missing but must still be valid when it is there.
struct KindCase {
    json valid;                         // acts when applied (checked last)
    std::vector<std::string> optional;  // fields that may be left out
};

// The order matters, because the valid messages are applied one after another to the same state:
// p1's Death comes last, as most of the others need p1 to be there.
const std::vector<KindCase>& kinds() {
    static const std::vector<KindCase> all = {
        {{{"action", "Join"}, {"id", "p7"}, {"name", "Ana"}, {"country", "Peru"}, {"wins", 1}, {"losts", 2},
          {"points", 3}},
         {"name", "country", "wins", "losts", "points"}},
        {{{"action", "MapVote"}, {"id", "p1"}, {"map", "mapA"}}, {}},
        {{{"action", "IamAlive"}, {"id", "p1"}}, {}},
        {{{"action", "CreatePlayer"}, {"posX", 200}, {"posY", 300}, {"orientation", 1}, {"country", "Peru"},
          {"id", "p2"}},
         {"country"}},
        {{{"action", "updatePlayer"}, {"posX", 320}, {"posY", 410}, {"orientation", -1}, {"seq", "walk"},
          {"frame", 2}, {"play", 1}, {"sound", "attack1"}, {"id", "p1"}},
         {"play", "sound"}},
        {{{"action", "hitUpdate"}, {"gettingHit", 1}, {"hitDirection", -1}, {"seq", "hit2"}, {"frame", 1},
          {"id", "p1"}},
         {}},
        {{{"action", "Jump"}, {"direction", 1}, {"anim", "gun"}, {"id", "p1"}}, {"anim"}},
        {{{"action", "JumpKick"}, {"id", "p1"}}, {}},
        {{{"action", "CreateWeapon"}, {"posX", 400}, {"posY", 500}, {"id", "w9"}, {"rnd", 2}, {"by", "p1"}}, {"by"}},
        {{{"action", "DeleteWeapon"}, {"id", "w0"}}, {}},
        {{{"action", "DropWeapon"}, {"weapon", "gun"}, {"bullets", 2}, {"id", "p1"}}, {"weapon", "bullets"}},
        {{{"action", "CreateBullet"}, {"posX", 1}, {"posY", 2}, {"orientation", 1}, {"id", "p1"}}, {}},
        {{{"action", "CreateBomb"}, {"posX", 100}, {"posY", 300}, {"posX2", 50}, {"posY2", -100}, {"posX3", 300},
          {"posY3", 500}, {"orientation", 0}, {"id", "b9"}, {"by", "p1"}},
         {"by"}},
        {{{"action", "HealthInc"}, {"id", "p1"}}, {}},
        {{{"action", "Powerup"}, {"power", "tornado"}, {"id", "p1"}}, {}},
        {{{"action", "UpdateTornado"}, {"x", 640}, {"y", 300}, {"id", 1}, {"sender", "p1"}}, {}},
        {{{"action", "Msg"}, {"msg", "hello"}, {"id", "p1"}}, {"msg"}},
        {{{"action", "Death"}, {"id", "p1"}}, {}},
    };
    return all;
}

// The wrong values for a field, chosen by the kind of its good value: a number is also tried as
// text, non-finite and huge, and a text as a number and 100,000 characters long. Null is among
// them, so an optional field sent as null is refused too.
std::vector<std::pair<std::string, json>> badValuesFor(const json& good) {
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<std::pair<std::string, json>> bad = {
        {"array", json::array({1, 2})}, {"object", json{{"a", 1}}}, {"null", nullptr}, {"bool", true}};
    if (good.is_number()) {
        bad.push_back({"numeric text", "12"});
        bad.push_back({"NaN", std::nan("")});
        bad.push_back({"infinity", inf});
        bad.push_back({"-infinity", -inf});
        bad.push_back({"huge", 1e300});
        bad.push_back({"huge negative", -1e300});
        // The largest 64-bit whole number is kept as an integer in the JSON, so it tests another
        // path than 1e300, which is a floating-point value.
        bad.push_back({"huge whole", std::numeric_limits<std::int64_t>::max()});
    } else {
        bad.push_back({"number", 12});
        bad.push_back({"huge text", std::string(100000, 'x')});
    }
    return bad;
}

TEST_F(MatchChannel, EveryKindWithAFieldMissingOrOfTheWrongKindIsDroppedWholeAndCounted) {
    // The state each valid message would act on.
    platform::registerScene("game", [] { return std::make_unique<StubScene>(); });
    // Join makes a row on this screen alone, so the valid Join at the end needs it.
    onTheVoteScreen();
    // The item that the DeleteWeapon message removes.
    playerMgr.createWeapon(100, 500, std::string("w0"), 1);
    // Makes the tornados, so that UpdateTornado has its id 1 to move.
    on({{"action", "Powerup"}, {"power", "tornado"}, {"id", "p1"}});
    peer->weapon = "gun";
    peer->gettingHit = 0;
    // Lets what the set-up started settle, so that it does not appear as a change between two
    // fingerprints.
    frames(2);
    logged.clear();
    recorder->sent.clear();

    int cases = 0;
    for (const auto& kind : kinds()) {
        const std::string action = kind.valid["action"];
        for (const auto& [field, good] : kind.valid.items()) {
            // A bad `action` leaves no kind to check the fields of, so it is not varied here.
            if (field == "action") continue;
            const bool optional =
                std::find(kind.optional.begin(), kind.optional.end(), field) != kind.optional.end();
            std::vector<std::pair<std::string, json>> variants = badValuesFor(good);
            // The null beside "missing" is a mere filler: the field is erased below instead of
            // being set.
            if (!optional) variants.insert(variants.begin(), {"missing", json()});
            for (const auto& [what, value] : variants) {
                SCOPED_TRACE(action + "." + field + " " + what);
                json m = kind.valid;
                if (what == "missing") m.erase(field);
                else m[field] = value;
                // Taken afresh for each variant, so a failure points at the message that caused it
                // and does not spread to the next.
                const std::string before = fingerprint(*recorder);
                const auto refused = Sck.refusals();
                onMatchChannelMessage(m);
                EXPECT_EQ(fingerprint(*recorder), before);
                EXPECT_EQ(Sck.refusals(), refused + 1);
                ++cases;
            }
        }
    }
    // Guards the table itself: loops that ran over nothing would pass without checking anything.
    EXPECT_GT(cases, 300);

    // Each valid message does act: the table above tests something.
    for (const auto& kind : kinds()) {
        SCOPED_TRACE(kind.valid["action"].get<std::string>());
        const std::string before = fingerprint(*recorder);
        const auto refused = Sck.refusals();
        // The clock has not moved since the refusals above. A CreateWeapon from p1 still acts
        // after dozens of malformed ones in its name, more than the 8 a second it may make, so a
        // malformed message does not use up the allowance.
        onMatchChannelMessage(kind.valid);
        // Some effects, such as a jump, show once a frame has run.
        frames(1);
        EXPECT_NE(fingerprint(*recorder), before);
        EXPECT_EQ(Sck.refusals(), refused);
    }
}

TEST_F(MatchChannel, OutOfRangeValuesAndUnknownNamesAreDropped) {
    // Mostly fields of the right type with values that are not allowed: paths and unknown words as
    // names, a frame of 1.5, rnd at 0 and 8 on either side of 1 to 7, an empty id and an overlong
    // one, and a tornado id beyond the two that exist.
    const std::vector<json> hostile = {
        {{"action", "updatePlayer"}, {"posX", 1}, {"posY", 1}, {"orientation", 1}, {"seq", "../../etc/passwd"},
         {"frame", 1}, {"id", "p1"}},
        {{"action", "updatePlayer"}, {"posX", 1}, {"posY", 1}, {"orientation", 1}, {"seq", "walk"},
         {"frame", 1.5}, {"id", "p1"}},
        {{"action", "updatePlayer"}, {"posX", 1}, {"posY", 1}, {"orientation", 1}, {"seq", "walk"},
         {"frame", 1}, {"play", 7}, {"id", "p1"}},
        {{"action", "hitUpdate"}, {"gettingHit", 2}, {"hitDirection", 1}, {"seq", "hit1"}, {"frame", 1}, {"id", "p1"}},
        {{"action", "hitUpdate"}, {"gettingHit", 1}, {"hitDirection", 1}, {"seq", "explode"}, {"frame", 1}, {"id", "p1"}},
        {{"action", "Jump"}, {"direction", 1}, {"anim", "../images/x"}, {"id", "p1"}},
        {{"action", "DropWeapon"}, {"weapon", "../../secret"}, {"id", "p1"}},
        {{"action", "DropWeapon"}, {"weapon", "gun"}, {"bullets", -1}, {"id", "p1"}},
        {{"action", "CreateWeapon"}, {"posX", 1}, {"posY", 1}, {"id", "w"}, {"rnd", 0}},
        {{"action", "CreateWeapon"}, {"posX", 1}, {"posY", 1}, {"id", "w"}, {"rnd", 8}},
        {{"action", "CreateWeapon"}, {"posX", 1}, {"posY", 1}, {"id", ""}, {"rnd", 1}},
        {{"action", "Powerup"}, {"power", "flood"}, {"id", "p1"}},
        {{"action", "UpdateTornado"}, {"x", 1}, {"y", 1}, {"id", 3}, {"sender", "p1"}},
        {{"action", "IamAlive"}, {"id", std::string(129, 'a')}},
        {{"action", "Msg"}, {"msg", std::string(5000, 'a')}, {"id", "p1"}},
        {{"action", 42}},
    };
    for (const auto& m : hostile) {
        SCOPED_TRACE(m.dump().substr(0, 120));
        const std::string before = fingerprint(*recorder);
        const auto refused = Sck.refusals();
        logged.clear();
        onMatchChannelMessage(m);
        EXPECT_EQ(fingerprint(*recorder), before);
        EXPECT_EQ(Sck.refusals(), refused + 1);
        // The first refusal for a kind and reason writes a line and repeats are just counted, so a
        // message gives one line or none.
        ASSERT_LE(logged.size(), 1u);
        if (!logged.empty()) {
            EXPECT_LT(logged[0].size(), 200u) << "the log line stays short";
        }
    }
    // A kind that the handler does not know, and a message that is no object, are ignored without
    // being counted, in contrast to the `action` of 42 above, which is refused.
    logged.clear();
    const auto refused = Sck.refusals();
    onMatchChannelMessage({{"action", "NoSuchKind"}});
    onMatchChannelMessage({{"action", std::string(100000, '\n')}});
    onMatchChannelMessage(json::array({1}));
    EXPECT_TRUE(logged.empty()) << "other kinds do nothing";
    EXPECT_EQ(Sck.refusals(), refused);
}

// A flood of bad frames does not become a flood of log lines: the first refusal of each kind and
// reason on a channel is a line, the rest are counted and logged as counts, one line per 10 s that
// had any. A new channel starts with first lines again.
TEST_F(MatchChannel, RefusalsAreLoggedAsCountsPerInterval) {
    const json badMove = {{"action", "updatePlayer"}, {"posX", "x"}, {"posY", 1}, {"orientation", 1},
                          {"seq", "walk"}, {"frame", 1}, {"id", "p1"}};
    const json longName = {{"action", "Join"}, {"id", "p9"}, {"name", std::string(300, 'n')}};
    logged.clear();  // what an earlier test left counted came with the new channel
    const auto refused = Sck.refusals();
    // No frame runs in these loops, so all 1500 refusals fall into the first interval.
    for (int i = 0; i < 1000; ++i) on(badMove);
    for (int i = 0; i < 500; ++i) on(longName);
    EXPECT_EQ(Sck.refusals(), refused + 1500) << "every one is counted";
    EXPECT_EQ(logged, (std::vector<std::string>{"dropped a peer's updatePlayer message (posX: not a number)",
                                                "dropped a peer's Join message (name: too long)"}));
    logged.clear();
    // 540 frames are 9 s; the 62 that follow bring it to about 10.03 s, just past the interval.
    frames(60 * 9);
    EXPECT_TRUE(logged.empty()) << "not before the interval is over";
    frames(62);
    ASSERT_EQ(logged.size(), 1u);
    // The two first lines are not repeated in the count: 999 of the 1000 moves and 499 of the 500
    // names are left, 1498 in all.
    EXPECT_EQ(logged[0], "dropped 1498 more peer messages in 10 s: updatePlayer (posX: not a number) 999, "
                         "Join (name: too long) 499");
    logged.clear();
    frames(60 * 25);
    EXPECT_TRUE(logged.empty()) << "an interval without refusals logs nothing";
    // This reason has had its first line on this channel, so the single refusal waits for the end
    // of the interval, and the line then says "message" and not "messages".
    on(badMove);
    frames(60 * 11);
    EXPECT_EQ(logged, (std::vector<std::string>{"dropped 1 more peer message in 10 s: updatePlayer (posX: not a number) 1"}));

    logged.clear();
    on(badMove);
    // The change of channel writes out what is pending at once. No time has passed since the
    // refusal, hence the 0 s.
    Sck.joinNewChannel("next");
    EXPECT_EQ(logged, (std::vector<std::string>{"dropped 1 more peer message in 0 s: updatePlayer (posX: not a number) 1"}))
        << "what is counted is logged when the channel changes";
    on(badMove);
    EXPECT_EQ(logged.back(), "dropped a peer's updatePlayer message (posX: not a number)") << "a first line on the new channel";
}

TEST_F(MatchChannel, TablesOfIdsStayBounded) {
    onTheVoteScreen();  // where Joins make rows, so that their bound is reached
    // 500 new ids for each table without a frame in between, so no allowance is renewed and
    // nothing expires during the flood.
    for (int i = 0; i < 500; ++i) {
        const std::string id = "x" + std::to_string(i);
        on({{"action", "IamAlive"}, {"id", id}});
        on({{"action", "Join"}, {"id", id}});
        on({{"action", "CreatePlayer"}, {"posX", 1}, {"posY", 1}, {"orientation", 1}, {"id", id}});
        on({{"action", "CreateWeapon"}, {"posX", 1}, {"posY", 1}, {"id", "w" + id}, {"rnd", 1}});
        // All 500 name p1. With 20 health each and at most 10 let through in a second, the peer
        // ends at 300 or less instead of 10,100.
        on({{"action", "HealthInc"}, {"id", "p1"}});
        // The same shooter each time; bullets stand in no table of ids, so they are counted on the
        // screen below.
        on({{"action", "CreateBullet"}, {"posX", 1}, {"posY", 1}, {"orientation", 1}, {"id", "p1"}});
    }
    EXPECT_LE(alivePlayers.size(), 32u);
    EXPECT_LE(clients.size(), 32u);
    EXPECT_LE(players.size(), 32u);
    EXPECT_LE(weapons.size(), 64u);
    EXPECT_LE(peer->health, 100 + 20 * 10) << "health from one peer's flood is held to a rate";
    EXPECT_LE(platform::findObjects([](const platform::DisplayObject& o) { return o.type() == "bullet"; }).size(), 10u);
}

}  // namespace
