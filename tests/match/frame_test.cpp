// The per-frame update's rules and the collision handlers, on a real match scene.
#include "fixture.h"
#include "platform/audio.h"
#include "platform/physics.h"

namespace {

// Builds a contact by hand, so a test can call a collision handler directly without bringing two
// bodies together in the physics step. The first argument becomes both object1 and target, the
// second both object2 and other, so swapping the arguments tests the reversed pair order.
platform::CollisionEvent contact(const platform::DisplayObject& a, const platform::DisplayObject& b,
                                 platform::CollisionPhase phase = platform::CollisionPhase::began) {
    platform::CollisionEvent e;
    e.phase = phase;
    e.object1 = a;
    e.object2 = b;
    e.target = a;
    e.other = b;
    return e;
}

// Takes the first bot in the order of the players table, skipping empty entries; null when no bot
// is left. With one bot in the match the order does not matter.
std::shared_ptr<fighter> firstBot() {
    for (auto& [id, f] : players)
        if (f && f->isBot) return f;
    return nullptr;
}

// The vector shares ownership, so the fighters in it stay usable for checks even after the match
// has dropped them from its table.
std::vector<std::shared_ptr<fighter>> allBots() {
    std::vector<std::shared_ptr<fighter>> out;
    for (auto& [id, f] : players)
        if (f && f->isBot) out.push_back(f);
    return out;
}

// The index is the drawing order: a child with a higher index is painted later and so lies in
// front. A child of another group gives -1.
int childIndex(const platform::Group& parent, const platform::DisplayObject& child) {
    for (std::size_t i = 0; i < parent.numChildren(); ++i)
        if (parent.child(i) == child) return static_cast<int>(i);
    return -1;
}

}  // namespace

// The three heights 250, 400 and 550 should give the order bot 1, local fighter, bot 2. Nine
// indices are collected, sprite then bar then name for each fighter, and must rise strictly. That
// proves both that a fighter's own three parts keep their order and that no part of a higher
// fighter covers one standing lower.
TEST_F(GameTest, LowestFighterInFrontWithItsBarAndNameAndShadowsBehindAll) {
    startBotMatch(2);
    frames(1);
    auto bs = allBots();
    ASSERT_EQ(bs.size(), 2u);
    // Lowest on the screen last: bot 1, then the local fighter, then bot 2 in front.
    bs[0]->sprite.setPosition(300, 250);
    player->sprite.setPosition(500, 400);
    bs[1]->sprite.setPosition(700, 550);
    frames(1);
    std::vector<int> drawOrder;
    for (const auto& f : {bs[0], player, bs[1]})
        for (const auto& o : {platform::DisplayObject(f->sprite), platform::DisplayObject(f->healthBar),
                              platform::DisplayObject(f->title)})
            drawOrder.push_back(childIndex(playersGroup, o));
    for (std::size_t i = 1; i < drawOrder.size(); ++i) EXPECT_LT(drawOrder[i - 1], drawOrder[i]) << i;
    // Comparing with the first index is enough: it belongs to the rearmost sprite, and the loop
    // above has shown the others to be larger.
    for (const auto& f : {bs[0], player, bs[1]}) EXPECT_LT(childIndex(playersGroup, f->shadow), drawOrder.front());
}

