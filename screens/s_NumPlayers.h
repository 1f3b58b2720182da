#pragma once
// The player-count screen: seven tiles choose how many bots a match against bots has and whether
// they fight everyone or the player alone.
#include <string>

#include "platform/scene.h"
#include "screens/screenKit.h"

/// One tile: its picture, its centre as an offset from the screen's centre, and the match it picks.
struct botCountTile {
    std::string picture;
    double dx, dy;
    int numBots;
    bool peMode;
};
/// The seven tiles, in the order they are made.
extern const botCountTile botCountTiles[7];

class s_NumPlayers : public platform::Scene {
public:
    void create(platform::Group& view) override;
};

/// The screen's own hardware-key handler while it shows.
extern screenKit::KeyHandler numPlayersKeys;

/// Makes the scene known under "s_NumPlayers".
void registerNumPlayersScene();
