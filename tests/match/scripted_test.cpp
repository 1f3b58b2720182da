// Whole matches driven only by touches and keys, on the real platform, against a real web service.
#include <cmath>

#include "fixture.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "platform/scene.h"

namespace {

constexpr double padX = 150, padY = H - 150;
constexpr double aX = W - 150, aY = H - 150;
constexpr double bX = W - 400, bY = H - 150;

std::shared_ptr<fighter> theBot() {
    for (auto& [id, f] : players)
        if (f && f->isBot) return f;
    return nullptr;
}

// The player at (300, 400) and the match's one bot, weakened, at (700, 400), so that one shot ends
// the match: a passive bot never gets up from a knock-down (its own update lands it).
std::shared_ptr<fighter> weakBotAcrossTheArena() {
    auto b = theBot();
    if (!b) return nullptr;
    player->sprite.setPosition(300, 400);
    b->sprite.setPosition(700, 400);
    b->health = 4;
    return b;
}

}  // namespace

TEST_F(GameTest, ScriptedWinThroughTouchesFromBellToPodium) {
    startBotMatch(1);
    auto b = weakBotAcrossTheArena();
    ASSERT_TRUE(b);
    runTo(3000);
    EXPECT_EQ(plays(soundBell), 1);
    ASSERT_EQ(gameStarted, 1);

    // Walk right with the pad, then let go.
    const double x0 = player->x();
    harness->touchBegan(1, padX + 50, padY);
    frames(30);
    EXPECT_EQ(player->sequence(), "walk");
    EXPECT_GT(player->x(), x0 + 50);
    EXPECT_LT(player->xScale(), 0) << "faces right";
    harness->touchEnded(1, padX + 50, padY);
    frames(2);
    EXPECT_EQ(player->sequence(), "stand");
    png("match_walk");

    // Jump with A and land.
    harness->touchBegan(2, aX, aY);
    frames(2);
    harness->touchEnded(2, aX, aY);
    EXPECT_TRUE(player->inAir);
    ASSERT_TRUE(harness->runUntil([] { return !player->inAir && player->gettingHit == 0; }, 300));

    // A gun lies underfoot: B picks it up.
    auto gun = playerMgr.createWeapon(player->x(), player->y(), std::nullopt, 1);
    ASSERT_TRUE(gun);
    frames(2);
    ASSERT_EQ(player->weaponFound, gun);
    harness->touchBegan(3, bX, bY);
    frames(1);
    harness->touchEnded(3, bX, bY);
    ASSERT_TRUE(harness->runUntil([] { return player->weapon == std::optional<std::string>("gun"); }, 120));
    ASSERT_TRUE(harness->runUntil([] { return player->gettingHit == 0 && player->sequence() == "gunstand"; }, 200));

    // Shoot until the bot is down for good: every bullet meets it through the physics.
    bool knockedDown = false;
    for (int shot = 0; shot < 12 && b->health >= 1; ++shot) {
        harness->runUntil([] { return buttonB.disabled == 0 && player->gettingHit == 0; }, 120);
        harness->touchBegan(3, bX, bY);
        frames(1);
        harness->touchEnded(3, bX, bY);
        const int before = b->health;
        harness->runUntil([&] { return b->health < before; }, 90);
        knockedDown = knockedDown || b->sequence() == "hit3";
        if (shot == 0) png("match_shot");
        if (!player->weapon) break;
    }
    EXPECT_TRUE(knockedDown) << "a bullet knocks the bot down";
    ASSERT_LT(b->health, 1) << "bot health " << b->health;
    // The bot's death as its own update ends it (the bots' minds stand passive here).
    players.erase(b->id);
    secondPosition = b;

    ASSERT_TRUE(harness->runUntil([] { return matchOver; }, 90)) << "the next check decides";
    const double decided = sinceBuilt();
    EXPECT_EQ(plays(soundSuccess), 1);
    runTo(decided + 3000);
    EXPECT_TRUE(harness->find("resultsPodium").valid());
    runTo(decided + 10500);
    EXPECT_NEAR(harness->find("resultsFirst").alpha(), 1, 1e-9);
    png("match_results");
    EXPECT_TRUE(waitAccount([](const nlohmann::json& a) { return a.value("wins", 0) == 1 && a.value("points", 0) == 2; }))
        << account().dump();
    tap(buttonClose.x(), buttonClose.y());
    frames(20);
    EXPECT_EQ(platform::currentSceneName(), std::optional<std::string>("s_MainMenu"));
    EXPECT_EQ(account().value("losts", -1), 0);
}

