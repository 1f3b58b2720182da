/*
 * Builds a platform and a bot match without bots around each test, keeping the match state in
 * shared globals. Helpers add fighters to it, and bell() starts play. Tear-down removes fighters
 * and layers first and destroys the harness last.
 */
#include "fixture.h"

#include <cstdlib>

#include "platform/device.h"

void BotArena::SetUp() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    harness = std::make_unique<platform::Harness>();
    globalsSetup();
    platform::seed(7);
    myId = "me";
    loggedUser = userRecord{};
    loggedUser->playername = "me";
    loggedUser->country = "Norway";
    botMode = true;
    numBots = 0;
    bots.clear();
    newLayers();
    installBots();
    // Drops whatever set-up logged, so plays() counts only sounds played after it.
    platform::clearAudioLog();
}

void BotArena::newLayers() {
    weaponsGroup = platform::newGroup();
    playersGroup = platform::newGroup();
    objectsGroup = platform::newGroup();
}

void BotArena::TearDown() {
    leave();
    made.clear();
    resetGlobals();
    botEnterFrame = {};
    onBotLocalCollision = {};
    harness.reset();
}

std::shared_ptr<fighter> BotArena::local(double x, double y) {
    player = playerMgr.create(x, y);
    player->sprite.setXScale(1);
    made.push_back(player);
    return player;
}

std::shared_ptr<fighter> BotArena::addBot(double x, double y) {
    // The profile goes in first, so the new size is the index from 1: the first call adds "bot1"
    // and passes 1 to createBot.
    bots.push_back({"bot" + std::to_string(bots.size() + 1), std::string("Chile")});
    auto b = playerMgr.createBot(x, y, static_cast<int>(bots.size()));
    b->sprite.setXScale(1);
    numBots = static_cast<int>(bots.size());
    made.push_back(b);
    return b;
}

void BotArena::bell() {
    gameStarted = 1;
    for (auto& [id, f] : players)
        if (f) f->gettingHit = 0;
}

void BotArena::leave() {
    leaveBots();
    // Walks a snapshot, so removing fighters cannot disturb the loop over players.
    for (auto& [id, f] : players.snapshot())
        if (f) playerMgr.removeFighter(*f);
    players.clear();
    weapons.clear();
    secondPosition = nullptr;
    thirdPosition = nullptr;
    gameStarted = 0;
    weaponsGroup.removeSelf();
    playersGroup.removeSelf();
    objectsGroup.removeSelf();
}

int BotArena::plays(const platform::Sound& s) const {
    int n = 0;
    // Matches by file, so two sounds sharing one are counted together; an empty sound gives 0.
    for (const auto& r : platform::audioLog())
        if (r.kind == platform::AudioRecord::Kind::played && s && r.file == s.file()) ++n;
    return n;
}

void BotArena::place(fighter& f, double x, double y) { f.sprite.setPosition(x, y); }
