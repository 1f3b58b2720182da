// The pad, buttons A, B and C: the jump and its landing, B's guard and its cases (pick-ups, shots,
// A and B together), power-ups, the item spawner, and what a left match leaves running.
#include <cmath>

#include "fixture.h"
#include "platform/timer.h"

namespace {

using ControlsCase = ControlsTest;

std::vector<platform::DisplayObject> named(const std::string& name) {
    return platform::findObjects([&](const platform::DisplayObject& o) { return o.name() == name; });
}

// ---- Pad -------------------------------------------------------------------------------------------

TEST_F(ControlsCase, thePadWalksStopsInItsDeadZoneAndStandsAtTheEnd) {
    startMatch();
    const double x0 = player->x();
    holdPad(-60, 0);
    EXPECT_EQ(player->sequence(), "walk");
    EXPECT_EQ(player->moving, 1);
    const double xWalking = player->x();
    frames(30);
    EXPECT_NEAR(xWalking - player->x(), 100, 0.5) << "200 px a second";
    EXPECT_NEAR(player->y(), 400, 1e-6) << "straight along its way";
    EXPECT_LT(player->x(), x0 - 20);
    EXPECT_EQ(player->xScale(), 1) << "turned to face its way";
    holdPad(5, 5);
    const double x1 = player->x();
    frames(5);
    EXPECT_NEAR(player->x(), x1, 1e-6) << "within 10 px of the centre it stops";
    EXPECT_EQ(player->sequence(), "walk") << "and keeps its sequence";
    releasePad();
    EXPECT_EQ(player->sequence(), "stand");
    EXPECT_EQ(player->moving, 0);
    EXPECT_FALSE(dpadActive);
}

TEST_F(ControlsCase, thePadDoesNothingBeforeTheBellAndABusyFighterLetsGoOfIt) {
    startMatch(true, 1, 400, 400, false);
    holdPad(-60, 0);
    EXPECT_FALSE(dpadActive);
    EXPECT_EQ(player->moving, 0);
    releasePad();

    gameStarted = 1;
    holdPad(-60, 0);
    ASSERT_TRUE(dpadActive);
    player->gettingHit = 1;
    holdPad(-50, 0);
    EXPECT_FALSE(dpadActive) << "a busy fighter lets go of the pad";
    EXPECT_EQ(player->moving, 0);
    EXPECT_EQ(player->body().velocityX(), 0);
}

// The decision ends the match while the pad is held: the pad ignores every touch from then on,
// so the walk must end there, or the fighter slides on under the results (and online keeps
// sending its position every frame until the player leaves).
TEST_F(ControlsCase, theDecisionEndsAWalkAndItsMessages) {
    for (const bool online : {false, true}) {
        SCOPED_TRACE(online ? "online" : "against bots");
        startMatch(!online, online ? 0 : 1);
        if (!online) players.erase("bot1");  // the local fighter is left alone: it wins
        holdPad(60, 0);
        frames(10);
        ASSERT_EQ(player->moving, 1);
        if (online) {
            EXPECT_EQ(recorder->ofAction("updatePlayer").size(), 11u) << "one a frame while walking";
        }
        recorder->sent.clear();
        checkMatchEnd();
        ASSERT_EQ(gameStarted, 0) << "decided";
        frames(1);
        const double x = player->x();
        frames(60);
        EXPECT_DOUBLE_EQ(player->x(), x) << "the walk ended with the decision";
        EXPECT_EQ(player->moving, 0);
        EXPECT_FALSE(dpadActive);
        EXPECT_EQ(player->sequence(), "stand");
        const auto updates = recorder->ofAction("updatePlayer");
        if (online) {
            ASSERT_EQ(updates.size(), 1u) << "one last state, then silence";
            EXPECT_EQ(updates[0]["seq"], "stand");
            EXPECT_EQ(updates[0]["play"], 1);
        } else {
            EXPECT_TRUE(recorder->sent.empty());
        }
        releasePad();  // the finger that was on the pad lifts later: nothing more happens
        frames(2);
        EXPECT_EQ(player->sequence(), "stand");
        EXPECT_EQ(recorder->ofAction("updatePlayer").size(), online ? 1u : 0u);
        leave();
    }
}

// A blow while the pad is held makes the fighter busy, and the pad lets go only at its next event,
// which a finger (or a key) held still never gives. The decision then lets go of it as that event
// would: the slide stops, the reaction plays on, no stand is shown or sent over it.
TEST_F(ControlsCase, theDecisionLetsGoOfThePadOfAStruckFighterWithoutStandingItUp) {
    struct Case {
        const char* kind;
        const char* shows;
    };
    for (const Case& c : {Case{"hit4", "hit3"}, Case{"hit1", "hit1"}}) {
        SCOPED_TRACE(c.kind);
        startMatch(false, 0);
        holdPad(60, 0);
        frames(5);
        playerMgr.gotHit(*player, 1, 1, c.kind, 1);  // as the echo of a peer's blow applies it
        frames(1);
        ASSERT_TRUE(dpadActive) << "held still, the pad has had no event since";
        recorder->sent.clear();
        checkMatchEnd();
        ASSERT_EQ(gameStarted, 0);
        frames(1);
        EXPECT_FALSE(dpadActive);
        EXPECT_EQ(player->moving, 0);
        EXPECT_EQ(player->sequence(), c.shows) << "the reaction is not cut short";
        EXPECT_EQ(player->body().velocityX(), 0) << "no slide under the results";
        for (int i = 0; i < 60 && player->sequence() == c.shows; ++i) frames(1);
        for (const auto& u : recorder->ofAction("updatePlayer"))
            EXPECT_NE(u["seq"], "walk") << "no position after the decision: " << u.dump();
        if (std::string(c.kind) == "hit4") {
            EXPECT_EQ(player->sequence(), "hit3") << "a decided match lands no knock-down";
            EXPECT_TRUE(recorder->ofAction("updatePlayer").empty()) << "nothing stands it up in the air";
        } else {
            EXPECT_EQ(player->sequence(), "stand") << "the reaction's own end stands it";
        }
        releasePad();
        leave();
    }
}

// ---- A: the jump ----------------------------------------------------------------------------------

TEST_F(ControlsCase, aJumpRisesOnItsFirstFrameAndLandsBackOnItsGroundLine) {
    struct Case {
        const char* name;
        bool walking;
        double vx;
        const char* landsIn;
    };
    const Case cases[] = {
        {"standing", false, 0, "stand"}, {"walking right", true, 100, "walk"}, {"walking left", true, -100, "walk"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startMatch(false, 0);
        if (c.walking) holdPad(c.vx > 0 ? 60 : -60, 0);
        const double ground = player->y();
        pressA();
        EXPECT_TRUE(buttonAHeld);
        // Take-off was handled in this frame's input phase, before its physics step: the landing
        // check that ran at the end of the same frame already found the fighter above its line.
        EXPECT_TRUE(player->inAir);
        EXPECT_LT(player->y(), ground);
        EXPECT_EQ(player->sequence(), "jump");
        EXPECT_NEAR(player->body().velocityX(), c.vx, 1e-6);
        const auto jumps = recorder->ofAction("Jump");
        ASSERT_EQ(jumps.size(), 1u);
        EXPECT_EQ(jumps[0]["direction"], c.walking ? 1 : 0);
        releaseA();
        EXPECT_FALSE(buttonAHeld);
        pressA();
        EXPECT_EQ(recorder->ofAction("Jump").size(), 1u) << "no second jump in the air";
        releaseA();
        // Up at 200 px a second under 294 px/s²: 68 px high, 1.36 s (82 frames) in the air.
        double top = player->y();
        int airborne = 4;  // the take-off frame and the three of the presses
        while (player->inAir && airborne < 200) {
            frames(1);
            ++airborne;
            top = std::min(top, player->y());
        }
        EXPECT_NEAR(ground - top, 68, 2);
        EXPECT_NEAR(airborne, 82, 1);
        EXPECT_DOUBLE_EQ(player->y(), ground);
        EXPECT_EQ(player->body().gravityScale(), 0);
        EXPECT_EQ(player->body().velocityY(), 0);
        EXPECT_EQ(player->sequence(), c.landsIn);
        EXPECT_EQ(player->gettingHit, 0);
        frames(5);
        EXPECT_DOUBLE_EQ(player->y(), ground) << "it stays on the ground";
        if (c.walking) releasePad();
        leave();
    }
}

// A swing is no take-off: a jump would cut its animation, whose listener then never sees its end.
// The swing kept `attack` through the landing (the pad walked no more), or ended on the jump kick's
// end: "stand" in the air, free for a second kick.
TEST_F(ControlsCase, aSwingIsNoTakeOffAndThePadWalksAfterIt) {
    struct Case {
        const char* name;
        std::optional<std::string> weapon;
        bool enemyInReach;
        const char* swing;
    };
    const Case cases[] = {{"plain swing", std::nullopt, false, "attack"},
                          {"combo step", std::nullopt, true, "attack1"},
                          {"stick", "stick", false, "stickhit"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startMatch(true, 1);
        place(botAt(1), c.enemyInReach ? player->x() + punchDistance : 900, c.enemyInReach ? player->y() : 150);
        if (c.weapon) {
            player->weapon = c.weapon;
            player->bullets = 3;
            player->playSequence(*c.weapon + "stand");
            frames(1);
        }
        tapB();
        ASSERT_EQ(player->sequence(), c.swing);
        pressA();
        releaseA();
        EXPECT_FALSE(player->inAir) << "no jump in the middle of a swing";
        ASSERT_TRUE(untilSequence(*player, player->withWeapon("stand"), 120));
        EXPECT_FALSE(player->attack);
        const double x0 = player->x();
        holdPad(-60, 0);
        frames(20);
        EXPECT_LT(player->x(), x0 - 40) << "the pad walks after the swing";
        releasePad();
        pressA();
        releaseA();
        EXPECT_TRUE(player->inAir) << "and A jumps";
        ASSERT_TRUE(harness->runUntil([&] { return !player->inAir; }, 200));
        leave();
    }
}

TEST_F(ControlsCase, aKnockDownInTheAirEndsTheJump) {
    startMatch();
    const double takeOff = player->y();
    pressA();
    releaseA();
    frames(10);
    ASSERT_LT(player->y(), takeOff - 30);
    playerMgr.gotHit(*player, 1, 1, "hit4", 1);
    frames(1);
    EXPECT_FALSE(player->inAir);
    ASSERT_TRUE(harness->runUntil([&] { return player->sequence() == "hit4"; }, 200)) << "the knock-down lands it";
    EXPECT_DOUBLE_EQ(player->y(), takeOff) << "on the line it jumped from, not at the blow's height";
    ASSERT_TRUE(untilSequence(*player, "stand", 200));
    EXPECT_DOUBLE_EQ(player->y(), takeOff);
    frames(2);
    pressA();
    EXPECT_TRUE(player->inAir) << "it can jump again";
}

// At the top bound the arena holds the fighter on its line while it rises: the jump still leaves
// the ground (a jump kick is possible) and lands when it comes back down.
TEST_F(ControlsCase, aJumpAtTheTopBoundIsAJumpAllTheSame) {
    for (const double y : {80.0, 81.0}) {
        SCOPED_TRACE(y);
        startMatch(false, 0, 400, y);
        pressA();
        releaseA();
        frames(10);
        EXPECT_TRUE(player->inAir) << "still in the air";
        EXPECT_EQ(player->sequence(), "jump");
        tapB();
        EXPECT_EQ(player->sequence(), "fjumpkick");
        EXPECT_EQ(recorder->ofAction("JumpKick").size(), 1u);
        ASSERT_TRUE(harness->runUntil([&] { return !player->inAir; }, 120));
        EXPECT_DOUBLE_EQ(player->y(), y) << "back on its line";
        // A peer's copy jumping there, as its Jump message makes it.
        auto peer = playerMgr.create(600, y, 1, std::string("peer"));
        frames(2);
        playerMgr.jump(*peer, 0, std::nullopt);
        frames(10);
        EXPECT_EQ(peer->sequence(), "jump") << "the peer's copy is not landed at once either";
        ASSERT_TRUE(untilSequence(*peer, "stand", 120));
        EXPECT_DOUBLE_EQ(peer->y(), y);
        leave();
    }
}

// A light hit in the air: its reaction must not stand the fighter up in mid-air, and peers, whose
// copy stops wherever a "stand" puts it, must hear where it lands. A reaction that the landing cuts
// short must leave nothing attached that frees the fighter later (in the next jump kick).
TEST_F(ControlsCase, aLightHitInAJumpLandsOnEveryScreen) {
    struct Case {
        const char* name;
        int hitAfter;  // frames after take-off (the jump lasts about 82)
    };
    const Case cases[] = {{"the reaction ends in the air", 5}, {"the landing cuts it short", 74}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startMatch(false, 0);
        const double takeOff = player->y();
        pressA();
        releaseA();
        frames(c.hitAfter - 2);
        ASSERT_TRUE(player->inAir);
        playerMgr.gotHit(*player, 1, 1, "hit1", 1);  // as the echo of a peer's blow applies it
        bool stoodInTheAir = false;
        ASSERT_TRUE(harness->runUntil([&] {
            if (player->inAir && player->sequence() == "stand") stoodInTheAir = true;
            return !player->inAir;
        }, 120));
        EXPECT_FALSE(stoodInTheAir);
        EXPECT_DOUBLE_EQ(player->y(), takeOff);
        frames(30);
        EXPECT_EQ(player->sequence(), "stand");
        EXPECT_EQ(player->gettingHit, 0);
        EXPECT_FALSE(player->hasSpriteListener("playerStandAnim"));
        const auto updates = recorder->ofAction("updatePlayer");
        ASSERT_FALSE(updates.empty()) << "the landing is told";
        for (const auto& u : updates)
            if (u["seq"] == "stand") {
                EXPECT_DOUBLE_EQ(u["posY"].get<double>(), takeOff) << u.dump();
            }
        const auto& last = updates.back();
        EXPECT_EQ(last["seq"], "stand");
        EXPECT_EQ(last["play"], 1);
        EXPECT_DOUBLE_EQ(last["posY"].get<double>(), takeOff);

        // The next jump: one kick, busy to the landing, never standing in the air.
        recorder->sent.clear();
        pressA();
        releaseA();
        tapB();
        ASSERT_EQ(player->sequence(), "fjumpkick");
        // B is pressed again whenever the fighter is free in the air: a second kick would follow.
        stoodInTheAir = false;
        for (int i = 0; i < 120 && player->inAir; ++i) {
            if (player->sequence() == "stand") stoodInTheAir = true;
            if (player->gettingHit == 0) tapB();
            else frames(1);
        }
        EXPECT_FALSE(player->inAir);
        EXPECT_FALSE(stoodInTheAir);
        EXPECT_EQ(recorder->ofAction("JumpKick").size(), 1u) << "one kick in one jump";
        leave();
    }
}

// ---- B: guard, pick-ups, shots, A and B together ------------------------------------------------------

TEST_F(ControlsCase, bIgnoresEveryTouchWhileKnockedDownOrBeforeTheBell) {
    struct Case {
        const char* name;
        const char* shows;
        int started;
    };
    const Case cases[] = {{"hit3", "hit3", 1}, {"hit4", "hit4", 1}, {"before the bell", "stand", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startMatch();
        buttonBHeld = false;
        player->sprite.setSequence(c.shows);
        gameStarted = c.started;
        player->gettingHit = 0;
        pressB();
        EXPECT_FALSE(buttonBHeld) << "a press sets nothing";
        EXPECT_EQ(player->sequence(), c.shows);
        buttonBHeld = true;
        platform::TouchEvent end;
        end.phase = platform::TouchPhase::ended;
        end.id = idB;
        onButtonB(end);
        EXPECT_TRUE(buttonBHeld) << "B's own handler clears nothing";
        releaseB();
        EXPECT_FALSE(buttonBHeld) << "the same touch's end reaches the overlay catcher, which does";
        leave();
    }
}

// A finger that pressed B and lifts over the pad ends B's touch: the pad must not take it (B
// would stay held, an aim would go on with no finger on B) nor steer by it.
TEST_F(ControlsCase, aFingerThatPressedBAndLiftsOverThePadLetsGoOfB) {
    struct Case {
        const char* name;
        std::optional<std::string> weapon;
        bool walking;
    };
    const Case cases[] = {{"unarmed", std::nullopt, false},
                          {"unarmed, another finger walking", std::nullopt, true},
                          {"aiming a bomb", "bomb", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startMatch(false, 0);
        if (c.weapon) {
            player->weapon = c.weapon;
            player->bullets = 1;
            player->playSequence(*c.weapon + "stand");
            frames(1);
        }
        if (c.walking) holdPad(60, 0);
        pressB();
        ASSERT_TRUE(buttonBHeld);
        if (c.weapon) {
            ASSERT_EQ(bombPressed, std::optional<bool>(true));
        }
        // Over the pad's left half: steering by it would turn the fighter left.
        harness->touchMoved(idB, padPoint.x - 40, padPoint.y);
        frames(1);
        harness->touchEnded(idB, padPoint.x - 40, padPoint.y);
        frames(1);
        EXPECT_FALSE(buttonBHeld);
        if (c.weapon) {
            EXPECT_NE(bombPressed, std::optional<bool>(true)) << "the release throws";
            EXPECT_TRUE(untilSequence(*player, "bombthrow", 3));
        } else {
            if (c.walking) {
                EXPECT_TRUE(dpadActive) << "the pad's own finger still walks";
                EXPECT_EQ(player->moving, 1);
                EXPECT_EQ(player->xScale(), -1) << "still facing right";
                releasePad();
            }
            ASSERT_TRUE(untilSequence(*player, "stand", 60));
            pressA();
            EXPECT_TRUE(player->inAir) << "A jumps: B is not held";
            releaseA();
        }
        leave();
    }
}

TEST_F(ControlsCase, aShotDisablesBFor300msAndTheLastUseDropsTheWeapon) {
    for (const auto& [kind, uses] : {std::pair<std::string, int>{"gun", 12}, {"pistol", 6}}) {
        SCOPED_TRACE(kind);
        startMatch(false, 0);
        player->weapon = kind;
        player->bullets = uses;
        player->playSequence(kind + "stand");
        for (int shot = 1; shot <= uses; ++shot) {
            pressB();
            const auto shotFrame = platform::frameCount();
            releaseB();
            EXPECT_EQ(player->bullets, uses - shot);
            EXPECT_EQ(buttonB.disabled, 1);
            if (shot == 1) {
                EXPECT_EQ(named("bullet").size(), 1u);
                EXPECT_EQ(player->sequence(), kind + "stand") << "a shot leaves the sequence alone";
                tapB();
                EXPECT_EQ(player->bullets, uses - 1) << "B is off";
            }
            ASSERT_TRUE(harness->runUntil([] { return buttonB.disabled == 0; }, 30));
            EXPECT_EQ(platform::frameCount() - shotFrame, 18u) << "300 ms";
        }
        EXPECT_FALSE(player->weapon) << "the empty weapon is dropped at once";
        EXPECT_EQ(player->sequence(), "stand");
        EXPECT_EQ(recorder->ofAction("CreateBullet").size(), static_cast<std::size_t>(uses));
        const auto drops = recorder->ofAction("DropWeapon");
        ASSERT_EQ(drops.size(), 1u);
        EXPECT_EQ(drops[0]["weapon"], kind);
        EXPECT_EQ(drops[0]["bullets"], 0);
        frames(80);
        EXPECT_TRUE(weapons.empty()) << "an empty weapon does not come back";
        leave();
    }
}

TEST_F(ControlsCase, holdingAAndBWithAWeaponDropsItOnce) {
    startMatch(false, 0);
    player->weapon = "gun";
    player->bullets = 5;
    player->playSequence("gunstand");
    pressA();  // A alone: a jump
    pressB();  // B while A is held: no kick, no shot; the next frame drops the gun
    frames(1);
    EXPECT_FALSE(player->weapon);
    EXPECT_EQ(player->bullets, 5) << "no shot";
    EXPECT_EQ(recorder->ofAction("DropWeapon").size(), 1u);
    EXPECT_TRUE(recorder->ofAction("CreateBullet").empty());
    EXPECT_TRUE(recorder->ofAction("JumpKick").empty());
    frames(1);
    EXPECT_FALSE(buttonAHeld);
    EXPECT_FALSE(buttonBHeld);
    frames(80);
    EXPECT_EQ(recorder->ofAction("DropWeapon").size(), 1u) << "once";
    ASSERT_EQ(weapons.size(), 1u);
    const auto item = weapons.begin()->second;
    EXPECT_EQ(item->name, "gun");
    EXPECT_EQ(item->bullets, 5);
}

TEST_F(ControlsCase, pickUpsTakeTheItemShowTheirSequenceAndGiveWhatTheyHold) {
    struct Case {
        const char* item;
        std::optional<std::string> armed;
        const char* pickShows;
        const char* thenShows;
        std::optional<std::string> weaponAfter;
        int healthAfter;
        std::optional<std::string> powerupAfter;
    };
    const Case cases[] = {
        {"gun", std::nullopt, "gunpick", "gunstand", "gun", 100, std::nullopt},
        {"stick", std::nullopt, "stickpick", "stickstand", "stick", 100, std::nullopt},
        {"aid", std::nullopt, "aidpick", "stand", std::nullopt, 120, std::nullopt},
        {"aid", "pistol", "aidpick", "pistolstand", "pistol", 120, std::nullopt},
        {"light", std::nullopt, "aidpick", "stand", std::nullopt, 100, "light"},
        {"tornado", "stick", "stickpick", "stickstand", "stick", 100, "tornado"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.item) + " armed with " + c.armed.value_or("nothing"));
        startMatch();
        if (c.armed) {
            player->weapon = c.armed;
            player->bullets = 3;
            player->playSequence(*c.armed + "stand");
        }
        auto item = itemUnderPlayer(c.item);
        ASSERT_EQ(player->weaponFound, item);
        holdPad(60, 0);
        pressB();
        const auto picked = platform::frameCount();
        releaseB();
        EXPECT_EQ(player->sequence(), c.pickShows);
        EXPECT_EQ(player->gettingHit, 1);
        EXPECT_FALSE(dpadActive) << "a pick-up lets go of the pad";
        EXPECT_FALSE(weapons.contains(item->id));
        EXPECT_FALSE(player->weaponFound);
        EXPECT_EQ(player->weapon, c.weaponAfter);
        if (c.weaponAfter == std::string(c.item)) {
            EXPECT_EQ(player->bullets, *item->bullets);
        }
        EXPECT_EQ(player->health, c.healthAfter);
        EXPECT_EQ(player->powerup, c.powerupAfter);
        if (c.powerupAfter) {
            ASSERT_TRUE(powerupIcon.valid());
            EXPECT_EQ(powerupIcon.x(), 750);
            EXPECT_EQ(powerupIcon.y(), 425);
            EXPECT_DOUBLE_EQ(powerupIcon.alpha(), 0.8);
        }
        releasePad();
        ASSERT_TRUE(untilSequence(*player, c.thenShows, 60));
        EXPECT_NEAR(static_cast<double>(platform::frameCount() - picked), 48, 1) << "the pick lasts 800 ms";
        EXPECT_EQ(player->gettingHit, 0);
        leave();
    }
}

TEST_F(ControlsCase, anArmedFighterOnAWeaponUsesItsOwnAndTheItemStays) {
    startMatch();
    player->weapon = "pistol";
    player->bullets = 4;
    player->playSequence("pistolstand");
    auto item = itemUnderPlayer("gun");
    tapB();
    EXPECT_EQ(player->weapon, "pistol");
    EXPECT_EQ(player->bullets, 3) << "it shoots";
    EXPECT_TRUE(weapons.contains(item->id));
}

TEST_F(ControlsCase, anItemTakenByOthersSinceItWasTouchedIsNotPickedUp) {
    startMatch();
    auto item = itemUnderPlayer("gun");
    ASSERT_EQ(player->weaponFound, item);
    playerMgr.deleteWeapon(item->id);  // a bot took it: no contact end reaches the fighter
    tapB();
    EXPECT_FALSE(player->weapon);
    EXPECT_EQ(player->sequence(), "attack") << "a plain swing instead";
}

TEST_F(ControlsCase, onlineAPowerUpPickUpSendsHealthIncAndASecondReplacesTheFirst) {
    startMatch(false, 0);
    auto light = itemUnderPlayer("light");
    tapB();
    ASSERT_TRUE(untilSequence(*player, "stand", 60));
    frames(2);
    auto tornadoItem = itemUnderPlayer("tornado");
    tapB();
    EXPECT_EQ(player->health, 100) << "online the +20 comes with the echo";
    const auto deletes = recorder->ofAction("DeleteWeapon");
    ASSERT_EQ(deletes.size(), 2u);
    EXPECT_EQ(deletes[0]["id"], light->id);
    EXPECT_EQ(deletes[1]["id"], tornadoItem->id);
    EXPECT_EQ(recorder->ofAction("HealthInc").size(), 2u);
    EXPECT_EQ(player->powerup, "tornado");
    EXPECT_EQ(named("powerupIcon").size(), 1u) << "one icon, the new one";
}

TEST_F(ControlsCase, aLightHitOnTheLocalFighterEndsInItsStandAndFreesIt) {
    startMatch(false, 0);
    player->weapon = "pistol";
    player->playSequence("pistolstand");
    frames(1);
    recorder->sent.clear();
    playerMgr.gotHit(*player, 1, 1, "hit1", 1);  // as the echo of a peer's blow applies it
    ASSERT_TRUE(untilSequence(*player, "pistolstand", 40));
    EXPECT_EQ(player->gettingHit, 0);
    EXPECT_FALSE(player->hasSpriteListener("playerStandAnim"));
    const auto updates = recorder->ofAction("updatePlayer");
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0]["seq"], "pistolstand");
    EXPECT_EQ(updates[0]["play"], 1);
}

// ---- C: power-ups ----------------------------------------------------------------------------------

TEST_F(ControlsCase, aLightStrikesEveryOtherFighterASecondLater) {
    startMatch(true, 2);
    player->powerup = "light";
    place(botAt(1), 200, 300);
    place(botAt(2), 700, 500);
    player->gettingHit = 1;  // busy: C works all the same
    tapC();
    EXPECT_FALSE(player->powerup);
    EXPECT_EQ(plays(soundLight), 1);
    frames(55);
    EXPECT_EQ(botAt(1)->sequence(), "stand");
    frames(5);
    for (int i : {1, 2}) {
        EXPECT_EQ(botAt(i)->sequence(), "hit3") << "bot " << i;
        EXPECT_EQ(botAt(i)->health, 96);
    }
    EXPECT_EQ(player->health, 100);
    EXPECT_EQ(named("lightningBolt").size(), 2u);
    EXPECT_EQ(currentState, gameStates::lightning);
    tapC();
    frames(70);
    EXPECT_EQ(botAt(1)->health, 96) << "no power-up held: C does nothing";
}

TEST_F(ControlsCase, aTornadoPowerUpReleasesTwoRoamersForFiveSeconds) {
    startMatch(false, 0);
    itemUnderPlayer("tornado");
    tapB();
    ASSERT_TRUE(powerupIcon.valid());
    harness->touchBegan(idC, pointC.x, pointC.y);
    frames(1);
    harness->touchEnded(idC, pointC.x, pointC.y);
    frames(1);
    const auto released = platform::frameCount();
    EXPECT_FALSE(powerupIcon.valid());
    EXPECT_FALSE(player->powerup);
    EXPECT_EQ(plays(soundTornado), 2);
    const auto powerups = recorder->ofAction("Powerup");
    ASSERT_EQ(powerups.size(), 1u);
    EXPECT_EQ(powerups[0]["power"], "tornado");
    EXPECT_EQ(named("tornado").size(), 2u);
    EXPECT_TRUE(tornados.empty()) << "own tornadoes are not filed";
    frames(120);
    const auto dests = recorder->ofAction("UpdateTornado");
    ASSERT_GE(dests.size(), 2u);
    for (const auto& d : dests) {
        const double x = d["x"], y = d["y"];
        EXPECT_EQ(x, std::floor(x));
        EXPECT_GE(x, 100);
        EXPECT_LE(x, W - 100);
        EXPECT_GE(y, 100);
        EXPECT_LE(y, H - 100);
    }
    ASSERT_TRUE(harness->runUntil([] { return named("tornado").empty(); }, 400));
    EXPECT_NEAR(static_cast<double>(platform::frameCount() - released), 300, 1) << "5000 ms";
}

// Each light strikes a second after its own use, also one used before the previous has fallen
// (online every peer strikes once for each Powerup it receives).
TEST_F(ControlsCase, aSecondLightUsedBeforeTheFirstFallsStrikesToo) {
    startMatch(true, 1);
    const auto b = botAt(1);
    place(b, 200, 300);
    player->powerup = "light";
    tapC();
    const auto firstUse = platform::frameCount();
    frames(20);
    player->powerup = "light";
    tapC();
    ASSERT_TRUE(harness->runUntil([&] { return b->sequence() == "hit3"; }, 90));
    EXPECT_NEAR(static_cast<double>(platform::frameCount() - firstUse), 60, 2) << "the first strike falls on time";
    EXPECT_EQ(b->health, 96);
    b->playSequence("stand");  // up again before the second strike
    ASSERT_TRUE(harness->runUntil([&] { return b->sequence() == "hit3"; }, 30)) << "the second falls too";
    EXPECT_EQ(b->health, 92);
}

TEST_F(ControlsCase, cDoesNothingAfterTheFightersDeath) {
    startMatch(true, 1);
    player->powerup = "light";
    player->alive = false;
    tapC();
    EXPECT_EQ(player->powerup, "light");
    EXPECT_EQ(plays(soundLight), 0);
}

// A finger left on A or B when the match is left ends its touch in no match: the held flag
// would block the other button in the next one.
TEST_F(ControlsCase, aButtonHeldWhenLeavingBlocksNothingInTheNextMatch) {
    struct Case {
        const char* held;
        ScreenPoint at;
        platform::TouchId id;
    };
    const Case cases[] = {{"B held", pointB, idB}, {"A held", pointA, idA}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.held);
        startMatch(false, 0);
        press(c.at, c.id);
        ASSERT_TRUE(buttonAHeld || buttonBHeld);
        leave();
        EXPECT_FALSE(buttonAHeld);
        EXPECT_FALSE(buttonBHeld);
        // The old finger is still down: new touches of the next match.
        constexpr platform::TouchId newA = 21, newB = 22;
        startMatch(false, 0);
        press(pointA, newA);
        EXPECT_TRUE(player->inAir) << "A jumps";
        release(pointA, newA);
        ASSERT_TRUE(harness->runUntil([&] { return !player->inAir; }, 200));
        press(pointB, newB);
        EXPECT_EQ(player->sequence(), "attack") << "B swings";
        release(pointB, newB);
        leave();
        harness->touchEnded(c.id, 0, 0);
    }
}

// ---- The item spawner --------------------------------------------------------------------------------

TEST_F(ControlsCase, theSpawnerKeepsAtMostThreeItemsAndStopsWhenTheMatchIsNotRunning) {
    struct Case {
        const char* name;
        int lying;
        int started;
        std::size_t after;
        bool rearmed;
    };
    const Case cases[] = {{"empty arena", 0, 1, 1, true},
                          {"two lying", 2, 1, 3, true},
                          {"three lying", 3, 1, 3, true},
                          {"match not running", 0, 0, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startMatch();
        for (int i = 0; i < c.lying; ++i) playerMgr.createWeapon(200 + 100 * i, 300);
        gameStarted = c.started;
        weaponTimer.cancel();
        ASSERT_TRUE(weaponEvent);
        weaponEvent();
        EXPECT_EQ(weapons.size(), c.after);
        EXPECT_EQ(weaponTimer.active(), c.rearmed);
        for (const auto& [id, w] : weapons) {
            EXPECT_GE(w->image.x(), 100);
            EXPECT_LE(w->image.x(), W - 100);
            EXPECT_GE(w->image.y(), 150);
            EXPECT_LE(w->image.y(), H - 100);
        }
        leave();
    }
}

TEST_F(ControlsCase, theSpawnersTimerRunsTheChain) {
    startMatch();
    weaponTimer.cancel();
    weaponEvent();
    ASSERT_EQ(weapons.size(), 1u);
    // The next one comes after 25 to 40 seconds.
    frames(25000 * 60 / 1000 - 2);
    EXPECT_EQ(weapons.size(), 1u);
    frames(15000 * 60 / 1000 + 4);
    EXPECT_EQ(weapons.size(), 2u);
}

// ---- A left match ----------------------------------------------------------------------------------------

TEST_F(ControlsCase, callbacksOfALeftMatchTouchNothingOfTheNext) {
    startMatch(false, 0);
    player->weapon = "gun";
    player->bullets = 5;
    player->powerup = "tornado";
    tapB();  // a shot: B's re-enabling timer is pending
    tapC();  // two tornadoes roaming
    pressA();  // in the air: its landing check runs
    releaseA();
    frames(5);
    leave();
    frames(3);

    startMatch(true, 1);
    recorder->sent.clear();
    buttonB.disabled = 1;
    player->powerup = "light";
    tapC();
    leave();  // the light's strike is still to fall
    startMatch(true, 1);
    buttonB.disabled = 1;
    const double y0 = player->y();
    frames(360);
    EXPECT_EQ(buttonB.disabled, 1) << "an old shot's timer leaves the new B alone";
    EXPECT_EQ(botAt(1)->health, 100) << "an old light strikes no one";
    EXPECT_DOUBLE_EQ(player->y(), y0);
    EXPECT_FALSE(player->inAir);
    EXPECT_TRUE(named("tornado").empty());
    EXPECT_TRUE(recorder->sent.empty()) << "nothing is sent for the old match";
}

}  // namespace
