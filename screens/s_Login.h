#pragma once
// The sign-in screen. For now a plain placeholder scene: a title on a dark background.
#include <memory>

#include "platform/scene.h"

class s_Login : public platform::Scene {
public:
    void create(platform::Group& view) override;
};

/// Makes the scene known to the scene manager under "s_Login".
void registerLoginScene();
