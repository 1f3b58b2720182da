/*
 * Builds a button from a group, a rounded box and a label, and turns touches on the group into one
 * action. The touch listener and the returned handle share one ButtonState, so setLabel and
 * pressed() work on what the listener sees. A touch takes the focus when it begins and gives it
 * back when it ends or is cancelled; in between, the pressed look follows whether it is over the
 * box.
 */
#include "platform/ui_button.h"

#include "platform/ui_style.h"

namespace platform {

struct detail::ButtonState {
    ButtonOptions options;
    Shape box;
    Text label;
    bool pressed = false;

    void showPressed(bool on) {
        pressed = on;
        box.setFillColor(on ? uiStyle::buttonPressedFill : uiStyle::buttonFill);
    }
    void centreLabel() {
        label.setPosition(options.left + options.width / 2, options.top + options.height / 2);
    }
};

std::string Button::label() const { return live() ? live()->label.text() : std::string(); }

void Button::setLabel(const std::string& text) {
    if (auto* s = live()) {
        s->label.setText(text);
        s->centreLabel();
    }
}

bool Button::pressed() const { return live() && live()->pressed; }

Button newButton(const Group& parent, const ButtonOptions& options) {
    Group group = newGroup(parent);
    // The empty button has no state, so its getters return empty values and setLabel does nothing.
    if (!group) return {};
    group.setName(options.id);
    auto state = std::make_shared<detail::ButtonState>();
    // A copy, so the caller may change and reuse its options for the next button.
    state->options = options;
    state->box = newRoundedRect(group, options.left, options.top, options.width, options.height, uiStyle::cornerRadius);
    state->box.setStrokeColor(uiStyle::buttonStroke);
    state->box.setStrokeWidth(2);
    TextOptions text;
    text.text = options.label;
    text.font = options.font;
    text.fontSize = options.fontSize;
    text.color = uiStyle::buttonLabel;
    state->label = newText(group, text);
    state->centreLabel();
    state->showPressed(false);

    auto inside = [state](double x, double y) {
        const ButtonOptions& o = state->options;
        return x >= o.left && x <= o.left + o.width && y >= o.top && y <= o.top + o.height;
    };
    // The box takes the touches, so the whole button (label included) answers from one place.
    Group self = group;
    group.addTouch([state, inside, self](const TouchEvent& e) {
        switch (e.phase) {
        case TouchPhase::began:
            state->showPressed(true);
            setFocus(self, e.id);
            if (state->options.actsOn == ButtonActsOn::press && state->options.onAction) {
                state->options.onAction({state->options.id, TouchPhase::began});
            }
            break;
        case TouchPhase::moved:
            // Sliding off drops the pressed look but keeps the focus, so sliding back on restores
            // it and a release there still acts.
            if (focusOf(e.id) == self) state->showPressed(inside(e.x, e.y));
            break;
        case TouchPhase::ended:
        case TouchPhase::cancelled: {
            // Read before the focus is cleared below, after which it could no longer match.
            bool held = focusOf(e.id) == self;
            bool act = held && e.phase == TouchPhase::ended && inside(e.x, e.y) &&
                       state->options.actsOn == ButtonActsOn::release;
            state->showPressed(false);
            // Given back before the action runs, so that a focus the action sets itself is not
            // cleared afterwards.
            if (held) setFocus({}, e.id);
            if (act && state->options.onAction) state->options.onAction({state->options.id, TouchPhase::ended});
            break;
        }
        }
        return true;
    });
    return Button(group, state);
}

}  // namespace platform