// Each row starts busy, with gettingHit at 1, and runs a single frame. Two steps are told apart:
// the release, which frees a fighter already in the stand sequence of its weapon, and the switch
// from a stopped walk to that stand. The release comes first, so a walk that is switched in this
// frame is still busy at its end.
TEST_F(GameTest, StandingFreesTheLocalFighterAndAStoppedWalkStands) {
    startBotMatch(1);
    frames(1);
    const struct {
        std::optional<std::string> weapon;
        const char* sequence;
        int moving;
        int wantBusy;  // after one frame
        const char* wantSequence;
    } cases[] = {
        {std::nullopt, "stand", 0, 0, "stand"},
        {"gun", "gunstand", 0, 0, "gunstand"},
        {"gun", "stand", 0, 1, "stand"},            // not the stand name of a gun holder
        {std::nullopt, "walk", 0, 1, "stand"},      // switched after the release step: freed next frame
        {"stick", "stickwalk", 0, 1, "stickstand"},
        {"stick", "stickwalk", 1, 1, "stickwalk"},  // still walking
        {std::nullopt, "gunwalk", 0, 1, "gunwalk"},  // not its walk name
    };
    // All four fields are written again for each row, because the frame before may have changed
    // the sequence and cleared gettingHit.
    for (const auto& c : cases) {
        player->weapon = c.weapon;
        player->moving = c.moving;
        player->sprite.setSequence(c.sequence);
        player->gettingHit = 1;
        frames(1);
        EXPECT_EQ(player->gettingHit, c.wantBusy) << c.sequence;
        EXPECT_EQ(player->sequence(), c.wantSequence) << c.sequence;
        EXPECT_FALSE(player->sprite.isPlaying()) << c.sequence << ": switched, not started";
    }
    player->moving = 0;
}

// The rows sit on both sides of each limit: 51 is still green and 50 yellow, 21 is still yellow
// and 20 red. The bar is as many pixels wide as the fighter has health, so 130 gives 130 px, and
// it stays centred over the fighter as it shrinks.
TEST_F(GameTest, HealthBarColourAndWidthFollowHealth) {
    startBotMatch(1);
    frames(1);
    struct Case {
        int health;
        platform::Color colour;
    };
    const Case cases[] = {{130, {0, 255, 0, 255}}, {51, {0, 255, 0, 255}}, {50, {255, 255, 0, 255}},
                          {21, {255, 255, 0, 255}}, {20, {255, 0, 0, 255}}, {1, {255, 0, 0, 255}}};
    auto b = firstBot();
    ASSERT_TRUE(b);
    for (const auto& c : cases) {
        b->health = c.health;
        frames(1);
        const auto colour = b->healthBar.fillColor();
        EXPECT_EQ(colour.r, c.colour.r) << c.health;
        EXPECT_EQ(colour.g, c.colour.g) << c.health;
        EXPECT_EQ(colour.b, c.colour.b) << c.health;
        const auto box = b->healthBar.contentBounds();
        EXPECT_NEAR(box.xMax - box.xMin, c.health, 0.01) << c.health;
        EXPECT_NEAR((box.xMin + box.xMax) / 2, b->x(), 0.01);
        // Half the sprite's height above its centre is the sprite's top edge; the middle of the
        // bar lies 10 px above that.
        EXPECT_NEAR((box.yMin + box.yMax) / 2, b->y() - b->sprite.height() / 2 - 10, 0.01);
    }
    // The name's left edge 50 px left of the fighter, its middle at the sprite's top.
    const auto name = b->title.contentBounds();
    EXPECT_EQ(b->title.text(), b->id);
    EXPECT_NEAR(name.xMin, b->x() - 50, 0.5);
    EXPECT_NEAR((name.yMin + name.yMax) / 2, b->y() - b->sprite.height() / 2, 0.5);
}

// The rows show the limits of the arena for a fighter's centre: 80 to 944 across and 80 to 688
// down. The third row breaks both at once, 990 to 944 and 10 to 80, so the axes are corrected
// independently; the last is inside and must not move.
TEST_F(GameTest, ArenaBoundsPutFightersBackInTheSameFrame) {
    startBotMatch(1);
    frames(1);
    auto b = firstBot();
    const struct {
        double x, y, wantX, wantY;
    } cases[] = {{60, 400, 80, 400}, {500, 700, 500, 688}, {990, 10, 944, 80}, {500, 400, 500, 400}};
    for (const auto& c : cases) {
        b->sprite.setPosition(c.x, c.y);
        frames(1);
        EXPECT_NEAR(b->x(), c.wantX, 0.5) << c.x << "," << c.y;
        EXPECT_NEAR(b->y(), c.wantY, 0.5) << c.x << "," << c.y;
    }
}

