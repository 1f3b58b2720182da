/*
 * Shows a placeholder page where the Back button and the back key run the same action, which
 * leaves for the menu.
 */
#include "screens/s_Store.h"

#include <memory>

#include "shared/globals.h"

void s_Store::create(platform::Group& view) {
    screenKit::background(view, screenKit::plainBackground);
    screenKit::boldText(view, "Store", centerX - 60, 40, 40);
    screenKit::boldText(view, "Comming Soon", centerX - 140, centerY, 40);
    screenKit::backButton(view, [this] { screenKit::backToMenu(keys_); });
    keys_.install([this] { screenKit::backToMenu(keys_); });
}

// Covers ways out that do not pass through backToMenu, which removes the handler itself.
void s_Store::exit(platform::Group&) { keys_.remove(); }

void registerStoreScene() {
    platform::registerScene("s_Store", [] { return std::make_unique<s_Store>(); });
}
