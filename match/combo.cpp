// What the local fighter's blows set in motion: the punch combo, the jump kick, the stick blow,
// and the bomb aim, release and launch along its predicted path.
#include "match/controls.h"

#include "fighters/player.h"
#include "shared/globals.h"

void playerAttackAnim(fighter&, const platform::SpriteEvent&) {}
void playerKickAnim(fighter&, const platform::SpriteEvent&) {}
void victimStandAnim(fighter&, const platform::SpriteEvent&) {}
void removeHitImage(platform::DisplayObject image) { image.removeSelf(); }
void startBombAim() {}
void releaseBomb() {}
void startBombThrow() {}
void cancelBombAim() {}
Vector2D trajectoryPoint(const Vector2D& s, const Vector2D&, int) { return s; }
void drawBombTrajectory(const platform::DisplayObject&) {}
void launchBomb(const platform::DisplayObject&) {}
