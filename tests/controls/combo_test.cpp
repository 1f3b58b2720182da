// The punch combo, the stick blow and the jump kick: on which frame each lands, what it does
// against bots and online, and how the combo advances.
#include "fixture.h"

namespace {

// Each helper starts its own match and returns the one opponent, placed punchDistance from the
// local fighter and already touching the punch sensor. A test can therefore tap B straight away;
// moving the opponent afterwards is how a test takes the contact away.
class ComboTest : public ControlsTest {
public:
    // Against one bot standing free right in front of the local fighter (in the sensor's reach).
    std::shared_ptr<fighter> botInReach() {
        startMatch(true, 1);
        auto b = botAt(1);
        place(b, player->x() + punchDistance, player->y());
        // A fighter counts as busy while gettingHit is 1, so the bot is set free before it is
        // handed to the test.
        b->gettingHit = 0;
        // EXPECT rather than ASSERT, because a fatal gtest assertion can't be used in a function
        // that returns a value.
        EXPECT_EQ(dummyCollision->isCollision, 1);
        return b;
    }
    // Online, a peer's fighter in reach.
    std::shared_ptr<fighter> peerInReach() {
        startMatch(false, 0);
        auto peer = playerMgr.create(player->x() + punchDistance, player->y(), 1, std::string("peer"));
        // The contact shows in dummyCollision only once frames have run with the peer in place.
        frames(2);
        EXPECT_EQ(dummyCollision->isCollision, 1);
        // Drops whatever the setup sent, so that the tests can index and count their own messages
        // from 0.
        recorder->sent.clear();
        return peer;
    }
    // Waits at most 120 frames, two seconds at 60 frames a second. A failure here ends only this
    // helper; the calling test goes on.
    void untilStands() { ASSERT_TRUE(untilSequence(*player, "stand", 120)); }
};

// One bot takes the whole combo. nextAttack carries the position from step to step: it is empty
// before attack1, names the following step after steps 1 to 3, and is empty again after attack4,
// so the next press would begin at attack1. Health goes 100, 98, 96, 94, 90: three blows of 2 and
// a last one of 4.
TEST_F(ComboTest, fourStepsInContactRunTheComboAndStartItOver) {
    auto b = botInReach();
    // One row per step, in combo order. Each row builds on the health and nextAttack left by the
    // row before, so the rows can't be reordered or run alone.
    struct Step {
        const char* seq;
        const char* victimShows;
        int healthAfter;
        std::optional<std::string> nextAfter;
        const platform::Sound* shout;  // the striker's
        const platform::Sound* blow;   // the blow's
        const char* picture;
    };
    const Step steps[] = {{"attack1", "hit2", 98, "attack2", &soundAttack1, &soundHit1, "images/pow.png"},
                          {"attack2", "hit1", 96, "attack3", &soundAttack2, &soundHit2, "images/bam.png"},
                          {"attack3", "hit2", 94, "attack4", &soundAttack3, &soundHit3, "images/kapow.png"},
                          {"attack4", "hit3", 90, std::nullopt, &soundAttack4, &soundHit4, "images/crash.png"}};
    const char* pictures[] = {"images/pow.png", "images/bam.png", "images/kapow.png", "images/crash.png"};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.seq);
        // Step 4 strikes on frame 3 and not at the press, so it starts with the bot back at the
        // full punch distance, where contact is certain.
        if (std::string(s.seq) == "attack4") place(b, player->x() + punchDistance, player->y());
        b->gettingHit = 0;
        tapB();
        ASSERT_EQ(player->sequence(), s.seq);
        // B stays disabled for the length of a step in contact, which is why the second tap below
        // changes nothing.
        EXPECT_EQ(buttonB.disabled, 1);
        EXPECT_EQ(plays(*s.shout), 1);
        // Presses during the step are not kept for later.
        tapB();
        EXPECT_EQ(player->sequence(), s.seq);
        if (std::string(s.seq) != "attack4") {
            EXPECT_EQ(b->sequence(), s.victimShows) << "steps 1 to 3 land when they begin";
            EXPECT_EQ(b->gettingHit, 1);
        } else {
            // At the press only the striker's sequence has changed; the blow has to be awaited,
            // with 30 frames as the limit.
            ASSERT_TRUE(harness->runUntil([&] { return player->frame() == 3; }, 30));
            EXPECT_EQ(b->gettingHit, 1) << "busy through the step";
            EXPECT_EQ(b->sequence(), "hit3") << "step 4 knocks down on frame 3";
        }
        EXPECT_EQ(b->health, s.healthAfter);
        // The blow's sound and its picture on the victim (the fourth: the knock-down's own sound
        // and the step's).
        EXPECT_EQ(plays(*s.blow), std::string(s.seq) == "attack4" ? 2 : 1);
        // Exactly one picture may be up: this step's. The zero counts also prove that the picture
        // of the step before has gone by now. The comparison goes through std::string so that it
        // compares text and not pointers.
        for (const char* pic : pictures) {
            EXPECT_EQ(harness->findAll(pic).size(), pic == std::string(s.picture) ? 1u : 0u) << pic;
        }
        untilStands();
        if (std::string(s.seq) != "attack4") {
            EXPECT_EQ(b->sequence(), "stand") << "the victim is put back to its stand";
            EXPECT_FALSE(b->sprite.isPlaying()) << "set, not started";
            EXPECT_EQ(b->gettingHit, 0) << "and freed at the step's end";
        }
        // After attack1 this is "attack2", and so on; after attack4 it must hold no value at all.
        EXPECT_EQ(player->nextAttack, s.nextAfter);
        EXPECT_EQ(buttonB.disabled, 0);
        EXPECT_FALSE(player->attack);
        // The sound counts above are per step, so the log has to be emptied before the next row.
        platform::clearAudioLog();
    }
    // Unlike the victims of steps 1 to 3, the one knocked down by step 4 is not put back to its
    // stand when the striker's step ends.
    EXPECT_EQ(b->sequence(), "hit3");
}

