// Walking, a peer's state and jumps, blows, knock-downs with both landing rules, getting up.
#include <cmath>

#include "fixture.h"
#include "shared/geometry.h"

namespace {

using Moves = MatchTest;

// Angles from 90 to 270, both included, face left and the rest face right. Neither a missing angle
// nor 0 counts as a direction: both stop the fighter and keep its facing. The pad reports due
// right as 360, so 0 can't be mistaken for it.
TEST_F(Moves, WalkingFollowsThePadAngleAndTurnsTheFighter) {
    struct Case {
        std::optional<double> angle;
        double xScale;  // facing after the call (1 left, -1 right)
        bool walks;
    } cases[] = {
        {89, -1, true}, {90, 1, true}, {270, 1, true}, {271, -1, true}, {360, -1, true}, {180, 1, true},
        {std::nullopt, -1, false}, {0, -1, false},
    };
    auto f = local(500, 400);
    for (const auto& c : cases) {
        f->sprite.setXScale(-1);  // the stops keep whatever facing the fighter had
        f->sprite.setPosition(500, 400);
        // Starts with a speed on the body, so the two stopping cases pass only if move really
        // clears it.
        f->body().setLinearVelocity(50, 50);
        playerMgr.move(*f, c.angle);
        frames(1);
        std::string label = c.angle ? std::to_string(*c.angle) : "nil";
        EXPECT_EQ(f->xScale(), c.xScale) << label;
        Vector2D v = c.walks ? forcesByAngle(200, *c.angle) : Vector2D();
        EXPECT_NEAR(f->body().velocityX(), v.x, 1e-3) << label;
        EXPECT_NEAR(f->body().velocityY(), v.y, 1e-3) << label;
        // One frame covers a sixtieth of the speed: at 360 the fighter moves 200 / 60 = 3.33 px to
        // the right.
        EXPECT_NEAR(f->x(), 500 + v.x / 60, 1e-3) << label;
        EXPECT_NEAR(f->y(), 400 + v.y / 60, 1e-3) << label;
    }
}

TEST_F(Moves, AFighterThatIsNotAliveOnlyTurns) {
    auto f = local(500, 400);
    // Facing still follows the angle (45 turns it right), but no speed is set, so it stays where
    // it is.
    f->alive = false;
    playerMgr.move(*f, 45);
    frames(5);
    EXPECT_EQ(f->xScale(), -1);
    EXPECT_NEAR(f->x(), 500, 1e-3);
    EXPECT_NEAR(f->y(), 400, 1e-3);
}

TEST_F(Moves, PeerStateIsAppliedWithItsSound) {
    auto f = remote("peer");
    struct Case {
        std::optional<std::string> sound;
        const platform::Sound* played;
    } cases[] = {{"punch", &soundPunch}, {"attack1", &soundAttack1}, {"attack2", &soundAttack2},
                 {"attack3", &soundAttack3}, {"attack4", &soundAttack4}, {"hit", nullptr}, {std::nullopt, nullptr}};
    for (const auto& c : cases) {
        clearAudio();
        playerMgr.move2(*f, 640, 320, -1, "attack1", 3, 1, c.sound);
        // The log must hold exactly one entry, or none for "hit" and for no name, so a second
        // sound played by mistake would show up.
        EXPECT_EQ(platform::audioLog().size(), c.played ? 1u : 0u) << c.sound.value_or("none");
        if (c.played) {
            // Checks that the file was loaded, as the count of plays means little for an empty
            // sound.
            ASSERT_TRUE(*c.played);
            EXPECT_EQ(plays(*c.played), 1);
        }
    }
    EXPECT_EQ(f->x(), 640);
    EXPECT_EQ(f->y(), 320);
    EXPECT_EQ(f->xScale(), -1);
    EXPECT_EQ(f->frame(), 3);
    EXPECT_TRUE(f->sprite.isPlaying());
    // Without the play value the sequence is set but not run, so twenty frames later it still
    // shows frame 2.
    playerMgr.move2(*f, 640, 320, 1, "gunstand", 2, std::nullopt, std::nullopt);
    frames(20);
    EXPECT_EQ(f->sequence(), "gunstand");
    EXPECT_EQ(f->frame(), 2) << "without play it rests on the frame";
    EXPECT_FALSE(f->sprite.isPlaying());
}

// Gravity is switched on for the flight and off on landing. Were it left on, the fighter would
// sink through its ground line, as nothing else holds it up.
TEST_F(Moves, PeerJumpFliesAndLandsInItsStandSequence) {
    auto f = remote("peer", 500, 400);
    f->sprite.setXScale(1);
    playerMgr.jump(*f, 1, std::string("gun"));
    EXPECT_EQ(f->weapon, "gun");
    EXPECT_EQ(f->sequence(), "gunjump");
    // Direction 1 means left, hence -100; the negative y speed is upward.
    EXPECT_NEAR(f->body().velocityX(), -100, 1e-3);
    EXPECT_NEAR(f->body().velocityY(), -200, 1e-3);
    EXPECT_EQ(f->body().gravityScale(), 1);
    EXPECT_EQ(f->gettingHit, 1) << "untouched";
    frames(1);
    EXPECT_LT(f->y(), 400);
    EXPECT_TRUE(harness->runUntil([&] { return f->sequence() == "gunstand"; }, 200));
    // Landing puts the fighter back on exactly the height it took off from, whatever the last step
    // overshot.
    EXPECT_EQ(f->y(), 400);
    EXPECT_LT(f->x(), 500);
    EXPECT_NEAR(f->body().velocityY(), 0, 1e-3);
    EXPECT_EQ(f->body().gravityScale(), 0);
    EXPECT_FALSE(f->hasEnterFrame());
    EXPECT_TRUE(f->sprite.isPlaying());

    // Without a weapon the jump clears it and goes straight up.
    playerMgr.jump(*f, 0, std::nullopt);
    EXPECT_FALSE(f->weapon);
    EXPECT_EQ(f->sequence(), "jump");
    EXPECT_NEAR(f->body().velocityX(), 0, 1e-3);
}

TEST_F(Moves, PeerJumpLandsOnItsSecondFrameAtTheEarliest) {
    auto f = remote("peer", 500, 400);
    playerMgr.jump(*f, 0, std::nullopt);
    f->body().setGravityScale(0);  // pushed down at once: past its ground line on the first frame
    // 60 px per second is 1 px a frame, so the fighter is at 401 after one frame, already past its
    // line. The landing check has to wait for the second frame all the same.
    f->body().setLinearVelocity(0, 60);
    frames(1);
    EXPECT_GT(f->y(), 400);
    EXPECT_EQ(f->sequence(), "jump") << "the take-off frame never lands";
    frames(1);
    EXPECT_EQ(f->sequence(), "stand");
}

// Setting another sequence is how a peer's message ends a jump. The frame handler sees that the
// jump sequence is gone, stops the body and removes itself, without putting the fighter back on
// its ground line.
TEST_F(Moves, PeerJumpPutIntoStandStopsInMidAir) {
    auto f = remote("peer", 500, 400);
    playerMgr.jump(*f, 0, std::nullopt);
    frames(10);
    double y = f->y();
    playerMgr.move2(*f, f->x(), y, 1, "stand", 1, std::nullopt, std::nullopt);
    // The handler needs this frame to notice the change, so the height to compare with is read
    // after it.
    frames(1);
    y = f->y();
    frames(10);
    EXPECT_DOUBLE_EQ(f->y(), y);
    EXPECT_LT(f->y(), 400);
    EXPECT_FALSE(f->hasEnterFrame());
}

// The argument is either a sign or the x of the blow's source. -1 throws to the right and 1 to the
// left. Larger values are compared with the fighter's own x: from 300 it flies right, away from
// the source, while 500 (its own x) and 700 throw it left.
TEST_F(Moves, KnockDownDirection) {
    struct Case {
        double direction, vx;
    } cases[] = {{-1, 100}, {1, -100}, {300, 100}, {500, -100}, {700, -100}};
    for (const auto& c : cases) {
        // A new fighter for each case, because one already in flight ignores further blows.
        auto f = remote("peer" + std::to_string(c.direction), 500, 400);
        playerMgr.gotHit(*f, 1, c.direction, "hit4", 1);
        EXPECT_NEAR(f->body().velocityX(), c.vx, 1e-3) << c.direction;
        EXPECT_NEAR(f->body().velocityY(), -200, 1e-3) << c.direction;
    }
}

TEST_F(Moves, KnockDownFliesLandsPastItsGroundAndLies) {
    auto f = remote("peer", 500, 400);
    f->health = 3;
    playerMgr.gotHit(*f, 1, 1, "hit4", 1);
    EXPECT_EQ(f->sequence(), "hit3");
    // A knock-down costs 4 and the result isn't held at zero: 3 - 4 = -1.
    EXPECT_EQ(f->health, -1);
    // The height at the moment of the blow becomes the line on which the fighter has to land.
    EXPECT_EQ(f->ground, 400);
    EXPECT_EQ(f->body().gravityScale(), 1);
    ASSERT_TRUE(soundHit4);
    EXPECT_EQ(plays(soundHit4), 1);
    EXPECT_TRUE(harness->find("images/crash.png")) << "online a knock-down shows its picture";

    double before = 0;
    int flight = 0;
    // Steps one frame at a time to catch the height just before landing; the limit of 300 ends the
    // loop if it never lands.
    while (f->sequence() == "hit3" && flight < 300) {
        before = f->y();
        frames(1);
        ++flight;
    }
    ASSERT_EQ(f->sequence(), "hit4");
    EXPECT_LE(before, 400) << "it lands on the first frame past its ground line";
    EXPECT_GT(flight, 60);
    EXPECT_EQ(f->y(), 400);
    EXPECT_NEAR(f->x(), 500 - 100.0 * flight / 60, 0.5) << "thrown left for direction 1";
    EXPECT_EQ(f->body().gravityScale(), 0);
    EXPECT_NEAR(f->body().velocityY(), 0, 1e-3);
    EXPECT_FALSE(f->hasEnterFrame());
    frames(90);
    EXPECT_EQ(f->sequence(), "hit4") << "a peer gets up only when its own client says so";
    EXPECT_EQ(f->gettingHit, 1);
}

TEST_F(Moves, KnockDownLandsOnTheSecondFrameItsHeightStandsStill) {
    auto me = local(100, 400);
    auto f = remote("peer", 500, 400);
    // The second landing rule: while the local fighter is alive, a height equal to that of the
    // frame before also ends the flight. Without it a fighter held up by an edge would hang there
    // for good.
    playerMgr.gotHit(*f, 1, 1, "hit4", 1);
    auto hold = [&] {  // held at a height above its ground, as the arena's top edge does
        f->sprite.setY(300);
        f->body().setLinearVelocity(0, 0);
        f->body().setGravityScale(0);
    };
    hold();
    frames(2);
    EXPECT_EQ(f->sequence(), "hit3") << "first frame: y is new; second: unchanged once";
    frames(1);
    EXPECT_EQ(f->sequence(), "hit4");
    EXPECT_EQ(f->y(), 400) << "put back on its ground";

    // After the local fighter's death only the way back past the ground lands it.
    me->alive = false;
    // The fighter lies in hit4 by now, not in hit3, so it can be knocked down again.
    playerMgr.gotHit(*f, 1, 1, "hit4", 1);
    hold();
    frames(30);
    EXPECT_EQ(f->sequence(), "hit3");
    EXPECT_TRUE(f->hasEnterFrame());
}

// With the match over the frame handler just removes itself. Nobody switches gravity off any more,
// so the fighter keeps falling past its line in hit3.
TEST_F(Moves, KnockDownAfterTheMatchEndedIsNeverLanded) {
    auto f = remote("peer", 500, 400);
    gameStarted = 0;
    playerMgr.gotHit(*f, 1, 1, "hit4", 1);
    frames(1);
    EXPECT_FALSE(f->hasEnterFrame());
    frames(120);
    EXPECT_EQ(f->sequence(), "hit3");
    EXPECT_GT(f->y(), 400);
}

TEST_F(Moves, LocalFighterGetsUpAtTheEndOfHit4) {
    auto me = local(500, 400);
    me->attack = true;
    playerMgr.gotHit(*me, 1, -1, "hit4", 1);
    ASSERT_TRUE(harness->runUntil([&] { return me->sequence() == "hit4"; }, 300));
    EXPECT_TRUE(me->hasSpriteListener("playerHitAnim"));
    // Drops the messages caused by the blow, so the one counted below belongs to getting up.
    recorder->sent.clear();
    ASSERT_TRUE(harness->runUntil([&] { return me->sequence() == "stand"; }, 120));
    EXPECT_EQ(me->gettingHit, 0);
    EXPECT_FALSE(me->attack);
    EXPECT_EQ(me->y(), 400);
    EXPECT_FALSE(me->hasSpriteListener("playerHitAnim"));
    auto sent = recorder->ofAction("updatePlayer");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["seq"], "stand");
    EXPECT_FALSE(sent[0].contains("play"));
    EXPECT_FALSE(sent[0].contains("sound"));
}

