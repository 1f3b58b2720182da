// Items made, removed and dropped; bullets; a peer's bomb with its line and blast sprite; a peer's
// death; the bots' choice of enemy.
#include <regex>

#include "fixture.h"
#include "platform/device.h"

namespace {

using Items = MatchTest;

// 1200 ms at 60 frames per second is 1.2 * 60 = 72 frames.
constexpr int flightFrames = 72;  // 1200 ms

// A bot match with `n` bots made through createBot; the global `bot` is the last one.
void botMatch(int n) {
    botMode = true;
    bots.clear();
    for (int i = 1; i <= n; ++i) bots.push_back({"bot" + std::to_string(i), std::string("Chile")});
    // Bot numbers start at 1, which puts the bots at x = 350, 500, 650 and so on. The order
    // matters: the drop rule compares the dropper with the global `bot`, which must end as the
    // highest number.
    for (int i = 1; i <= n; ++i) bot = playerMgr.createBot(200.0 + 150 * i, 300, i);
}

// The two match kinds number their items differently: index 2 is a bomb online but a stick against
// bots. A given count replaces the default even when it is 0, while an aid or a tornado has no
// count at all, so the 3 given to the tornado is ignored.
TEST_F(Items, KindIndexPicksFromTheModesListWithDefaultUses) {
    struct Case {
        bool bots;
        int index;
        std::optional<int> given;
        std::string kind;
        std::optional<int> uses;
    } cases[] = {
        {false, 1, std::nullopt, "gun", 12}, {false, 2, std::nullopt, "bomb", 1},
        {true, 2, std::nullopt, "stick", 6}, {false, 4, std::nullopt, "pistol", 6},
        {false, 4, 0, "pistol", 0},          {true, 1, 5, "gun", 5},
        {false, 5, std::nullopt, "aid", std::nullopt}, {true, 6, 3, "tornado", std::nullopt},
    };
    for (const auto& c : cases) {
        botMode = c.bots;
        auto p = playerMgr.createWeapon(400, 300, std::string("w") + c.kind, c.index, c.given);
        ASSERT_TRUE(p) << c.index;
        EXPECT_EQ(p->name, c.kind);
        EXPECT_EQ(p->bullets, c.uses) << c.kind;
        EXPECT_EQ(p->image.type(), "weapon");
        EXPECT_EQ(weapons.get(p->id), p);
        playerMgr.deleteWeapon(p->id);
    }
    EXPECT_TRUE(recorder->ofAction("CreateWeapon").empty()) << "an item with an id is not announced";
}

// Indexes start at 1; 8 is past the online list and 7 is already past the shorter bot list. The
// call is made with and without an id because only an item without one would be announced. A
// refused index must leave no map entry, no picture or shadow in the layer and no message.
TEST_F(Items, AnIndexOutsideTheKindListMakesNothing) {
    struct Case {
        bool bots;
        int index;
    } cases[] = {{false, 0}, {false, 8}, {true, 7}, {true, -1}};
    for (const auto& c : cases) {
        botMode = c.bots;
        EXPECT_FALSE(playerMgr.createWeapon(400, 300, std::string("bad"), c.index)) << c.index;
        EXPECT_FALSE(playerMgr.createWeapon(400, 300, std::nullopt, c.index)) << c.index;
    }
    EXPECT_TRUE(weapons.empty());
    EXPECT_EQ(weaponsGroup.numChildren(), 0u);
    EXPECT_TRUE(recorder->sent.empty());
}

TEST_F(Items, ANewItemGetsAFreshIdAnnouncedOnlineOnly) {
    auto p = playerMgr.createWeapon(400, 300, std::nullopt, 3);
    ASSERT_TRUE(p);
    // A fresh id is 32 lower-case hexadecimal digits, so that items made by different clients
    // don't collide in the map.
    EXPECT_TRUE(std::regex_match(p->id, std::regex("[0-9a-f]{32}")));
    auto sent = recorder->ofAction("CreateWeapon");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["id"], p->id);
    EXPECT_EQ(sent[0]["rnd"], 3);
    EXPECT_EQ(sent[0]["posX"], 400);
    // No count was given, so the message has no bullets field and only the index tells which kind
    // it is.
    EXPECT_FALSE(sent[0].contains("bullets"));

