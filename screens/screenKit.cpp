/*
 * Wraps the platform layer for the menu screens, so that sizes, fade and sounds are set in one
 * place. A screen installs a KeyHandler with its Back action; key events then pass through
 * handleKey, which runs that action or steps the master volume. backToMenu joins the pieces: it
 * takes the handler out, plays the sound and changes the scene.
 */
#include "screens/screenKit.h"

#include <cmath>
#include <cstdio>

#include "platform/audio.h"
#include "platform/runtime.h"
#include "platform/scene.h"
#include "shared/globals.h"

namespace screenKit {

std::function<void(const std::string&)> logSink;

void log(const std::string& line) {
    if (logSink)
        logSink(line);
    else
        platform::logLine(line);
}

bool changeScene(const std::string& name) { return platform::gotoScene(name, fadeMs); }

platform::DisplayObject picture(const platform::Group& view, const std::string& file, double x, double y) {
    auto image = platform::newImage(view, file);
    image.setPosition(x, y);
    image.setName(file);
    return image;
}

platform::DisplayObject background(const platform::Group& view, const std::string& file) {
    auto picture = platform::newImage(view, file);
    picture.setPosition(centerX, centerY);
    // Goes behind whatever the group already holds, so this call need not come first.
    picture.toBack();
    picture.setName("background");
    return picture;
}

platform::Text boldText(const platform::Group& view, const std::string& text, double left, double top,
                        double size) {
    platform::TextOptions o;
    o.text = text;
    o.left = left;
    o.top = top;
    o.width = 600;
    o.height = 400;
    o.font = platform::systemFontBold;
    o.fontSize = size;
    return platform::newText(view, o);
}

void playClick() { platform::play(soundClick); }
void playBack() { platform::play(soundBack); }

platform::Button smallButton(const platform::Group& view, const std::string& id, const std::string& label,
                             double left, double top, platform::ButtonActsOn actsOn,
                             std::function<void()> onAction) {
    platform::ButtonOptions o;
    o.id = id;
    o.label = label;
    o.left = left;
    o.top = top;
    o.width = 100;
    o.height = 50;
    o.fontSize = 20;
    o.actsOn = actsOn;
    // The wrapper drops the event and accepts an empty action: such a button simply does nothing.
    o.onAction = [onAction = std::move(onAction)](const platform::ButtonEvent&) {
        if (onAction) onAction();
    };
    return platform::newButton(view, o);
}

platform::Button backButton(const platform::Group& view, std::function<void()> onPress, const std::string& label,
                            const std::string& id) {
    return smallButton(view, id, label, screenW - 120, screenH - 70, platform::ButtonActsOn::press,
                       std::move(onPress));
}

double volumeAfterKey(double volume, bool up) {
    double v = volume;
    if (up && volume < 1)
        v = volume + 0.1;
    else if (!up && volume > 0)
        v = volume - 0.1;
    // Rounding removes binary drift: 0.7 + 0.1 gives 0.7999999999999999, which becomes 0.8. The
    // clamp then catches a start between tenths: 0.97 steps to 1.07, rounds to 1.1 and returns 1.
    v = std::round(v * 10) / 10;
    return v < 0 ? 0 : v > 1 ? 1 : v;
}

namespace {
std::string number(double v) {
    char text[32];
    // %g drops trailing zeros, so the log shows 0.5 as "0.5" and 1.0 as "1".
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}
}  // namespace

bool handleKey(const platform::KeyEvent& event, const std::function<void()>& onBack) {
    // Every phase other than down is logged and treated as "up".
    const bool down = event.phase == platform::KeyPhase::down;
    log(std::string("key: ") + (down ? "down" : "up") + " " + event.keyName);
    if (event.keyName == "back" && !down) {
        if (onBack) onBack();
    } else if ((event.keyName == "volumeUp" || event.keyName == "volumeDown") && down) {
        const double v = platform::volume();
        // Logs the volume before the step, not the one set below.
        log("volume: " + number(v));
        platform::setVolume(volumeAfterKey(v, event.keyName == "volumeUp"));
    }
    return true;
}

void KeyHandler::install(std::function<void()> onBack) {
    // The earlier listener goes first, so that one key press never runs two Back actions.
    listener_.remove();
    listener_ = platform::addKeyListener(
        [onBack = std::move(onBack)](const platform::KeyEvent& e) { return handleKey(e, onBack); });
}

void KeyHandler::remove() { listener_.remove(); }

bool KeyHandler::installed() const { return listener_.active(); }

void backToMenu(KeyHandler& keys) {
    // Removed before the scene change, so that another back key during the fade cannot start a
    // second one.
    keys.remove();
    playBack();
    changeScene("s_MainMenu");
}

void startBGM() {
    if (platform::streamPlaying()) return;
    backgroundMusicChannel = platform::play(backgroundMusic, -1);
}

void stopBGM() { platform::stopAll(); }

}  // namespace screenKit