// Its AI lands a bot and attaches the get-up: it stands with its weapon on its ground line, its AI
// draws a new state, and nothing goes on the hub.
TEST_F(Moves, BotGetsUpWithItsWeaponAndItsAiStartsOver) {
    botMode = true;
    bots = {{"Rex", std::nullopt}};
    auto rex = playerMgr.createBot(300, 380, 1);
    // The bot is made at 380 with its ground at 400, so the check of its height proves that
    // getting up puts it on the ground line.
    rex->weapon = "gun";
    rex->ground = 400;
    rex->gettingHit = 1;
    rex->stateChange = false;
    // These values differ from their starting state on purpose, so that a reset that didn't happen
    // would show.
    rex->escPos = 1;
    rex->tempPos = 377;
    rex->attack = true;
    rex->playSequence("hit4");
    rex->setSpriteListener("playerHitAnim",
                           [](fighter& f, const platform::SpriteEvent& e) { playerMgr.playerHitAnim(f, e); });
    ASSERT_TRUE(harness->runUntil([&] { return rex->sequence() != "hit4"; }, 120));
    EXPECT_EQ(rex->sequence(), "gunstand");
    EXPECT_TRUE(rex->sprite.isPlaying());
    EXPECT_EQ(rex->gettingHit, 0);
    EXPECT_EQ(rex->y(), 400);
    EXPECT_TRUE(rex->stateChange);
    EXPECT_EQ(rex->escPos, 0);
    EXPECT_EQ(rex->tempPos, 0);
    EXPECT_TRUE(rex->attack) << "only the local fighter's attack is cleared";
    EXPECT_FALSE(rex->hasSpriteListener("playerHitAnim"));
    EXPECT_TRUE(recorder->sent.empty());
}

