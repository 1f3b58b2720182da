#pragma once
// The instructions: one picture, a Back button and the common key handler.
#include "platform/scene.h"
#include "screens/screenKit.h"

class s_Inst : public platform::Scene {
public:
    void create(platform::Group& view) override;
    void exit(platform::Group& view) override;

private:
    screenKit::KeyHandler keys_;
};

void registerInstScene();