// The shadow normally lies at the fighter's feet, half a sprite height below its centre. In a jump
// only its x follows the fighter, while its y keeps the last value from the ground. Which rule
// applies depends on the sequence, so the test changes sequence and position together.
TEST_F(GameTest, ShadowStaysOnTheGroundDuringJumpsAndFollowsAKnockBack) {
    startBotMatch(1);
    frames(1);
    auto b = firstBot();
    b->sprite.setPosition(300, 400);
    frames(1);
    // Kept from the frame before the jump, since during the jump the fighter's own y no longer
    // tells where the ground is.
    const double groundY = b->shadow.y();
    EXPECT_NEAR(groundY, 400 + b->sprite.height() / 2, 0.5);
    b->sprite.setSequence("jump");
    b->sprite.setPosition(340, 300);
    frames(1);
    EXPECT_NEAR(b->shadow.x(), b->x(), 0.5);
    EXPECT_NEAR(b->shadow.y(), groundY, 0.5) << "a jump leaves the shadow where it was";
    b->sprite.setSequence("hit3");
    b->sprite.setPosition(360, 330);
    frames(1);
    EXPECT_NEAR(b->shadow.y(), b->y() + b->sprite.height() / 2, 0.5) << "a knock-back carries it";
}

// An xScale of -1 faces right. Standing, the sensor is 90 px ahead at the fighter's height: from
// 300 that is 390 facing right and 210 facing left. In a jump kick it is 80 px ahead and 50 px
// lower, so 380 and 450. The rows with a gun show that the prefixed sequence names follow the same
// rule.
TEST_F(GameTest, PunchSensorAheadOfTheFighterAndLowerInAJumpKick) {
    startBotMatch(1);
    frames(1);
    const struct {
        const char* sequence;
        std::optional<std::string> weapon;
        double xScale, wantX, wantY;
    } cases[] = {{"fjumpkick", std::nullopt, -1, 380, 450}, {"fjumpkick", std::nullopt, 1, 220, 450},
                 {"stand", std::nullopt, 1, 210, 400},      {"stand", std::nullopt, -1, 390, 400},
                 {"gunfjumpkick", "gun", -1, 380, 450},     {"gunstand", "gun", 1, 210, 400}};
    for (const auto& c : cases) {
        player->weapon = c.weapon;
        player->sprite.setSequence(c.sequence);
        player->sprite.setXScale(c.xScale);
        player->sprite.setPosition(300, 400);
        frames(1);
        // The fighter may have moved a little in the frame's physics step; the sensor follows it.
        EXPECT_NEAR(dummyCollision->circle.x() - player->x(), c.wantX - 300, 0.5) << c.sequence << c.xScale;
        EXPECT_NEAR(dummyCollision->circle.y() - player->y(), c.wantY - 400, 0.5) << c.sequence << c.xScale;
    }
}

// The place depends on how many are left when the local fighter falls: with two bots standing it
// is third, with one it is second, and with three neither place is set. Three matches are played
// in one test on the same account, so the losses add up.
TEST_F(GameTest, LocalDeathSetsTheFinishingPlaceAndReportsOneLoss) {
    const struct {
        int bots;
        bool third, second;
    } cases[] = {{2, true, false}, {1, false, true}, {3, false, false}};
    for (const auto& c : cases) {
        startBotMatch(c.bots);
        frames(2);
        player->health = 0;
        frames(1);
        EXPECT_FALSE(player->alive);
        // The dead fighter leaves the players table, but the global player still holds it, which
        // is why its sequence and sprite can be checked below.
        EXPECT_FALSE(players.contains(player->id));
        EXPECT_EQ(player->sequence(), "hit4");
        EXPECT_FALSE(player->healthBar.valid());
        EXPECT_EQ(thirdPosition == player, c.third) << c.bots;
        EXPECT_EQ(secondPosition == player, c.second) << c.bots;
        frames(5);
        EXPECT_TRUE(player->sprite.valid()) << "the sprite stays until the match is left";
        // Leaving after the death must not report a second loss; the count of three at the end
        // would show it.
        leaveMatch();
        frames(20);
    }
    // The report travels over HTTP while frames run, so the account is polled. Any extra loss that
    // has arrived by then makes the number differ from 3.
    EXPECT_TRUE(waitAccount([](const nlohmann::json& a) { return a.value("losts", 0) == 3; }))
        << "one loss per death, none more on leaving: " << account().dump();
}

