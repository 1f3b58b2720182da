#pragma once
// The store placeholder: a title, "Comming Soon", a Back button and the common key handler.
#include "platform/scene.h"
#include "screens/screenKit.h"

class s_Store : public platform::Scene {
public:
    void create(platform::Group& view) override;
    void exit(platform::Group& view) override;

private:
    screenKit::KeyHandler keys_;
};

void registerStoreScene();
