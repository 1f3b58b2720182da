#include "screens/s_Credits.h"

#include <memory>

#include "shared/globals.h"

void s_Credits::create(platform::Group& view) {
    screenKit::background(view, screenKit::plainBackground);
    screenKit::boldText(view, "Credits", centerX - 50, 40, 40);
    // The middle one is the card of what the game runs on.
    const struct {
        const char* file;
        double x;
    } pictures[] = {{"images/glider.jpg", 200}, {"images/engine.jpg", screenW / 2}, {"images/spriter.jpg", screenW - 200}};
    for (const auto& p : pictures) screenKit::picture(view, p.file, p.x, screenH / 2);
    screenKit::backButton(view, [this] { screenKit::backToMenu(keys_); });
    keys_.install([this] { screenKit::backToMenu(keys_); });
}

void s_Credits::exit(platform::Group&) { keys_.remove(); }

void registerCreditsScene() {
    platform::registerScene("s_Credits", [] { return std::make_unique<s_Credits>(); });
}