TEST_F(Moves, NoHealthLeftStaysDown) {
    auto me = local(500, 400);
    // 4 - 4 leaves exactly 0, and getting up needs more than that. The fighter stays in hit4 with
    // its listener still attached.
    me->health = 4;
    playerMgr.gotHit(*me, 1, -1, "hit4", 1);
    ASSERT_TRUE(harness->runUntil([&] { return me->sequence() == "hit4"; }, 300));
    frames(120);
    EXPECT_EQ(me->sequence(), "hit4");
    EXPECT_EQ(me->gettingHit, 1);
    EXPECT_TRUE(me->hasSpriteListener("playerHitAnim")) << "the death check takes it out";
}

// The hit3 sequence is the mark of a fighter in flight. While it is shown, gotHit returns before
// it touches health, sequence, sounds or pictures; otherwise a second blow would restart the throw
// in mid-air.
TEST_F(Moves, FlyingFighterIgnoresEveryBlow) {
    auto f = remote("peer", 500, 400);
    playerMgr.gotHit(*f, 1, 1, "hit4", 1);
    frames(2);
    ASSERT_EQ(f->sequence(), "hit3");
    int health = f->health;
    std::size_t pictures = objectsGroup.numChildren();
    clearAudio();
    for (const char* kind : {"hit1", "hit2", "hit3", "hit4", "stand"}) {
        playerMgr.gotHit(*f, 0, -1, kind, 1);
        EXPECT_EQ(f->sequence(), "hit3") << kind;
        EXPECT_EQ(f->health, health) << kind;
        EXPECT_EQ(f->gettingHit, 1) << kind;
    }
    EXPECT_TRUE(platform::audioLog().empty());
    EXPECT_EQ(objectsGroup.numChildren(), pictures);
    EXPECT_LT(f->body().velocityY(), 0) << "its flight goes on";
}

