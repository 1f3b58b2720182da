#pragma once
// Touches, taps, hardware keys, key bindings, the raw keyboard and the mouse wheel.
//
// Touches: each finger (and the mouse, id 0) has an id and goes through began, moved*, then ended
// or cancelled. A touch that has a focus object goes to that object only, wherever it is. Without
// focus, objects under the point are tried from the top down (a group after its children), each
// object's touch listeners in the order attached; the first that returns true handles it and the
// rest see nothing. An unhandled touch reaches the global touch listeners. Invisible objects (or
// alpha 0) take part only when hit-testable.
//
// Taps: a touch that ends within 16 px and 500 ms of where it began gives a tap at its end point,
// hit-tested the same way, right after the touch's "ended".
//
// Hardware keys "back", "volumeUp", "volumeDown" with phases down and up go to the dialogs' key
// listeners, then to the key listeners; one returning true stops the system's own handling
// (back: exit; volume: master volume by 0.1). In the window Escape (and the Android back key) is
// "back", + and = are "volumeUp", - is "volumeDown". Raw key listeners see every key first; one
// returning true consumes it.
//
// Mouse wheel: each turn goes to every wheel listener with the pointer's content point; nothing is
// hit-tested, so a listener checks the point itself.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/display.h"

namespace platform {

using TouchId = std::int64_t;

enum class TouchPhase { began, moved, ended, cancelled };

struct TouchEvent {
    TouchPhase phase = TouchPhase::began;
    TouchId id = 0;
    /// Content coordinates now and where the touch began.
    double x = 0, y = 0, xStart = 0, yStart = 0;
    /// The object it is delivered to (null for global listeners).
    DisplayObject target;
    double time = 0;
};

struct TapEvent {
    double x = 0, y = 0;
    /// 1, or 2 and more for taps that follow within 300 ms and 30 px.
    int numTaps = 1;
    DisplayObject target;
};

enum class KeyPhase { down, up };

struct KeyEvent {
    /// "back", "volumeUp" or "volumeDown".
    std::string keyName;
    KeyPhase phase = KeyPhase::down;
};

/// Every keyboard key, for text fields and the like.
struct RawKeyEvent {
    /// SDL's key name ("Return", "Backspace", "A", "Left" ...) and key code.
    std::string keyName;
    std::int32_t keyCode = 0;
    KeyPhase phase = KeyPhase::down;
    bool repeat = false;
    /// SDL modifier bits.
    std::uint16_t mod = 0;
};

struct WheelEvent {
    /// Content coordinates of the mouse pointer.
    double x = 0, y = 0;
    /// Rows turned: positive away from the user (up), negative towards the user (down).
    int amount = 0;
};

struct TextInputEvent {
    /// UTF-8 text typed (one or more characters).
    std::string text;
};

/// Gives touch `id` to `object` (its later events go there only); a null object releases it, a
/// removed one changes nothing.
void setFocus(const DisplayObject& object, TouchId id);
/// Releases every touch `object` holds.
void releaseFocus(const DisplayObject& object);
/// The object holding touch `id`, or null.
DisplayObject focusOf(TouchId id);

/// Touches that no object handled. Return value unused.
Listener addGlobalTouchListener(std::function<bool(const TouchEvent&)> fn);
/// Hardware-key listener; return true to stop the system's own handling.
Listener addKeyListener(std::function<bool(const KeyEvent&)> fn);

/// Binds a keyboard key (SDL key name, e.g. "A", "Space", "Left") to a content point on `control`:
/// holding the key holds a touch there (its own touch id), so a keyboard player can press several
/// on-screen controls at once. A press acts only while the control is shown (on the stage, it and
/// every group above it visible and not transparent; a null control is always shown), no dialog
/// holds the keys and no keyboard focus is set; the release of a press that acted always ends its
/// touch. Binding a key again moves it (a touch it holds is cancelled).
void bindKeyToPoint(const std::string& keyName, double x, double y, const DisplayObject& control = {});

/// One key of a pad: the direction it pushes (each of dx, dy -1, 0 or 1; y grows down).
struct PadKey {
    std::string keyName;
    int dx = 0, dy = 0;
};
/// Binds keys to a pad centred at (x, y) on `control`: the keys held steer one touch (its own id)
/// to the point `reach` px from the centre in the sum of their directions (two at right angles:
/// the diagonal; opposite ones meet at the centre). The touch begins with the first key held,
/// moves when the set held changes and ends only when none is held. Presses act as for
/// bindKeyToPoint. Each key is unbound by its name; a key bound again leaves its pad.
void bindKeysToPad(const std::vector<PadKey>& keys, double x, double y, double reach, const DisplayObject& control);

void unbindKey(const std::string& keyName);
void unbindAllKeys();

/// The key listener of a dialog while it shows: tried before every other key listener, the newest
/// dialog first, and while any is installed the key bindings press nothing. Remove it when the
/// dialog closes.
Listener addDialogKeyListener(std::function<bool(const KeyEvent&)> fn);
/// A dialog holds the keys.
bool dialogOpen();

/// Raw keys (before the bindings and hardware keys); return true to consume the key.
Listener addRawKeyListener(std::function<bool(const RawKeyEvent&)> fn);
/// Text typed while a keyboard focus is set.
Listener addTextInputListener(std::function<void(const TextInputEvent&)> fn);
/// Keyboard focus for text entry: an object (a text field) or null. Setting one starts text input
/// (in the window: SDL_StartTextInput) and turns off the key bindings and volume keys; null stops it.
/// A focus object that is removed counts as null; giving the focus to a removed one changes nothing.
void setKeyboardFocus(const DisplayObject& object);
DisplayObject keyboardFocus();
/// Called with the new focus (possibly null) whenever the keyboard focus changes.
Listener addKeyboardFocusListener(std::function<void(const DisplayObject&)> fn);

/// Mouse-wheel turns, at the pointer wherever it is.
Listener addWheelListener(std::function<void(const WheelEvent&)> fn);

/// Multitouch on or off (off: only the first finger down counts). On by default.
void setMultitouch(bool on);

}  // namespace platform