    botMode = true;
    auto q = playerMgr.createWeapon(600, 300);
    ASSERT_TRUE(q);
    EXPECT_NE(q->id, p->id);
    // Still the one message from the online item: the second item was made in a bot match.
    EXPECT_EQ(recorder->ofAction("CreateWeapon").size(), 1u);
}

TEST_F(Items, ItemLiesOverItsShadowAndGoesWithIt) {
    auto gun = playerMgr.createWeapon(400, 300, std::string("g"), 1);
    auto light = playerMgr.createWeapon(700, 300, std::string("l"), 6);
    ASSERT_TRUE(gun && light);
    EXPECT_EQ(gun->image.x(), 400);
    EXPECT_EQ(gun->shadow.y(), gun->image.y());
    // Index 6 is drawn at double size with its shadow 30 px lower; the gun's shadow shares the y
    // of its picture.
    EXPECT_EQ(light->image.yScale(), 2);
    EXPECT_EQ(light->shadow.y(), light->image.y() + 30);
    ASSERT_EQ(weaponsGroup.numChildren(), 4u);
    // Children are drawn in order, so the shadow has to go in before the picture or it would cover
    // it.
    EXPECT_EQ(weaponsGroup.child(0), gun->shadow);
    EXPECT_EQ(weaponsGroup.child(1), gun->image);
    EXPECT_TRUE(gun->image.body());

    playerMgr.deleteWeapon("g");
    // Deleting the same id twice, or one that was never there, has to be a no-op.
    playerMgr.deleteWeapon("g");
    playerMgr.deleteWeapon("unknown");
    // The test's own pointer keeps the record alive after the map entry is gone, which is why the
    // removed picture and shadow can still be asked about.
    EXPECT_FALSE(gun->image.valid());
    EXPECT_FALSE(gun->shadow.valid());
    EXPECT_FALSE(weapons.contains("g"));
    EXPECT_TRUE(light->image.valid());
}

// The weapon comes back as an item only if the dropper is the local fighter or the bot held in the
// global `bot`, here the third one, and only if uses are left. Drops by bot1 and bot2 just fly and
// vanish.
TEST_F(Items, ADroppedWeaponReturnsAheadAndLowerOnlyForPlayerAndLastBot) {
    botMatch(3);
    auto me = local(500, 400);
    struct Case {
        std::shared_ptr<fighter> dropper;
        double xScale;
        int uses;
        bool returns;
    } cases[] = {
        {me, -1, 3, true}, {me, 1, 2, true}, {bot, -1, 4, true},
        {players.get("bot1"), -1, 4, false}, {players.get("bot2"), 1, 4, false}, {me, -1, 0, false},
    };
    for (const auto& c : cases) {
        // Empties the map from the case before, so that the size checked below counts this drop
        // alone.
        weapons.clear();
        c.dropper->sprite.setXScale(c.xScale);
        c.dropper->weapon = "pistol";
        c.dropper->bullets = c.uses;
        // The landing place is reckoned from where the fighter stood at the drop. Facing right is
        // an xScale of -1, so from (500, 400) the item lands at 500 + 130 = 630 and 400 + 100 =
        // 500.
        const double x = c.dropper->x(), y = c.dropper->y();
        playerMgr.dropWeapon(c.dropper);
        EXPECT_FALSE(c.dropper->weapon);
        EXPECT_EQ(c.dropper->bullets, c.uses) << "the count stays on the fighter";
        EXPECT_EQ(c.dropper->sequence(), "stand");
        // The global describes the latest drop, so the picture's handle is taken now to check
        // later that it was removed.
        auto image = ::dropWeapon->image;
        // Stops on frame 71 of 72, the last one on which nothing may lie there; two more frames
        // pass the end of the flight.
        frames(flightFrames - 1);
        EXPECT_TRUE(weapons.empty()) << "nothing lies there before the flight ends";
        frames(2);
        EXPECT_FALSE(image.valid());
        ASSERT_EQ(weapons.size(), c.returns ? 1u : 0u) << c.dropper->id << " " << c.uses;
        if (!c.returns) continue;
        auto item = weapons.begin()->second;
        EXPECT_EQ(item->name, "pistol");
        EXPECT_EQ(item->bullets, c.uses);
        EXPECT_NEAR(item->image.x(), x - 130 * c.xScale, 1e-3);
        EXPECT_NEAR(item->image.y(), y + 100, 1e-3);
    }
    EXPECT_TRUE(recorder->sent.empty()) << "a bot match sends nothing";
}