// Contact is consulted twice: at the press it decides whether the step hits, and at the step's end
// whether the combo advances. Here the first holds and the second doesn't, so the bot loses 2
// health but nextAttack stays empty, and the next tap, with no contact, plays the plain "attack".
TEST_F(ComboTest, aStepThatEndsOutOfReachDoesNotAdvanceAndTheNextPressSwingsAtNobody) {
    auto b = botInReach();
    tapB();
    ASSERT_EQ(player->sequence(), "attack1");
    EXPECT_EQ(b->health, 98);
    place(b, 900, 150);
    EXPECT_EQ(dummyCollision->isCollision, 0);
    EXPECT_EQ(buttonB.disabled, 0) << "the contact's end gives B back";
    untilStands();
    EXPECT_FALSE(player->nextAttack) << "no advance without contact at the end";
    tapB();
    EXPECT_EQ(player->sequence(), "attack");
    untilStands();
    EXPECT_EQ(b->health, 98) << "a plain swing hits nobody";
    EXPECT_EQ(player->gettingHit, 0);
}

// Contact alone isn't enough for a combo step: the bot still touches the sensor, but its "hit4"
// sequence rules it out as a target. A plain swing also leaves B enabled, unlike a step in
// contact.
TEST_F(ComboTest, aDownedEnemyInReachGetsAPlainSwing) {
    auto b = botInReach();
    b->sprite.setSequence("hit4");
    tapB();
    EXPECT_EQ(player->sequence(), "attack");
    EXPECT_EQ(buttonB.disabled, 0);
}

