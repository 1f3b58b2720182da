#include "screens/s_Inst.h"

#include <memory>

void s_Inst::create(platform::Group& view) {
    screenKit::background(view, screenKit::instructionsBackground);
    screenKit::backButton(view, [this] { screenKit::backToMenu(keys_); });
    keys_.install([this] { screenKit::backToMenu(keys_); });
}

// Every way out removes the handler first; this only makes sure of it.
void s_Inst::exit(platform::Group&) { keys_.remove(); }

void registerInstScene() {
    platform::registerScene("s_Inst", [] { return std::make_unique<s_Inst>(); });
}
