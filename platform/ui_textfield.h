#pragma once
// A single-line text field drawn with the display list. It takes typing while it holds the keyboard
// focus (input.h: setKeyboardFocus), wherever it is placed, also off screen; a tap on it takes the
// focus. Backspace removes the last character, Return submits. A secure field draws one bullet per
// character: its text never reaches the display list.
#include <functional>
#include <memory>
#include <string>

#include "platform/display.h"
#include "platform/ui_control.h"

namespace platform {

/// Phases of a field's events: began (it took the focus), editing (its text changed), submitted
/// (Return), ended (it lost the focus).
enum class TextFieldPhase { began, editing, submitted, ended };

struct TextFieldEvent {
    TextFieldPhase phase = TextFieldPhase::began;
    std::string id;
};

struct TextFieldOptions {
    std::string id;  ///< Also the name of the field's group.
    double left = 0, top = 0, width = 300, height = 80;
    std::string font = systemFontBold;
    double fontSize = 14;
    bool secure = false;
    std::string text;
    /// Longest text in characters (code points); 0: no limit of our own.
    std::size_t maxLength = 0;
    std::function<void(const TextFieldEvent&)> onEvent;
};

namespace detail {
struct TextFieldState;
}

class TextField : public Control<detail::TextFieldState> {
public:
    using Control::Control;
    /// The text as typed (also of a secure field).
    std::string text() const;
    void setText(const std::string& text);
    bool secure() const;
    /// Takes or gives up the keyboard focus (the same as setKeyboardFocus(field) / (null)).
    void focus() const;
    void blur() const;
    bool hasFocus() const;
};

/// Makes a field in `parent` (the top level when null), its box's top-left at (left, top).
TextField newTextField(const Group& parent, const TextFieldOptions& options);

/// Number of characters (UTF-8 code points) of `text`.
std::size_t utf8Length(const std::string& text);
/// `text` without its last character (a whole UTF-8 sequence).
std::string utf8DropLast(const std::string& text);

}  // namespace platform
