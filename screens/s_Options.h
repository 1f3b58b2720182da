#pragma once
// The options: title, game name, version and signed-in player; three link pictures (the social
// page, the invitation, the store page); Logout, Back and Credits; the common key handler.
#include "platform/scene.h"
#include "platform/social.h"
#include "screens/screenKit.h"

class s_Options : public platform::Scene {
public:
    void create(platform::Group& view) override;
    void exit(platform::Group& view) override;

    /// "Version: " and the version with one decimal ("Version: 1.0").
    static std::string versionText(double version);

private:
    void onLogout();
    void onInvite();

    screenKit::KeyHandler keys_;
};

/// The invitation's social-network events: a "session" "login" opens the app-request dialog, a
/// "dialog" response is logged, every other event is ignored.
void onInviteEvent(const platform::SocialEvent& event);

void registerOptionsScene();
