#pragma once
// A labelled button drawn with the display list: a rounded box with a centred label, a default and
// a pressed look. It acts either the moment a touch begins on it or when a touch that began on it
// ends on it, as its maker chooses.
#include <functional>
#include <memory>
#include <string>

#include "platform/display.h"
#include "platform/input.h"
#include "platform/ui_control.h"

namespace platform {

enum class ButtonActsOn { press, release };

/// What the button's action gets.
struct ButtonEvent {
    std::string id;                         ///< ButtonOptions::id.
    TouchPhase phase = TouchPhase::ended;   ///< began when it acts on press, ended on release.
};

struct ButtonOptions {
    std::string id;     ///< Also the name of the button's group, so tests and the harness find it.
    std::string label;
    double left = 0, top = 0, width = 200, height = 60;
    double fontSize = 24;
    std::string font = systemFontBold;
    ButtonActsOn actsOn = ButtonActsOn::release;
    std::function<void(const ButtonEvent&)> onAction;
};

namespace detail {
struct ButtonState;
}

class Button : public Control<detail::ButtonState> {
public:
    using Control::Control;
    /// The button's label text.
    std::string label() const;
    void setLabel(const std::string& text);
    /// Whether it shows its pressed look (a touch that began on it is held on it).
    bool pressed() const;
};

/// Makes a button in `parent` (the top level when null); its box has its top-left at (left, top).
Button newButton(const Group& parent, const ButtonOptions& options);

}  // namespace platform