TEST_F(Moves, LightHitsShowTheirSequenceSoundAndPicture) {
    struct Case {
        const char* kind;
        const char* sequence;
        const platform::Sound* sound;
        const char* picture;
    } cases[] = {
        {"hit1", "hit1", &soundHit2, "images/bam.png"},
        {"hit2", "hit2", &soundHit1, "images/pow.png"},
        {"hit3", "hit2", &soundHit3, "images/kapow.png"},
    };
    int recovered = 0;
    // Replaces the recovery with a counter. A sprite listener hears other phases too, so only the
    // end is counted, and it then takes itself out.
    playerStandAnim = [&](fighter& f, const platform::SpriteEvent& e) {
        if (e.phase != platform::SpritePhase::ended) return;
        ++recovered;
        f.removeSpriteListener("playerStandAnim");
    };
    for (const auto& c : cases) {
        auto f = remote(std::string("peer") + c.kind, 500, 400);
        clearAudio();
        playerMgr.gotHit(*f, 1, 1, c.kind, 1);
        EXPECT_EQ(f->sequence(), c.sequence) << c.kind;
        // A light hit costs 2, against 4 for a knock-down.
        EXPECT_EQ(f->health, 98) << c.kind;
        EXPECT_EQ(f->gettingHit, 1) << c.kind;
        ASSERT_TRUE(*c.sound) << c.kind;
        EXPECT_EQ(plays(*c.sound), 1) << c.kind;
        EXPECT_EQ(platform::audioLog().size(), 1u) << c.kind;
        auto pic = harness->find(c.picture);
        ASSERT_TRUE(pic) << c.picture;
        EXPECT_EQ(pic.parent(), objectsGroup);
        // The picture appears within 40 px of the fighter on each axis, not exactly on it.
        EXPECT_LE(std::abs(pic.x() - 500), 40) << c.kind;
        EXPECT_LE(std::abs(pic.y() - 400), 40) << c.kind;
        EXPECT_EQ(pic.x(), std::floor(pic.x())) << "whole-number places";
        EXPECT_FALSE(f->hasSpriteListener("playerStandAnim")) << "a peer recovers by its own client";
        // After 15 frames it is still growing, between 1.1 and 1.5 times its size; after 31 it has
        // been removed.
        frames(15);
        EXPECT_GT(pic.xScale(), 1.1);
        EXPECT_LT(pic.xScale(), 1.5);
        frames(16);
        EXPECT_FALSE(pic) << "gone once grown";
    }
    EXPECT_EQ(recovered, 0);

    // The local fighter recovers through playerStandAnim; a second blow before the end replaces the
    // pending reaction, so it runs once, at the end of the latest hit.
    auto me = local(200, 400);
    playerMgr.gotHit(*me, 1, 1, "hit1", 1);
    frames(5);
    // Unlike the flight, a light hit doesn't block the next one, so this lands five frames into
    // the first.
    playerMgr.gotHit(*me, 1, 1, "hit2", 1);
    EXPECT_TRUE(me->hasSpriteListener("playerStandAnim"));
    frames(60);
    EXPECT_EQ(recovered, 1);
}