// The peer leaves one fighter standing when the local one dies, which makes this second place. The
// walk beforehand matters: it proves that positions were being sent, so their absence afterwards
// means something.
TEST_F(GameTest, OnlineDeathSendsOneDeathAndNoPositionAfterIt) {
    startOnlineMatch();
    auto peer = playerMgr.create(300, 300, 1, std::string("peer"), std::string("Peru"));
    frames(2);
    player->moving = 1;
    frames(2);
    EXPECT_FALSE(recorder->ofAction("updatePlayer").empty()) << "walking sends the position every frame";
    player->health = 0;
    frames(1);
    // Marks the end of the log after the frame of the death. Entries from here on come from the
    // five frames that follow, in which moving is still 1 but no position may go out.
    const auto deathAt = recorder->sent.size();
    frames(5);
    EXPECT_EQ(recorder->ofAction("Death").size(), 1u);
    for (std::size_t i = deathAt; i < recorder->sent.size(); ++i)
        EXPECT_NE(recorder->sent[i].value("action", ""), "updatePlayer");
    EXPECT_EQ(secondPosition, player);
}

// Online the walking fighter's place goes out on every frame, as it is in that frame.
TEST_F(GameTest, OnlineWalkingSendsThePositionOnEveryFrame) {
    // Twenty frames are run and the place and picture shown after each are noted, then compared
    // one by one with the updates sent. Equality is exact, so an update carrying the place from
    // one frame earlier would fail as long as the fighter moves.
    startOnlineMatch();
    frames(2);
    player->sprite.setPosition(300, 400);
    player->moving = 1;
    player->playSequence("walk");
    playerMgr.move(*player, 360);
    // Drops what starting the match and the first frames sent, so update i belongs to frame i of
    // the loop.
    recorder->sent.clear();
    std::vector<double> xs;
    std::vector<int> shownFrames;
    for (int i = 0; i < 20; ++i) {
        frames(1);
        xs.push_back(player->x());
        shownFrames.push_back(player->frame());
    }
    const auto updates = recorder->ofAction("updatePlayer");
    // Fatal on purpose: the loop below indexes both lists with the same i.
    ASSERT_EQ(updates.size(), xs.size());
    for (std::size_t i = 0; i < xs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(updates[i]["posX"].get<double>(), xs[i]);
        EXPECT_DOUBLE_EQ(updates[i]["posY"].get<double>(), 400);
        EXPECT_EQ(updates[i]["orientation"], -1);
        EXPECT_EQ(updates[i]["seq"], "walk");
        EXPECT_EQ(updates[i]["frame"], shownFrames[i]);
        EXPECT_FALSE(updates[i].contains("play")) << "no play: peers follow the frame";
        EXPECT_FALSE(updates[i].contains("sound"));
    }
    // Guards against a fighter that stands still, for which the comparisons above would prove
    // little.
    EXPECT_GT(xs.back(), xs.front() + 50);
    player->moving = 0;
    frames(3);
    EXPECT_EQ(recorder->ofAction("updatePlayer").size(), xs.size()) << "standing sends nothing";
}