TEST_F(Items, AWeaponDroppedNearAnEdgeReturnsWhereAFighterCanReachIt) {
    // 130 px ahead and 100 px lower would lie beyond the bounds that hold the fighters, or off the
    // screen: nobody could pick it up, and it would keep its place among the items for good.
    botMatch(1);
    // The first case would land at (1030, 780) and is pulled back to (944, 688). The second would
    // land at (-30, 750) and becomes (80, 688). The third, (630, 500), lies within the bounds and
    // isn't moved.
    const struct {
        double x, y, xScale, wantX, wantY;
    } cases[] = {{900, 680, -1, 944, 688}, {100, 650, 1, 80, 688}, {500, 400, -1, 630, 500}};
    auto me = local();
    for (const auto& c : cases) {
        weapons.clear();
        me->sprite.setPosition(c.x, c.y);
        me->sprite.setXScale(c.xScale);
        me->weapon = "stick";
        me->bullets = 3;
        // Without arguments the drop is the local fighter's, with the weapon and the count taken
        // from it.
        playerMgr.dropWeapon();
        frames(flightFrames + 1);
        ASSERT_EQ(weapons.size(), 1u) << c.x << ", " << c.y;
        auto item = weapons.begin()->second;
        EXPECT_NEAR(item->image.x(), c.wantX, 1e-3) << c.x << ", " << c.y;
        EXPECT_NEAR(item->image.y(), c.wantY, 1e-3) << c.x << ", " << c.y;
    }
}

TEST_F(Items, AUsedUpWeaponFadesOnItsWay) {
    auto me = local(500, 400);
    me->weapon = "gun";
    me->bullets = 0;
    playerMgr.dropWeapon();
    auto image = ::dropWeapon->image;
    frames(flightFrames / 2);
    // Half of the flight gives half of the alpha. One frame is about 0.014 of it, so the tolerance
    // allows two frames of drift.
    EXPECT_NEAR(image.alpha(), 0.5, 0.03);
    frames(flightFrames / 2 + 1);
    EXPECT_FALSE(image.valid());
    EXPECT_TRUE(weapons.empty());

    // With uses left it keeps its alpha.
    me->weapon = "stick";
    me->bullets = 2;
    playerMgr.dropWeapon();
    frames(flightFrames / 2);
    EXPECT_EQ(::dropWeapon->image.alpha(), 1);
}

// The dropper's client alone turns a drop into an item and announces it. If peers did so too, one
// drop would leave an item per client.
TEST_F(Items, OnlineTheOwnDropIsSentAndReturnsWithItsUsesHere) {
    auto me = local(500, 400);
    auto peer = remote("peer", 300, 400);
    me->weapon = "stick";
    me->bullets = 2;
    playerMgr.dropWeapon();
    auto updates = recorder->ofAction("updatePlayer");
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0]["seq"], "stand");
    EXPECT_EQ(updates[0]["play"], 1);

    // A peer's drop (its DropWeapon handler) sends nothing and leaves no item here.
    peer->weapon = "gun";
    // This drop starts while the stick is still in the air and replaces the global record. The
    // landing must therefore use the values of its own drop: 2 uses, not the gun's 5.
    playerMgr.dropWeapon(peer, std::string("gun"), 5);
    EXPECT_EQ(peer->sequence(), "stand");
    frames(flightFrames + 1);
    auto created = recorder->ofAction("CreateWeapon");
    ASSERT_EQ(created.size(), 1u);
    // A stick is index 3 in the online list, though it is 2 in the bot list.
    EXPECT_EQ(created[0]["rnd"], 3);
    ASSERT_EQ(weapons.size(), 1u);
    EXPECT_EQ(weapons.begin()->second->bullets, 2);
    EXPECT_EQ(recorder->ofAction("updatePlayer").size(), 1u);
}