// Online the blow is only announced; the victim shows its reaction at once, and its health falls
// when the echo comes back (not here).
TEST_F(ComboTest, onlineStepsAnnounceTheirBlowAndTheRelease) {
    // sent is the sequence announced to the peers and shown is what the victim plays on this
    // screen. They differ for attack3, which announces "hit3" but shows "hit2" here.
    struct Case {
        std::optional<std::string> next;
        const char* step;
        const char* sent;
        const char* shown;
        const platform::Sound* blow;
    };
    const Case cases[] = {{std::nullopt, "attack1", "hit2", "hit2", &soundHit1},
                          {"attack2", "attack2", "hit1", "hit1", &soundHit2},
                          {"attack3", "attack3", "hit3", "hit2", &soundHit3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        auto peer = peerInReach();
        // Setting nextAttack picks the step directly, without playing the earlier ones; no value
        // means attack1.
        player->nextAttack = c.next;
        tapB();
        ASSERT_EQ(player->sequence(), c.step);
        const auto update = recorder->ofAction("updatePlayer");
        ASSERT_FALSE(update.empty());
        EXPECT_EQ(update[0]["sound"], c.step) << "peers play the step's sound";
        auto hits = recorder->ofAction("hitUpdate");
        ASSERT_EQ(hits.size(), 1u);
        EXPECT_EQ(hits[0]["seq"], c.sent);
        EXPECT_EQ(hits[0]["gettingHit"], 1);
        EXPECT_EQ(hits[0]["hitDirection"], -1) << "the attacker's facing";
        EXPECT_EQ(hits[0]["id"], "peer");
        EXPECT_EQ(peer->sequence(), c.shown);
        EXPECT_EQ(peer->health, 100);
        EXPECT_EQ(plays(*c.blow), 1) << "the reaction's sound plays at once";
        for (const char* pic : {"images/pow.png", "images/bam.png", "images/kapow.png"})
            EXPECT_TRUE(harness->findAll(pic).empty()) << "online the echo shows the picture: " << pic;
        untilStands();
        // The recorder still holds the blow, so the release is the second message, at index 1. It
        // frees the victim and returns it to "stand".
        hits = recorder->ofAction("hitUpdate");
        ASSERT_EQ(hits.size(), 2u);
        EXPECT_EQ(hits[1]["gettingHit"], 0);
        EXPECT_EQ(hits[1]["seq"], "stand");
        EXPECT_EQ(hits[1]["hitDirection"], 0);
        leave();
    }
}

// Nothing is announced at the press. The wait ends on the frame that sends the message, so the
// frame check that follows pins the sending to frame 3. This step announces "hit4", where attack3
// announces "hit3".
TEST_F(ComboTest, onlineStepFourSendsTheKnockDownOnFrameThree) {
    auto peer = peerInReach();
    player->nextAttack = "attack4";
    tapB();
    EXPECT_TRUE(recorder->ofAction("hitUpdate").empty());
    ASSERT_TRUE(harness->runUntil([&] { return !recorder->ofAction("hitUpdate").empty(); }, 30));
    EXPECT_EQ(player->frame(), 3);
    EXPECT_EQ(recorder->ofAction("hitUpdate")[0]["seq"], "hit4");
    EXPECT_NE(peer->sequence(), "hit3") << "the echo knocks it down, not this screen";
    EXPECT_EQ(plays(soundHit4), 1) << "the blow is heard at once";
    EXPECT_TRUE(harness->findAll("images/crash.png").empty()) << "its picture comes with the echo";
    untilStands();
    EXPECT_FALSE(player->nextAttack);
}

// Uses are counted in bullets: a hit takes 3 to 2, the last one takes 1 to 0 and removes the
// weapon, and a miss leaves 3 at 3. The blow costs the bot 4 health, 100 to 96.
TEST_F(ComboTest, theStickLandsOnFrameFiveAndSpendsAUseOnlyOnAHit) {
    struct Case {
        const char* name;
        int uses;
        bool inReach;
        int usesAfter;
        bool armedAfter;
    };
    const Case cases[] = {{"hit with uses left", 3, true, 2, true},
                          {"the last use", 1, true, 0, false},
                          {"a miss", 3, false, 3, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto b = botInReach();
        if (!c.inReach) place(b, 900, 150);
        player->weapon = "stick";
        player->bullets = c.uses;
        player->playSequence("stickstand");
        frames(1);
        tapB();
        ASSERT_EQ(player->sequence(), "stickhit");
        EXPECT_EQ(buttonB.disabled, 0) << "a stick swing leaves B enabled";
        ASSERT_TRUE(harness->runUntil([&] { return player->frame() >= 4; }, 60));
        EXPECT_EQ(b->health, 100) << "nothing before frame 5";
        // Waits for frame 4 to end, not for frame 5 to show: on the last use the blow puts the
        // fighter in "stand" at once, so a wait for frame 5 of the swing could miss it.
        ASSERT_TRUE(harness->runUntil([&] { return player->frame() != 4; }, 60));
        EXPECT_EQ(b->sequence(), c.inReach ? "hit3" : "stand");
        EXPECT_EQ(b->health, c.inReach ? 96 : 100);
        EXPECT_EQ(plays(soundStickHit), c.inReach ? 1 : 0);
        EXPECT_EQ(harness->findAll("images/crash.png").size(), c.inReach ? 1u : 0u);
        EXPECT_EQ(player->bullets, c.usesAfter);
        EXPECT_EQ(player->weapon.has_value(), c.armedAfter);
        if (!c.armedAfter) {
            EXPECT_EQ(player->sequence(), "stand") << "the used-up stick is dropped at once";
        }
        ASSERT_TRUE(untilSequence(*player, c.armedAfter ? "stickstand" : "stand", 60));
        EXPECT_FALSE(player->attack);
        leave();
    }
}

// Online the stick's blow is announced on frame 5 and shown at once as the knock-back; the health
// falls on every other screen (the echo finds the victim already in "hit3" here).
TEST_F(ComboTest, onlineTheStickBlowIsAnnouncedAndShownAtOnce) {
    // The victim's two sequences differ here as well: "hit4" goes to the peers while this screen
    // plays "hit3".
    auto peer = peerInReach();
    player->weapon = "stick";
    player->bullets = 2;
    player->playSequence("stickstand");
    frames(1);
    recorder->sent.clear();
    tapB();
    ASSERT_EQ(player->sequence(), "stickhit");
    ASSERT_TRUE(harness->runUntil([&] { return !recorder->ofAction("hitUpdate").empty(); }, 60));
    EXPECT_EQ(player->frame(), 5);
    const auto hits = recorder->ofAction("hitUpdate");
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0]["gettingHit"], 1);
    EXPECT_EQ(hits[0]["hitDirection"], -1) << "the attacker's facing";
    EXPECT_EQ(hits[0]["seq"], "hit4");
    EXPECT_EQ(hits[0]["frame"], 1);
    EXPECT_EQ(hits[0]["id"], "peer");
    EXPECT_EQ(peer->sequence(), "hit3");
    EXPECT_EQ(peer->health, 100);
    EXPECT_EQ(plays(soundStickHit), 1);
    EXPECT_TRUE(harness->findAll("images/crash.png").empty()) << "its picture comes with the echo";
    EXPECT_EQ(player->bullets, 1);
    ASSERT_TRUE(untilSequence(*player, "stickstand", 60));
    // Steps 1 to 3 of the combo send a second hitUpdate to free the victim; after the stick the
    // count must stay at 1 even once the fighter stands again.
    EXPECT_EQ(recorder->ofAction("hitUpdate").size(), 1u) << "a knock-down has no release";
}