TEST_F(Moves, KnockDownPictureOnlyOnline) {
    botMode = true;
    auto me = local(500, 400);
    playerMgr.gotHit(*me, 1, 1, "hit4", 1);
    EXPECT_FALSE(harness->find("images/crash.png"));
    EXPECT_EQ(me->sequence(), "hit3");
    EXPECT_TRUE(me->hasEnterFrame()) << "the local fighter lands by its own check in either match";
}

// Landing is done by the bot's AI, so gotHit only sets the hit state. Now and then it also makes
// the bot forget its enemy, and then clears rndEnemy and rnd along with it.
TEST_F(Moves, BotKnockedDownAgainstBotsIsLeftToItsAi) {
    botMode = true;
    bots = {{"Rex", std::nullopt}, {"Ada", std::nullopt}};
    auto rex = playerMgr.createBot(300, 400, 1);
    auto ada = playerMgr.createBot(600, 400, 2);
    int forgot = 0;
    for (int i = 0; i < 20; ++i) {
        rex->enemy = ada;
        rex->rndEnemy = 1;
        rex->rnd = 3;
        // Takes the bot out of hit3, or all blows after the first would be ignored.
        rex->sprite.setSequence("stand");
        playerMgr.gotHit(*rex, 1, 1, "hit4", 1);
        EXPECT_EQ(rex->botState, BotState::hit);
        EXPECT_EQ(rex->sequence(), "hit3");
        if (!rex->enemy) {
            ++forgot;
            EXPECT_EQ(rex->rndEnemy, 0);
            EXPECT_EQ(rex->rnd, 0);
        }
    }
    // Forgetting is left to chance, so the test asks only that both outcomes turn up among twenty
    // blows.
    EXPECT_GT(forgot, 0);
    EXPECT_LT(forgot, 20);
}

