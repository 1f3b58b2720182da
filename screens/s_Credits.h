#pragma once
// The credits: a title, three pictures, a Back button to the main menu and the common key handler.
#include "platform/scene.h"
#include "screens/screenKit.h"

class s_Credits : public platform::Scene {
public:
    void create(platform::Group& view) override;
    void exit(platform::Group& view) override;

private:
    screenKit::KeyHandler keys_;
};

void registerCreditsScene();