// A drop normally ends by putting the fighter into its stand sequence. During a knock-down that
// would cut off hit3, the sequence that marks the flight, so the last argument suppresses it.
TEST_F(Items, KeepSequenceLeavesTheKnockDownAlone) {
    auto me = local(500, 400);
    me->weapon = "pistol";
    me->bullets = 3;
    me->playSequence("hit3");
    // An empty weapon and count mean the fighter's own, which is why the record shows 3 uses.
    playerMgr.dropWeapon(me, std::nullopt, std::nullopt, true);
    EXPECT_EQ(me->sequence(), "hit3");
    EXPECT_FALSE(me->weapon);
    EXPECT_EQ(::dropWeapon->bullets, 3);
}

// The flight outlives the scene, so its end has to notice that the layer is gone before it makes
// an item or announces one.
TEST_F(Items, ADropLandingAfterTheMatchWasLeftMakesNoItem) {
    auto me = local(500, 400);
    me->weapon = "gun";
    me->bullets = 4;
    playerMgr.dropWeapon();
    weaponsGroup.removeSelf();  // the scene's layers go with the match
    frames(flightFrames + 1);
    EXPECT_TRUE(weapons.empty());
    EXPECT_TRUE(recorder->ofAction("CreateWeapon").empty());
    // Searches all display objects and not just the layer, as an item made without its layer would
    // otherwise go unnoticed.
    EXPECT_TRUE(platform::findObjects([](const platform::DisplayObject& o) { return o.type() == "weapon"; }).empty());
}

TEST_F(Items, BulletsStartAheadOfTheShooterAndFlyItsWay) {
    struct Case {
        double xScale;
        double startX, scale, direction;
    } cases[] = {{-1, 630, 1, 1}, {1, 370, -1, -1}};
    // A fighter facing right has an xScale of -1 but its bullet has 1, so the sign is flipped. The
    // bullet starts 130 px ahead and 5 px lower: 500 + 130 = 630 and 400 + 5 = 405.
    for (const auto& c : cases) {
        clearAudio();
        platform::DisplayObject b = playerMgr.createBullet(500, 400, c.xScale);
        EXPECT_EQ(b.x(), c.startX);
        EXPECT_EQ(b.y(), 405);
        EXPECT_EQ(b.xScale(), c.scale);
        EXPECT_EQ(b.type(), "bullet");
        EXPECT_EQ(plays(soundPistolFire), 1);
        frames(10);
        EXPECT_GT((b.x() - c.startX) * c.direction, 50) << "flies on after the single push";
        EXPECT_EQ(b.y(), 405) << "no gravity";
        b.removeSelf();
    }
}

TEST_F(Items, BulletsThatLeaveTheArenaAreRemoved) {
    platform::DisplayObject own = playerMgr.createBullet(900, 300, -1);
    platform::DisplayObject peers = playerMgr.createEnemyBullet(100, 300, 1);
    EXPECT_EQ(peers.xScale(), -1);
    // One bullet leaves on the right and the other on the left, so both sides are covered, with
    // 600 frames (ten seconds) at most.
    ASSERT_TRUE(harness->runUntil([&] { return !own.valid() && !peers.valid(); }, 600));
}

