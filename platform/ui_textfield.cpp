#include "platform/ui_textfield.h"

#include "platform/input.h"
#include "platform/runtime.h"
#include "platform/ui_style.h"

namespace platform {

namespace {
constexpr double padding = 8;
constexpr double blinkMs = 500;
const std::string bullet = "\xE2\x80\xA2";  // U+2022
}  // namespace

std::size_t utf8Length(const std::string& text) {
    std::size_t n = 0;
    for (unsigned char c : text) {
        if ((c & 0xC0) != 0x80) ++n;
    }
    return n;
}

std::string utf8DropLast(const std::string& text) {
    std::size_t end = text.size();
    while (end > 0) {
        --end;
        if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80) break;
    }
    return text.substr(0, end);
}

struct detail::TextFieldState {
    TextFieldOptions options;
    Group group;
    Shape box, cursor;
    Text shown;
    std::string text;
    bool focused = false;
    Listener typing, keys, focusWatch, blink;

    // What the display list gets: the text itself, or as many bullets as it has characters.
    std::string drawnText() const {
        if (!options.secure) return text;
        std::string out;
        for (std::size_t i = utf8Length(text); i > 0; --i) out += bullet;
        return out;
    }
    void redraw() {
        // A text longer than the box shows its end, where the typing happens.
        std::string drawn = drawnText();
        shown.setText(drawn);
        double room = options.width - 2 * padding - 3;
        while (!drawn.empty() && shown.width() > room) {
            std::size_t next = 1;
            while (next < drawn.size() && (static_cast<unsigned char>(drawn[next]) & 0xC0) == 0x80) ++next;
            drawn.erase(0, next);
            shown.setText(drawn);
        }
        shown.setReferencePoint(ReferencePoint::centerLeft);
        shown.setPosition(options.left + padding, options.top + options.height / 2);
        double right = options.left + padding + (text.empty() ? 0 : shown.width()) + 1;
        cursor.setPosition(std::min(right, options.left + options.width - padding), options.top + options.height / 2);
        box.setStrokeColor(focused ? uiStyle::fieldFocusStroke : uiStyle::fieldStroke);
        cursor.setVisible(focused);
    }
    void emit(TextFieldPhase phase) {
        if (options.onEvent) options.onEvent({phase, options.id});
    }
    void detachIfGone() {
        if (group.valid()) return;
        typing.remove();
        keys.remove();
        focusWatch.remove();
        blink.remove();
    }
};

std::string TextField::text() const { return live() ? live()->text : std::string(); }

void TextField::setText(const std::string& text) {
    if (auto* s = live()) {
        s->text = text;
        s->redraw();
    }
}

bool TextField::secure() const { return live() && live()->options.secure; }
void TextField::focus() const {
    if (valid()) setKeyboardFocus(*this);
}
void TextField::blur() const {
    if (hasFocus()) setKeyboardFocus({});
}
bool TextField::hasFocus() const { return valid() && keyboardFocus() == *this; }

TextField newTextField(const Group& parent, const TextFieldOptions& options) {
    Group group = newGroup(parent);
    if (!group) return {};
    group.setName(options.id);
    auto state = std::make_shared<detail::TextFieldState>();
    state->options = options;
    state->group = group;
    state->text = options.text;
    state->box = newRoundedRect(group, options.left, options.top, options.width, options.height, 4);
    state->box.setFillColor(uiStyle::fieldFill);
    state->box.setStrokeWidth(2);
    TextOptions t;
    t.font = options.font;
    t.fontSize = options.fontSize;
    t.color = uiStyle::fieldText;
    state->shown = newText(group, t);
    state->cursor = newRect(group, 0, 0, 2, options.fontSize * 1.3);
    state->cursor.setFillColor(uiStyle::fieldText);
    state->redraw();

    Group self = group;
    group.addTap([self](const TapEvent&) {
        setKeyboardFocus(self);
        return true;
    });
    group.addTouch([](const TouchEvent&) { return true; });  // keeps touches from what lies below

    state->focusWatch = addKeyboardFocusListener([state](const DisplayObject& now) {
        detail::TextFieldState* s = state.get();
        s->detachIfGone();
        if (!s->group.valid()) return;
        bool mine = now == s->group;
        if (mine == s->focused) return;
        s->focused = mine;
        s->redraw();
        s->emit(mine ? TextFieldPhase::began : TextFieldPhase::ended);
    });
    state->typing = addTextInputListener([state](const TextInputEvent& e) {
        detail::TextFieldState* s = state.get();
        s->detachIfGone();
        if (!s->group.valid() || !s->focused) return;
        std::string next = s->text + e.text;
        if (s->options.maxLength && utf8Length(next) > s->options.maxLength) return;
        s->text = std::move(next);
        s->redraw();
        s->emit(TextFieldPhase::editing);
    });
    state->keys = addRawKeyListener([state](const RawKeyEvent& e) {
        detail::TextFieldState* s = state.get();
        s->detachIfGone();
        if (!s->group.valid() || !s->focused || e.phase != KeyPhase::down) return false;
        if (e.keyName == "Backspace") {
            if (!s->text.empty()) {
                s->text = utf8DropLast(s->text);
                s->redraw();
                s->emit(TextFieldPhase::editing);
            }
            return true;
        }
        if (e.keyName == "Return" || e.keyName == "Keypad Enter") {
            s->emit(TextFieldPhase::submitted);
            return true;
        }
        return false;
    });
    // The cursor blinks while the field has the focus.
    state->blink = addEnterFrame([state](const FrameEvent& f) {
        detail::TextFieldState* s = state.get();
        s->detachIfGone();
        if (!s->group.valid()) return;
        s->cursor.setVisible(s->focused && static_cast<long long>(f.time / blinkMs) % 2 == 0);
    });
    // The runtime's listeners hold the state until they see the field removed and detach.
    return TextField(group, state);
}

}  // namespace platform
