/*
 * Turns a tap on a tile into the globals botMode, numBots and peMode, then goes on to the map
 * vote, which reads the first two. Tiles react when the touch ends, and the key handler is removed
 * before the scene changes.
 */
#include "screens/s_NumPlayers.h"

#include "shared/globals.h"

// In the first four rows the player takes one place of two equal sides: 4x4 is eight fighters, so
// 7 bots. In the peMode rows the bots are the whole second number.
const botCountTile botCountTiles[7] = {
    {"images/count/1x1.jpg", -150, -180, 1, false}, {"images/count/2x2.jpg", 150, -180, 3, false},
    {"images/count/3x3.jpg", -150, 0, 5, false},    {"images/count/4x4.jpg", 150, 0, 7, false},
    {"images/count/1x2.jpg", -250, 250, 2, true},   {"images/count/1x3.jpg", 0, 250, 3, true},
    {"images/count/1x4.jpg", 250, 250, 4, true},
};

screenKit::KeyHandler numPlayersKeys;

namespace {

void back() { screenKit::backToMenu(numPlayersKeys); }

}  // namespace

void s_NumPlayers::create(platform::Group& view) {
    screenKit::background(view, screenKit::plainBackground);
    screenKit::picture(view, "images/count/1vs1.png", centerX, 100);
    screenKit::picture(view, "images/count/1vsX.png", centerX, centerY + 125);
    // Tiles only ever set this flag, so an earlier choice would otherwise carry over.
    peMode = false;

    for (const auto& tile : botCountTiles) {
        auto image = screenKit::picture(view, tile.picture, centerX + tile.dx, centerY + tile.dy);
        image.addTouch([tile](const platform::TouchEvent& e) {
            if (e.phase != platform::TouchPhase::ended) return true;
            screenKit::playClick();
            numPlayersKeys.remove();
            botMode = true;
            numBots = tile.numBots;
            if (tile.peMode) peMode = true;
            screenKit::changeScene("s_MapSelect");
            return true;
        });
    }

    screenKit::backButton(view, back);
    numPlayersKeys.install(back);

    // The flag is set with the first request, so later visits don't ask for the banner again while
    // it stands.
    if (!adsDisplay) {
        adsDisplay = true;
        showAd("banner");
    }
}

void registerNumPlayersScene() {
    platform::registerScene("s_NumPlayers", [] { return std::make_unique<s_NumPlayers>(); });
}