// The held flags are set directly, without touches. The first frame drops the weapon; the flags
// are cleared a little later by a timer, which is why they are checked only after the second. The
// message must carry the weapon and the five bullets as they were before the drop emptied the
// fighter's hand.
TEST_F(GameTest, TwoButtonsDropTheWeaponOnce) {
    startOnlineMatch();
    frames(2);
    player->weapon = "gun";
    player->bullets = 5;
    buttonAHeld = buttonBHeld = true;
    frames(1);
    EXPECT_FALSE(player->weapon);
    frames(1);
    EXPECT_FALSE(buttonAHeld);
    EXPECT_FALSE(buttonBHeld);
    const auto drops = recorder->ofAction("DropWeapon");
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].value("weapon", ""), "gun");
    EXPECT_EQ(drops[0].value("bullets", 0), 5);
    // Without a weapon, both held do nothing.
    buttonAHeld = buttonBHeld = true;
    frames(3);
    EXPECT_EQ(recorder->ofAction("DropWeapon").size(), 1u);
    EXPECT_TRUE(buttonAHeld && buttonBHeld);
}

// Bots are held with gettingHit at 1 until the bell, so the match runs to 3000 ms first; the 1
// checked after the hit then comes from the bullet. The first bot gets the bullet as object1, the
// second as object2, because the physics may report a pair either way round.
TEST_F(GameTest, BulletKnocksABotDownInEitherPairOrder) {
    startBotMatch(2);
    runTo(3000);
    auto bs = allBots();
    ASSERT_EQ(bs.size(), 2u);
    for (int order = 0; order < 2; ++order) {
        auto victim = bs[order];
        auto bullet = playerMgr.createBullet(victim->x(), victim->y(), -1);
        // A planned attack is set up so that the knock-down has something to cancel; otherwise the
        // last two checks would pass without the bullet doing anything.
        victim->attack = true;
        victim->nextAttack = "attack2";
        if (order == 0) onMatchCollision(contact(bullet, victim->sprite));
        else onMatchCollision(contact(victim->sprite, bullet));
        EXPECT_FALSE(bullet.valid()) << order;
        EXPECT_EQ(victim->sequence(), "hit3") << order;
        EXPECT_EQ(victim->gettingHit, 1);
        EXPECT_FALSE(victim->attack);
        EXPECT_FALSE(victim->nextAttack);
    }
}

// A bullet throws its victim the way it flies: against bots on this screen at once, online by the
// knock-down it reports for a peer's fighter.
TEST_F(GameTest, BulletsKnockDownTheWayTheyFly) {
    const struct {
        double shooterFacing;  // -1 faces right
        double thrownVx;
    } cases[] = {{-1, 100}, {1, -100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shooterFacing);
        startBotMatch(1);
        runTo(3000);
        auto victim = firstBot();
        auto bullet = playerMgr.createBullet(victim->x() - 130 * -c.shooterFacing, victim->y(), c.shooterFacing);
        onMatchCollision(contact(bullet, victim->sprite));
        EXPECT_EQ(victim->sequence(), "hit3");
        EXPECT_NEAR(victim->body().velocityX(), c.thrownVx, 1e-6);
        leaveMatch();
        frames(20);

        startOnlineMatch();
        auto peer = playerMgr.create(600, 400, 1, std::string("peer"), std::string("Peru"));
        frames(2);
        // Only what the hit sends is wanted, so the messages from building the match are dropped.
        recorder->sent.clear();
        bullet = playerMgr.createBullet(600 - 130 * -c.shooterFacing, 400, c.shooterFacing);
        onMatchCollision(contact(bullet, peer->sprite));
        EXPECT_FALSE(bullet.valid());
        // For a peer's fighter the hit goes to the hub as a message, and the throw is checked only
        // after that message has been played back through gotHit.
        const auto hits = recorder->ofAction("hitUpdate");
        ASSERT_EQ(hits.size(), 1u);
        EXPECT_EQ(hits[0]["gettingHit"], 1);
        EXPECT_EQ(hits[0]["hitDirection"], c.shooterFacing) << "a facing sign: the bullet's way";
        EXPECT_EQ(hits[0]["seq"], "hit4");
        EXPECT_EQ(hits[0]["frame"], 1);
        EXPECT_EQ(hits[0]["id"], "peer");
        // The hub's echo knocks the peer down on this screen: the way the bullet flew.
        playerMgr.gotHit(*peer, 1, hits[0]["hitDirection"].get<double>(), "hit4", 1);
        EXPECT_NEAR(peer->body().velocityX(), c.thrownVx, 1e-6);
        leaveMatch();
        frames(20);
    }
}