TEST_F(Items, APeersBombFliesWithItsLineAndWaitingBlast) {
    std::vector<std::pair<std::string, std::string>> contacts;
    auto l = platform::addCollisionListener([&](const platform::CollisionEvent& e) {
        if (e.phase == platform::CollisionPhase::began) contacts.emplace_back(e.object1.type(), e.object2.type());
    });
    // Thrown up and right from (300, 300); its line lies where the path is after 60 frames.
    const double vx = 120, vy = -300, g = 294;
    // The physics moves in steps, so after 60 steps gravity has added 0.5 * g * (1 + 1/60) and not
    // just 0.5 * g. That puts the line at (420, 149.45), on the path the bomb really takes.
    const double landX = 300 + vx, landY = 300 + vy + 0.5 * g * (1 + 1.0 / 60);
    auto b = playerMgr.createBomb(300, 300, vx, vy, landX, landY, 0, std::string("bomb-1"), std::string("peer"));
    ASSERT_TRUE(b);
    EXPECT_EQ(bombs.get("bomb-1"), b);
    EXPECT_EQ(b->image.type(), "bombExplode");
    EXPECT_EQ(b->by, "peer");
    EXPECT_EQ(b->image.width(), 64);
    EXPECT_EQ(b->surface.type(), "bombSurface");
    // The line is placed 10 px to the left of the landing x.
    EXPECT_EQ(b->surface.x(), landX - 10);
    EXPECT_EQ(b->surface.y(), landY);
    EXPECT_EQ(bombExplosionSurface, b->surface);
    EXPECT_EQ(explosionSprite, b->explosion);
    EXPECT_EQ(b->explosion.type(), "explosion");
    // The blast exists from the throw on, with its body, but waits invisible above the screen
    // until the bomb explodes.
    EXPECT_EQ(b->explosion.alpha(), 0);
    EXPECT_EQ(b->explosion.xScale(), 1.6);
    EXPECT_EQ(b->explosion.y(), -500);
    EXPECT_TRUE(b->explosion.body());
    EXPECT_EQ(plays(soundBombDrop), 1);
    EXPECT_EQ(handleBombDrop, b->dropSound);

    auto metLine = [&] {
        // A contact may name the two objects in either order, so both are accepted.
        for (const auto& [a, c] : contacts)
            if ((a == "bombSurface" && c == "bombExplode") || (a == "bombExplode" && c == "bombSurface")) return true;
        return false;
    };
    ASSERT_TRUE(harness->runUntil(metLine, 80)) << "the bomb meets its line on its path";
    l.remove();

    // Without an id it gets a fresh one.
    auto other = playerMgr.createBomb(300, 300, 0, 0, 300, 700, 0, std::nullopt, std::string("peer"));
    EXPECT_TRUE(std::regex_match(other->id, std::regex("[0-9a-f]{32}")));
    EXPECT_EQ(bombs.size(), 2u);
}

// The globals point only to the line and blast of the latest bomb. Cleaning up through them would
// hit the wrong bomb once two are in the air, so each record holds its own.
TEST_F(Items, EachBombKeepsItsOwnLineAndBlastAndTakesThemAlongWhenItFallsAway) {
    // The first line lies at y = 2000, far below the screen, so this bomb falls out without ever
    // meeting it.
    auto first = playerMgr.createBomb(300, 300, 0, 0, 300, 2000, 0, std::string("a"), std::string("peer"));
    auto second = playerMgr.createBomb(600, 300, 0, 0, 600, 500, 0, std::string("b"), std::string("peer"));
    EXPECT_NE(first->surface, second->surface);
    EXPECT_NE(first->explosion, second->explosion);
    EXPECT_EQ(explosionSprite, second->explosion);

    // The second one explodes as the match scene does it: its image goes, its blast is shown.
    second->image.removeSelf();
    second->surface.removeSelf();
    second->exploded = true;
    second->explosion.setAlpha(1);

    // The first falls past the bottom without meeting anything.
    ASSERT_TRUE(harness->runUntil([&] { return !first->image.valid(); }, 300));
    EXPECT_FALSE(first->surface.valid());
    EXPECT_FALSE(first->explosion.valid());
    EXPECT_TRUE(second->explosion.valid()) << "another bomb's blast is left alone";
    EXPECT_TRUE(bombs.contains("a")) << "the entry stays for the rest of the match";
}