// The kick's listener, "playerKickAnim", outlives a jump that hits nobody and goes only when a
// kick lands. The first jump, with the bot far away, checks the former, and the second, with the
// bot in the foot's path, the latter.
TEST_F(ComboTest, aJumpKickLandsOnFrameThreeAndAMissWaitsForTheNextKick) {
    auto b = botInReach();
    place(b, 900, 150);
    pressA();
    releaseA();
    ASSERT_TRUE(player->inAir);
    tapB();
    ASSERT_EQ(player->sequence(), "fjumpkick");
    ASSERT_TRUE(harness->runUntil([&] { return player->sequence() == "stand"; }, 200));
    EXPECT_TRUE(player->hasSpriteListener("playerKickAnim")) << "a kick that met nobody stays ready";
    EXPECT_EQ(plays(soundStickHit), 0);

    // Next jump: the bot waits where the kicking foot will be (80 ahead, 50 lower).
    place(b, player->x() + kickDistanceX, player->y() + kickDistanceY);
    // The bot must be free as well as in place for the kick to be tested against a fighter that
    // isn't busy.
    b->gettingHit = 0;
    pressA();
    releaseA();
    tapB();
    ASSERT_EQ(player->sequence(), "fjumpkick");
    ASSERT_TRUE(harness->runUntil([&] { return b->sequence() == "hit3"; }, 30));
    EXPECT_EQ(player->frame(), 3);
    // One blow of 4, although the listener left from the first jump was still attached when this
    // kick began: the two kicks don't add up to a double hit.
    EXPECT_EQ(b->health, 96);
    EXPECT_EQ(plays(soundStickHit), 1);
    EXPECT_TRUE(harness->findAll("images/crash.png").empty()) << "no picture marks a kick against bots";
    EXPECT_FALSE(player->hasSpriteListener("playerKickAnim"));
    EXPECT_EQ(player->gettingHit, 1) << "busy until the landing";
    // The kicker is released by landing and not by the hit, so the wait is on inAir.
    ASSERT_TRUE(harness->runUntil([&] { return !player->inAir; }, 200));
    EXPECT_EQ(player->gettingHit, 0);
}

}  // namespace