// Online, a tornado of the local fighter knocks a peer down on this screen at once and reports
// it, thrown the way the tornado travels.
TEST_F(GameTest, OnlineATornadosStrikeIsReported) {
    for (const double facing : {-1.0, 1.0}) {
        SCOPED_TRACE(facing);
        startOnlineMatch();
        auto peer = playerMgr.create(600, 400, 1, std::string("peer"), std::string("Peru"));
        frames(2);
        auto t = playerMgr.createTornado(player, 1, false);
        ASSERT_TRUE(t);
        t->image.setXScale(facing);
        recorder->sent.clear();
        // The log is emptied just before the strike so that the count of two belongs to it alone.
        platform::clearAudioLog();
        onMatchCollision(contact(peer->sprite, t->image));
        EXPECT_EQ(peer->sequence(), "hit3");
        EXPECT_EQ(peer->gettingHit, 1);
        EXPECT_NEAR(peer->body().velocityX(), facing < 0 ? 100 : -100, 1e-6);
        EXPECT_EQ(plays(soundHit4), 2) << "the knock-down's own, and once more";
        const auto hits = recorder->ofAction("hitUpdate");
        ASSERT_EQ(hits.size(), 1u);
        EXPECT_EQ(hits[0]["gettingHit"], 1);
        EXPECT_EQ(hits[0]["hitDirection"], facing);
        EXPECT_EQ(hits[0]["seq"], "hit4");
        EXPECT_EQ(hits[0]["frame"], 1);
        EXPECT_EQ(hits[0]["id"], "peer");
        // The first strike left gettingHit at 1, which is what makes this second contact do
        // nothing: no further message may join the one already recorded.
        onMatchCollision(contact(peer->sprite, t->image));
        EXPECT_EQ(recorder->ofAction("hitUpdate").size(), 1u) << "a fighter that is down is not struck again";
        leaveMatch();
        frames(20);
    }
}

