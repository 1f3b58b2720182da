// Scenes of items and power-ups: a weapon dropped and lying again, a bomb going off, tornadoes and
// a lightning strike.
#include "platform/physics.h"
#include "scenario.h"
#include "shared/globals.h"

namespace {

ScenarioScene itemDrop("items-drop", [](Strip& s) {
    botMode = true;
    player = playerMgr.create(360, 420);
    player->sprite.setXScale(-1);
    player->gettingHit = 0;
    playerMgr.createWeapon(760, 300, std::string("aid"), 4);
    playerMgr.createWeapon(200, 600, std::string("tornado"), 6);
    player->weapon = "gun";
    player->bullets = 7;
    player->playSequence("gunstand");
    s.frames(10);
    s.shot();
    playerMgr.dropWeapon();
    for (int i = 0; i < 3; ++i) {
        s.frames(25);
        s.shot();
    }
    s.frames(10);
    s.shot();  // the gun lies again, 130 px ahead and 100 px lower
});

ScenarioScene bombBlast("items-bomb", [](Strip& s) {
    botMode = false;
    player = playerMgr.create(700, 460);
    auto thrower = playerMgr.create(220, 460, 1, std::string("peer"), std::string("Peru"));
    thrower->playSequence("bombthrow");
    // Thrown at (290, 390) up and to the right; its line lies on its path 70 frames later.
    const double vx = 240, vy = -320, n = 70, t = 1.0 / 60;
    const double landX = 290 + n * t * vx, landY = 390 + n * t * vy + t * t * 294 * n * (n + 1) / 2;
    auto b = playerMgr.createBomb(290, 390, vx, vy, landX, landY, 0, std::nullopt, thrower->id);
    // What the match scene does when a bomb meets its line: the bomb goes, its own blast is shown.
    auto blast = platform::addCollisionListener([b](const platform::CollisionEvent& e) {
        if (e.phase != platform::CollisionPhase::began || b->exploded) return;
        if (!(e.object1 == b->surface || e.object2 == b->surface)) return;
        const double x = b->image.x(), y = b->image.y();
        b->exploded = true;
        b->image.removeSelf();
        b->surface.removeSelf();
        b->explosion.setPosition(x, y - 30);
        b->explosion.setAlpha(1);
        b->explosion.setSequence("explode");
        b->explosion.play();
    });
    for (int i = 0; i < 4; ++i) {
        s.frames(18);
        s.shot();
    }
    for (int i = 0; i < 3; ++i) {
        s.frames(12);
        s.shot();
    }
    blast.remove();
});

ScenarioScene tornadoes("powerups-tornadoes", [](Strip& s) {
    botMode = false;
    player = playerMgr.create(300, 500);
    auto caster = playerMgr.create(700, 400, 1, std::string("peer"), std::string("Peru"));
    playerMgr.powerup(*caster, "tornado");
    s.frames(5);
    s.shot();
    if (auto t = tornados.get(2)) playerMgr.updateTornado(t.get(), 880, 620);
    for (int i = 0; i < 4; ++i) {
        s.frames(20);
        s.shot();
    }
});

ScenarioScene lightning("powerups-lightning", [](Strip& s) {
    botMode = false;
    player = playerMgr.create(330, 480);
    auto caster = playerMgr.create(520, 420, 1, std::string("peer"), std::string("Peru"));
    auto other = playerMgr.create(780, 520, 1, std::string("other"), std::string("Chile"));
    for (auto& f : {player, caster, other}) f->gettingHit = 0;
    playerMgr.powerup(*caster, "light");
    s.frames(58);
    s.shot();
    for (int i = 0; i < 4; ++i) {
        s.frames(i == 0 ? 3 : 6);
        s.shot();
    }
});

}  // namespace
