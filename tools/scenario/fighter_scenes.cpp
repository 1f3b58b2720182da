// Scenes of fighters on their own: walking by the pad's angle, a knock-down and getting up.
#include "platform/timer.h"
#include "scenario.h"
#include "shared/globals.h"

namespace {

ScenarioScene walking("fighters-walking", [](Strip& s) {
    botMode = true;
    player = playerMgr.create(200, 420);
    auto peer = playerMgr.create(820, 520, 1, std::string("peer"), std::string("Peru"));
    player->gettingHit = 0;
    player->playSequence("walk");
    peer->playSequence("walk");
    playerMgr.move(*player, 20.0);   // up and to the right
    playerMgr.move(*peer, 170.0);    // to the left
    for (int i = 0; i < 4; ++i) {
        s.frames(20);
        s.shot();
    }
    playerMgr.move(*player, std::nullopt);
    playerMgr.move(*peer, std::nullopt);
    player->playSequence("stand");
    peer->playSequence("stand");
    s.frames(10);
    s.shot();
});

ScenarioScene knockDown("fighters-knockdown", [](Strip& s) {
    botMode = true;
    player = playerMgr.create(380, 460);
    player->sprite.setXScale(-1);
    auto peer = playerMgr.create(520, 460, 1, std::string("peer"), std::string("Peru"));
    player->playSequence("attack4");
    s.frames(8);
    s.shot();
    playerMgr.gotHit(*peer, 1, player->xScale(), "hit4", 1);
    playerMgr.hitImage(*peer, "images/crash.png");
    for (int i = 0; i < 5; ++i) {
        s.frames(14);
        s.shot();
    }
    // Lying, then up again at the end of "hit4".
    s.frames(40);
    s.shot();
    s.harness().runUntil([&] { return peer->sequence() == "stand"; }, 200);
    s.shot();
});

}  // namespace