TEST_F(GameTest, KeyboardPlaysThePadAndTheButtonsAndIsUnboundOnLeaving) {
    startBotMatch(1);
    player->sprite.setPosition(500, 400);
    runTo(3000);
    const double x0 = player->x();
    harness->rawKey("Left", platform::KeyPhase::down);
    frames(20);
    EXPECT_LT(player->x(), x0 - 20);
    EXPECT_GT(player->xScale(), 0) << "faces left";
    harness->rawKey("Left", platform::KeyPhase::up);
    frames(2);
    const double y0 = player->y();
    harness->rawKey("W", platform::KeyPhase::down);
    frames(20);
    EXPECT_LT(player->y(), y0 - 20) << "W walks up";
    harness->rawKey("W", platform::KeyPhase::up);
    frames(2);
    harness->rawKey("J", platform::KeyPhase::down);
    frames(2);
    harness->rawKey("J", platform::KeyPhase::up);
    EXPECT_TRUE(player->inAir) << "J is button A";
    ASSERT_TRUE(harness->runUntil([] { return !player->inAir && player->gettingHit == 0; }, 300));
    auto gun = playerMgr.createWeapon(player->x(), player->y(), std::nullopt, 1);
    frames(2);
    harness->rawKey("K", platform::KeyPhase::down);
    frames(1);
    harness->rawKey("K", platform::KeyPhase::up);
    EXPECT_TRUE(harness->runUntil([] { return player->weapon == std::optional<std::string>("gun"); }, 120))
        << "K is button B";

    leaveMatch();
    frames(20);
    // On the menu the keys press nothing of the match any more.
    EXPECT_FALSE(player);
    harness->rawKey("J", platform::KeyPhase::down);
    frames(1);
    harness->rawKey("J", platform::KeyPhase::up);
    frames(1);
    EXPECT_FALSE(buttonAHeld);
}

TEST_F(GameTest, EveryPadKeyWalksItsWayAndLIsButtonC) {
    startBotMatch(1);
    runTo(3000);
    const struct {
        const char* key;
        int dx, dy;
    } cases[] = {{"Up", 0, -1},   {"W", 0, -1},    {"Down", 0, 1}, {"S", 0, 1},
                 {"Left", -1, 0}, {"A", -1, 0},    {"Right", 1, 0}, {"D", 1, 0}};
    const auto sign = [](double d) { return d > 10 ? 1 : d < -10 ? -1 : 0; };
    for (const auto& c : cases) {
        player->sprite.setPosition(500, 400);
        frames(1);
        const double x0 = player->x(), y0 = player->y();
        harness->rawKey(c.key, platform::KeyPhase::down);
        frames(15);
        EXPECT_EQ(sign(player->x() - x0), c.dx) << c.key;
        EXPECT_EQ(sign(player->y() - y0), c.dy) << c.key;
        harness->rawKey(c.key, platform::KeyPhase::up);
        frames(2);
    }
    player->powerup = "tornado";
    harness->rawKey("L", platform::KeyPhase::down);
    frames(1);
    harness->rawKey("L", platform::KeyPhase::up);
    frames(1);
    EXPECT_FALSE(player->powerup) << "L releases the power-up as button C does";
    EXPECT_EQ(harness->findAll("tornado").size(), 2u);
}

// The pad's keys hold one touch: it follows the set of direction keys held and ends only when none
// is, so a second direction let go never stops a walk that the first still holds.
TEST_F(GameTest, HeldDirectionKeysSteerOneTouchThatEndsWithTheLastKey) {
    startBotMatch(1);
    runTo(3000);
    player->sprite.setPosition(500, 400);
    frames(1);
    const auto sign = [](double d) { return d > 5 ? 1 : d < -5 ? -1 : 0; };
    const struct {
        const char* key;
        platform::KeyPhase phase;
        int dx, dy;  // the walk over the next frames
    } steps[] = {{"Right", platform::KeyPhase::down, 1, 0},   {"Down", platform::KeyPhase::down, 1, 1},
                 {"Down", platform::KeyPhase::up, 1, 0},      {"W", platform::KeyPhase::down, 1, -1},
                 {"Left", platform::KeyPhase::down, 0, -1},   {"Right", platform::KeyPhase::up, -1, -1},
                 {"W", platform::KeyPhase::up, -1, 0},        {"Left", platform::KeyPhase::up, 0, 0}};
    for (const auto& s : steps) {
        harness->rawKey(s.key, s.phase);
        frames(2);
        player->sprite.setPosition(500, 400);
        frames(1);
        const double x0 = player->x(), y0 = player->y();
        frames(12);
        const std::string what = std::string(s.key) + (s.phase == platform::KeyPhase::down ? " down" : " up");
        EXPECT_EQ(sign(player->x() - x0), s.dx) << what;
        EXPECT_EQ(sign(player->y() - y0), s.dy) << what;
        if (s.dx != 0 && s.dy != 0) {
            EXPECT_NEAR(std::fabs(player->x() - x0), std::fabs(player->y() - y0), 2) << what << ": the diagonal";
        }
        EXPECT_EQ(player->moving, s.dx != 0 || s.dy != 0 ? 1 : 0) << what;
    }
    EXPECT_EQ(player->sequence(), "stand") << "the last key let go ends the pad's touch";
}

