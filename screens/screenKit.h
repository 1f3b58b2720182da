#pragma once
// What every menu screen shares: the 200 ms scene fade, the centred background picture, the Back
// button, the hardware-key handler (back, volume steps, log lines), the click and back sounds, the
// menu music and the screens' log.
//
//   void s_Store::create(platform::Group& view) {
//       screenKit::background(view, "images/kv_menu2.jpg");
//       keys.install([] { screenKit::backToMenu(keys); });   // keys: a screenKit::KeyHandler
//       screenKit::backButton(view, [] { screenKit::backToMenu(keys); });
//   }
#include <functional>
#include <string>

#include "platform/display.h"
#include "platform/input.h"
#include "platform/ui_button.h"

namespace screenKit {

/// Every scene change after the first fades over this many ms.
inline constexpr double fadeMs = 200;

/// Backgrounds of the screens.
inline const std::string titleBackground = "images/kv_menu3.jpg";  // sign-in, main menu
inline const std::string plainBackground = "images/kv_menu2.jpg";  // options, credits, store, count, lobby, vote
inline const std::string instructionsBackground = "images/kv_menu4.jpg";

/// The screens' log: one plain line each. Tests may point `logSink` elsewhere; by default the
/// lines go to the console.
void log(const std::string& line);
extern std::function<void(const std::string&)> logSink;

/// Changes to a scene with the 200 ms fade. False (and a log line) for an unknown scene.
bool changeScene(const std::string& name);

/// A picture centred on (x, y), named after its file.
platform::DisplayObject picture(const platform::Group& view, const std::string& file, double x, double y);
/// The picture at full size, centred on the content area, at the back of `view`.
platform::DisplayObject background(const platform::Group& view, const std::string& file);

/// A text in the bold system font, left-aligned in a box 600 wide and 400 high at (left, top).
platform::Text boldText(const platform::Group& view, const std::string& text, double left, double top,
                        double size);

/// soundClick (forward, submit) and soundBack (Back buttons, the back key).
void playClick();
void playBack();

/// A labelled button of 100 x 50 at (screenW - 120, screenH - 70) that acts the moment it is
/// pressed. `id` names its group.
platform::Button backButton(const platform::Group& view, std::function<void()> onPress,
                            const std::string& label = "Back", const std::string& id = "backButton");

/// A labelled button of 100 x 50 (the options screen's three).
platform::Button smallButton(const platform::Group& view, const std::string& id, const std::string& label,
                             double left, double top, platform::ButtonActsOn actsOn,
                             std::function<void()> onAction);

/// The master volume after one volume key: up adds 0.1 while below 1, down takes 0.1 while above 0,
/// kept within 0 and 1 (rounded to tenths so that repeated steps do not drift).
double volumeAfterKey(double volume, bool up);

/// The common hardware-key rule: logs "key: <phase> <name>"; "back" released runs `onBack`;
/// "volumeUp" / "volumeDown" pressed log "volume: <v>" and step the master volume. Every key is
/// reported handled, so the system's own action never runs.
bool handleKey(const platform::KeyEvent& event, const std::function<void()>& onBack);

/// One screen's key handler: installed when the screen is built, removed on every way out.
class KeyHandler {
public:
    /// Installs the common rule with this Back action (replacing an installed one).
    void install(std::function<void()> onBack);
    void remove();
    bool installed() const;

private:
    platform::Listener listener_;
};

/// The common Back: removes the key handler, plays soundBack, changes to "s_MainMenu".
void backToMenu(KeyHandler& keys);

/// The menu music (the main menu places these for every module). startBGM plays backgroundMusic
/// looping without end and keeps its channel in backgroundMusicChannel; when it is still playing
/// it goes on, so it never plays twice. stopBGM stops all audio, effects included.
void startBGM();
void stopBGM();

}  // namespace screenKit

using screenKit::startBGM;
using screenKit::stopBGM;