// A bomb has two objects in flight: its image and the surface, the line where it is due to land.
// Contact with another fighter or with its own line removes both and marks an explosion as
// pending; the explosion itself is created by the next frame. Both pair orders are tried on the
// thrower, who must be spared in either.
TEST_F(GameTest, BombSparesItsThrowerAndExplodesOnAnotherFighterOrItsLine) {
    startOnlineMatch();
    auto peer = playerMgr.create(600, 400, 1, std::string("peer"), std::string("Peru"));
    frames(2);
    auto thrown = playerMgr.createBomb(300, 300, 0, 0, 300, 600, 1, std::string("b1"), myId);
    onMatchCollision(contact(player->sprite, thrown->image));
    onMatchCollision(contact(thrown->image, player->sprite));
    EXPECT_TRUE(thrown->image.valid()) << "a bomb touching its thrower flies on";
    EXPECT_FALSE(explosionPending);

    // Read now, because the image is gone after the hit and the place of the explosion is checked
    // against it.
    const double bx = thrown->image.x(), by = thrown->image.y();
    onMatchCollision(contact(thrown->image, peer->sprite));  // reversed order
    EXPECT_FALSE(thrown->image.valid());
    EXPECT_FALSE(thrown->surface.valid());
    EXPECT_TRUE(explosionPending);
    // A second bomb in the air goes off on its own line, at its own point.
    auto other = playerMgr.createBomb(700, 200, 0, 0, 700, 500, 1, std::string("b2"), myId);
    // Both bombs have gone off before any frame has run, so the frame below must show two
    // explosions, each at its own bomb's point and not both at the last one. Each appears 30 px
    // above its bomb: 200 gives 170.
    onMatchCollision(contact(other->surface, other->image));
    frames(1);
    EXPECT_FALSE(explosionPending);
    EXPECT_NEAR(thrown->explosion.x(), bx, 0.5);
    EXPECT_NEAR(thrown->explosion.y(), by - 30, 0.5);
    EXPECT_NEAR(other->explosion.x(), 700, 0.5);
    EXPECT_NEAR(other->explosion.y(), 170, 0.5);
    EXPECT_EQ(thrown->explosion.sequence(), "explode");
    EXPECT_EQ(other->explosion.sequence(), "explode");
    EXPECT_EQ(plays(soundExplosion), 2);
    // The explosion strikes the thrower as well.
    onMatchCollision(contact(thrown->explosion, player->sprite));
    EXPECT_EQ(player->sequence(), "hit3");
    const auto hits = recorder->ofAction("hitUpdate");
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0]["gettingHit"], 1);
    // Here the direction is the x of the blast and not a facing sign as with bullets and
    // tornadoes, so code reading hitDirection must cope with both kinds of value.
    EXPECT_DOUBLE_EQ(hits[0]["hitDirection"].get<double>(), thrown->explosion.x()) << "away from the blast";
    EXPECT_EQ(hits[0]["seq"], "hit4");
    EXPECT_EQ(hits[0]["frame"], 1);
    EXPECT_EQ(hits[0]["id"], "me");
    frames(70);
    EXPECT_FALSE(thrown->explosion.valid()) << "the explosion goes at the end of its sequence";
}

// With peMode on, a tornado strikes only across the sides, so bots do not hurt each other; with it
// off, anyone but the creator is struck. The victim must be free for a strike to count, hence the
// wait for the bell at 3000 ms in each round.
TEST_F(GameTest, TornadoStrikesByModeAndNeverAFighterThatIsDown) {
    const struct {
        bool pe;
        bool creatorLocal;
        bool victimLocal;
        bool strikes;
    } cases[] = {
        {true, false, false, false},  // a bot's tornado over another bot
        {true, true, false, true},    // the local tornado over a bot
        {true, false, true, true},    // a bot's tornado over the local fighter
        {false, false, false, true},  // everyone against everyone: any other fighter
        {false, true, true, false},   // never its creator
    };
    for (const auto& c : cases) {
        startBotMatch(2);
        peMode = c.pe;
        runTo(3000);
        auto bs = allBots();
        auto creator = c.creatorLocal ? player : bs[0];
        auto victim = c.victimLocal ? player : bs[1];
        auto t = playerMgr.createTornado(creator, std::nullopt, false);
        ASSERT_TRUE(t);
        onMatchCollision(contact(t->image, victim->sprite));
        EXPECT_EQ(victim->sequence() == "hit3", c.strikes) << c.pe << c.creatorLocal << c.victimLocal;
        if (c.strikes) {
            // Down: a second pass does nothing more.
            const int health = victim->health;
            onMatchCollision(contact(victim->sprite, t->image));
            EXPECT_EQ(victim->health, health);
        }
        leaveMatch();
        frames(20);
    }
}

// The sensor remembers a single fighter, not a set: a new contact replaces the enemy, and the end
// of any contact clears it. Here bot 1 leaves while bot 2 is the one remembered, and the reach is
// empty all the same.
TEST_F(GameTest, PunchSensorKeepsOneEnemy) {
    startBotMatch(2);
    runTo(3000);
    auto bs = allBots();
    onPunchSensorCollision(contact(dummyCollision->circle, bs[0]->sprite));
    EXPECT_EQ(dummyCollision->enemy, bs[0]);
    onPunchSensorCollision(contact(dummyCollision->circle, bs[1]->sprite));
    EXPECT_EQ(dummyCollision->enemy, bs[1]);
    // Stands for an attack already queued and a blocked button, so that the reset made by the
    // ending contact can be seen.
    player->nextAttack = "attack3";
    buttonB.disabled = 1;
    onPunchSensorCollision(contact(dummyCollision->circle, bs[0]->sprite, platform::CollisionPhase::ended));
    EXPECT_EQ(dummyCollision->isCollision, 0);
    EXPECT_FALSE(dummyCollision->enemy) << "the first leaving clears the reach although the second is there";
    EXPECT_FALSE(player->nextAttack);
    EXPECT_EQ(buttonB.disabled, 0);
}

