#include "shared/startup.h"

#include "platform/scene.h"
#include "platform/timer.h"
#include "screens/s_Login.h"
#include "shared/globals.h"

platform::DisplayObject startGame() {
    registerLoginScene();
    globalsSetup();
    auto logo = platform::newImage(platform::stage(), "images/orvex.jpg");
    logo.setName("startupPicture");
    logo.setPosition(centerX, centerY);
    platform::performWithDelay(startupPictureMs, [logo](const platform::TimerEvent&) mutable {
        logo.removeSelf();
        platform::gotoScene("s_Login", 0);
    });
    return logo;
}