TEST_F(Items, APeersDeath) {
    auto me = local(500, 400);
    auto peer = remote("peer", 300, 400);
    auto other = remote("other", 700, 400);
    dummyCollision = std::make_shared<punchSensor>();
    // Makes the local punch sensor touch the peer, so that the death has a contact to clear. Left
    // as it was, the next punch would still be aimed at a dead fighter.
    dummyCollision->isCollision = 1;
    dummyCollision->enemy = peer;
    // An empty handler, there only so that die has one to remove.
    peer->setEnterFrame([](fighter&, const platform::FrameEvent&) {});
    peer->playSequence("walk");
    const double shadowY = peer->shadow.y();
    const int before = playerMgr.playersAlive();

    playerMgr.die(peer.get());
    EXPECT_EQ(playerMgr.playersAlive(), before - 1);
    EXPECT_FALSE(players.contains("peer"));
    EXPECT_EQ(dummyCollision->isCollision, 0);
    EXPECT_FALSE(dummyCollision->enemy);
    EXPECT_EQ(secondPosition, peer);
    EXPECT_FALSE(peer->hasEnterFrame());
    EXPECT_FALSE(peer->body());
    EXPECT_EQ(peer->sequence(), "hit4");
    EXPECT_EQ(peer->frame(), 1);
    EXPECT_FALSE(peer->sprite.isPlaying());
    EXPECT_FALSE(peer->healthBar.valid());
    EXPECT_EQ(peer->shadow.y(), shadowY - 20);
    EXPECT_TRUE(peer->sprite.valid()) << "it stays on screen";
    // die takes the fighter out of the players map and leaves this flag as it was, so the flag
    // alone doesn't tell that a peer died.
    EXPECT_TRUE(peer->alive);

    // A second death overwrites secondPosition and leaves an unrelated sensor contact alone.
    dummyCollision->isCollision = 1;
    dummyCollision->enemy = me;
    playerMgr.die(other.get());
    EXPECT_EQ(secondPosition, other);
    EXPECT_EQ(dummyCollision->enemy, me);
    // Null is ignored: of the three fighters the local one is still counted.
    playerMgr.die(nullptr);
    EXPECT_EQ(playerMgr.playersAlive(), 1);
    // The sensor is a global and would otherwise carry its contact into the next test.
    dummyCollision = nullptr;
}

TEST_F(Items, NearestEnemyInBothModes) {
    botMatch(1);
    auto me = local(500, 400);
    auto near = remote("near", 260, 300);
    auto tie = remote("tie", 440, 300);
    auto busy = remote("busy", 351, 300);
    auto dead = remote("dead", 349, 300);
    // Only a fighter that is alive and whose gettingHit is 0 can be chosen, so all start as free.
    // The busy and the dead one stand 1 px from the bot and would win at once if either condition
    // were dropped.
    for (auto& f : {me, near, tie, busy, dead}) f->gettingHit = 0;
    busy->gettingHit = 1;
    dead->alive = false;
    // The bot stands at (350, 300): near and tie are 90 away, me 180.
    EXPECT_EQ(playerMgr.nearestEnemy(*bot, 1), near) << "of equal distances the first met wins";
    // Kind 2 ignores distance: each free fighter met replaces the one before. Kind 3 isn't known
    // and finds nobody.
    EXPECT_EQ(playerMgr.nearestEnemy(*bot, 2), tie) << "the last free one met";
    EXPECT_EQ(playerMgr.nearestEnemy(*bot, 3), nullptr);

    for (auto& f : {me, near, tie}) f->gettingHit = 1;
    EXPECT_EQ(playerMgr.nearestEnemy(*bot, 1), nullptr);
    EXPECT_EQ(playerMgr.nearestEnemy(*bot, 2), nullptr);
    bot->gettingHit = 0;
    // The other fighters are still marked as being hit, so the bot is the only free one left.
    EXPECT_EQ(playerMgr.nearestEnemy(*players.get("near"), 1), bot) << "a bot is a candidate for another";
}

}  // namespace