TEST_F(Moves, KnockDownCostsTheWeapon) {
    auto me = local(500, 400);
    auto peer = remote("peer", 200, 400);
    me->weapon = "pistol";
    me->bullets = 3;
    peer->weapon = "gun";
    peer->bullets = 5;
    recorder->sent.clear();
    playerMgr.gotHit(*peer, 1, 1, "hit4", 1);
    EXPECT_TRUE(recorder->sent.empty()) << "a peer's drop comes from its own client";
    EXPECT_EQ(peer->weapon, "gun");

    playerMgr.gotHit(*me, 1, 1, "hit4", 1);
    auto drops = recorder->ofAction("DropWeapon");
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0]["weapon"], "pistol");
    EXPECT_EQ(drops[0]["bullets"], 3);
    EXPECT_FALSE(me->weapon);
    // The drop is made with the sequence kept, since standing up here would break off the flight.
    EXPECT_EQ(me->sequence(), "hit3") << "it keeps flying";
    ASSERT_TRUE(dropWeapon);
    EXPECT_EQ(dropWeapon->weapon, "pistol");

    // Against bots a bot drops its weapon the same way, and nothing is sent.
    botMode = true;
    bots = {{"Rex", std::nullopt}};
    auto rex = playerMgr.createBot(700, 400, 1);
    rex->weapon = "stick";
    rex->bullets = 2;
    recorder->sent.clear();
    playerMgr.gotHit(*rex, 1, 1, "hit4", 1);
    EXPECT_FALSE(rex->weapon);
    EXPECT_EQ(dropWeapon->weapon, "stick");
    EXPECT_EQ(rex->sequence(), "hit3");
    EXPECT_TRUE(recorder->sent.empty());
}

// The sequence name is the weapon's name followed by fjumpkick, or fjumpkick alone with empty
// hands. A null fighter is ignored.
TEST_F(Moves, JumpKickPlaysTheWeaponVariant) {
    auto f = remote("peer");
    f->weapon = "pistol";
    playerMgr.jumpKick(f.get());
    EXPECT_EQ(f->sequence(), "pistolfjumpkick");
    f->weapon.reset();
    playerMgr.jumpKick(f.get());
    EXPECT_EQ(f->sequence(), "fjumpkick");
    playerMgr.jumpKick(nullptr);
}

}  // namespace