// The item underfoot follows the same rule as the punch sensor: the latest contact wins and any
// ending clears it. The gun is left while the other item is the one found, yet weaponFound becomes
// empty.
TEST_F(GameTest, ItemsUnderfootAndBulletsOnTheLocalFighter) {
    startBotMatch(1);
    runTo(3000);
    auto gun = playerMgr.createWeapon(player->x(), player->y(), std::nullopt, 1);
    auto aid = playerMgr.createWeapon(player->x(), player->y(), std::nullopt, 4);
    ASSERT_TRUE(gun && aid);
    onPlayerCollision(contact(player->sprite, gun->image));
    onPlayerCollision(contact(player->sprite, aid->image));
    EXPECT_EQ(player->weaponFound, aid) << "the item whose contact began last";
    onPlayerCollision(contact(player->sprite, gun->image, platform::CollisionPhase::ended));
    EXPECT_FALSE(player->weaponFound) << "any item's end clears it";

    // The bullet reaches the local fighter through its own handler, onPlayerCollision, and not
    // through onMatchCollision as it does for bots.
    auto bullet = playerMgr.createBullet(player->x(), player->y(), 1);
    onPlayerCollision(contact(player->sprite, bullet));
    EXPECT_FALSE(bullet.valid());
    EXPECT_EQ(player->sequence(), "hit3");
}

// The state left behind is of two kinds: flags and objects, which leaveMatch must clear at once,
// before another frame runs, and timers, which would show only later, in the next match. The two
// halves of the test cover one kind each.
TEST_F(GameTest, NothingOfALeftMatchCarriesIntoTheNext) {
    startOnlineMatch();
    auto peer = playerMgr.create(600, 400, 1, std::string("peer"), std::string("Peru"));
    frames(2);
    // A bomb gone off but not yet shown, one in the air, a bullet flying, and a drop's release
    // timer pending, at the moment of leaving.
    auto b1 = playerMgr.createBomb(300, 300, 0, 0, 300, 600, 1, std::string("b1"), myId);
    auto b2 = playerMgr.createBomb(500, 200, 0, 0, 500, 600, 1, std::string("b2"), myId);
    auto bullet = playerMgr.createBullet(100, 100, -1);
    onMatchCollision(contact(b1->image, peer->sprite));
    ASSERT_TRUE(explosionPending);
    player->weapon = "gun";
    player->bullets = 3;
    buttonAHeld = buttonBHeld = true;
    frames(1);  // the drop; its release timer is pending... and the explosion shows
    // The frame above has already shown the first bomb's explosion and cleared the flag, so a
    // pending one is set up again by hand.
    explosionPending = true;
    explosionX = 10.0;
    explosionY = 10.0;
    leaveMatch();
    EXPECT_FALSE(explosionPending);
    EXPECT_FALSE(b2->image.valid());
    EXPECT_FALSE(b2->surface.valid());
    EXPECT_FALSE(bullet.valid());
    EXPECT_TRUE(bombs.empty());
    frames(20);

    startBotMatch(1);
    // Only a release timer would clear this flag here, since no weapon is held and button B is not
    // pressed. If the old timer were still running, it would fire within the 60 frames and the
    // check would find false.
    buttonAHeld = true;
    platform::clearAudioLog();
    frames(60);
    EXPECT_EQ(plays(soundExplosion), 0);
    EXPECT_TRUE(buttonAHeld) << "the old match's release timer does not reach the new one";
}