// A keyboard match to the podium; then the keys press nothing that lies under their points: the
// pad is hidden under the results, and no key reaches below a dialog.
TEST_F(GameTest, KeyboardMatchToThePodiumAndTheKeysPressOnlyShownControls) {
    startBotMatch(1);
    auto b = weakBotAcrossTheArena();
    ASSERT_TRUE(b);
    runTo(3000);
    const auto press = [this](const char* key, int hold = 1) {
        harness->rawKey(key, platform::KeyPhase::down);
        frames(hold);
        harness->rawKey(key, platform::KeyPhase::up);
        frames(1);
    };
    press("Right", 20);
    auto gun = playerMgr.createWeapon(player->x(), player->y(), std::nullopt, 1);
    ASSERT_TRUE(gun);
    frames(2);
    press("K");
    ASSERT_TRUE(harness->runUntil([] { return player->weapon == std::optional<std::string>("gun") && player->gettingHit == 0; }, 200));
    for (int shot = 0; shot < 12 && b->health >= 1; ++shot) {
        harness->runUntil([] { return buttonB.disabled == 0 && player->gettingHit == 0; }, 120);
        const int before = b->health;
        press("K");
        harness->runUntil([&] { return b->health < before; }, 90);
        if (!player->weapon) break;
    }
    ASSERT_LT(b->health, 1);
    players.erase(b->id);
    secondPosition = b;
    ASSERT_TRUE(harness->runUntil([] { return matchOver; }, 90));
    runTo(sinceBuilt() + 10500);
    ASSERT_NEAR(harness->find("resultsFirst").alpha(), 1, 1e-9);
    png("match_results_keyboard");

    // Under the results the pad is hidden: its keys press nothing (its points lie on the share
    // picture and the podium).
    for (const char* key : {"Left", "A", "Up", "Down", "Right"}) {
        press(key);
        frames(2);
        EXPECT_FALSE(harness->find("alert").valid()) << key << " opened a dialog";
    }
    EXPECT_EQ(platform::currentSceneName(), std::optional<std::string>("game"));
}

TEST_F(GameTest, NoBoundKeyPressesAnythingUnderTheExitAlert) {
    startBotMatch(1);
    runTo(3000);
    player->powerup = "tornado";
    tap(buttonClose.x(), buttonClose.y());
    frames(1);
    ASSERT_TRUE(exitAlert.isOpen());
    // L's point lies on the alert's "No", K's and J's on its panel or shade.
    for (const char* key : {"L", "K", "J", "Left", "Right", "Up", "Down"}) {
        harness->rawKey(key, platform::KeyPhase::down);
        frames(2);
        harness->rawKey(key, platform::KeyPhase::up);
        frames(2);
        EXPECT_TRUE(exitAlert.isOpen()) << key;
    }
    EXPECT_EQ(player->powerup, std::optional<std::string>("tornado"));
    EXPECT_FALSE(player->inAir);
    // Escape answers the alert as the back key does: closed, the match goes on.
    harness->rawKey("Escape", platform::KeyPhase::down);
    harness->rawKey("Escape", platform::KeyPhase::up);
    frames(2);
    EXPECT_FALSE(exitAlert.isOpen());
    EXPECT_EQ(platform::currentSceneName(), std::optional<std::string>("game"));
    EXPECT_FALSE(exitAlertOpen);
    // With the alert gone the keys press again.
    harness->rawKey("L", platform::KeyPhase::down);
    frames(1);
    harness->rawKey("L", platform::KeyPhase::up);
    frames(1);
    EXPECT_FALSE(player->powerup);
}
