#include "platform/ui_alert.h"

#include <algorithm>

#include "platform/input.h"
#include "platform/runtime.h"
#include "platform/scene.h"
#include "platform/ui_button.h"
#include "platform/ui_style.h"

namespace platform {

namespace {
constexpr double panelWidth = 600;
constexpr double margin = 24;
constexpr double buttonHeight = 56;
constexpr double gap = 16;

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        std::size_t lf = text.find('\n', start);
        lines.push_back(text.substr(start, lf == std::string::npos ? std::string::npos : lf - start));
        if (lf == std::string::npos) break;
        start = lf + 1;
    }
    return lines;
}
}  // namespace

struct Alert::State {
    Group group;
    AlertCallback onComplete;
    Listener keepOnTop, backKey, sceneExit;
    bool open = true;

    void close(const AlertEvent& event) {
        if (!open) return;
        open = false;
        keepOnTop.remove();
        backKey.remove();
        sceneExit.remove();
        group.removeSelf();
        // Taken out first: the callback may show another alert or drop the last handle to this one.
        AlertCallback done = std::move(onComplete);
        if (done) done(event);
    }
};

bool Alert::isOpen() const { return state_ && state_->open; }

void Alert::dismiss() const {
    if (state_) state_->close({AlertEvent::Action::cancelled, std::nullopt});
}

Group Alert::group() const { return state_ && state_->open ? state_->group : Group(); }

Alert showAlert(const std::string& title, const std::string& message, const std::vector<std::string>& buttons,
                AlertCallback onComplete) {
    auto state = std::make_shared<Alert::State>();
    state->onComplete = std::move(onComplete);
    Group group = newGroup();
    state->group = group;
    group.setName("alert");

    Shape shade = newRect(group, 0, 0, contentWidth, contentHeight);
    shade.setFillColor(uiStyle::shade);
    shade.setHitTestable(true);
    shade.addTouch([](const TouchEvent&) { return true; });
    shade.addTap([](const TapEvent&) { return true; });

    // Texts first, at a provisional top, to learn the panel's height.
    double left = (contentWidth - panelWidth) / 2;
    double textWidth = panelWidth - 2 * margin;
    std::vector<Text> texts;
    double y = 0;
    TextOptions t;
    t.left = left + margin;
    t.width = textWidth;
    t.align = TextAlign::center;
    t.color = uiStyle::panelText;
    if (!title.empty()) {
        t.text = title;
        t.font = systemFontBold;
        t.fontSize = 26;
        t.top = y;
        Text text = newText(group, t);
        text.setName("alertTitle");
        texts.push_back(text);
        y += text.height() + 12;
    }
    t.font = systemFont;
    t.fontSize = 20;
    for (const std::string& line : splitLines(message)) {
        t.text = line.empty() ? " " : line;  // an empty line keeps its height
        t.top = y;
        Text text = newText(group, t);
        text.setName("alertMessage");
        texts.push_back(text);
        y += text.height() + 2;
    }
    double panelHeight = margin + y + (buttons.empty() ? 0 : gap + buttonHeight) + margin;
    double top = std::max(0.0, (contentHeight - panelHeight) / 2);

    Shape panel = newRoundedRect(group, left, top, panelWidth, panelHeight, 14);
    panel.setFillColor(uiStyle::panelFill);
    panel.setStrokeColor(uiStyle::fieldStroke);
    panel.setStrokeWidth(1);
    panel.addTouch([](const TouchEvent&) { return true; });
    for (Text& text : texts) {
        text.setY(text.y() + top + margin);
        text.toFront();
    }

    std::size_t n = buttons.size();
    double buttonWidth = n ? (textWidth - gap * double(n - 1)) / double(n) : 0;
    std::weak_ptr<Alert::State> weak = state;
    for (std::size_t i = 0; i < n; ++i) {
        ButtonOptions b;
        b.id = "alertButton" + std::to_string(i + 1);
        b.label = buttons[i];
        b.left = left + margin + double(i) * (buttonWidth + gap);
        b.top = top + panelHeight - margin - buttonHeight;
        b.width = buttonWidth;
        b.height = buttonHeight;
        b.fontSize = 22;
        b.onAction = [weak, i](const ButtonEvent&) {
            if (auto s = weak.lock()) s->close({AlertEvent::Action::clicked, i});
        };
        newButton(group, b);
    }

    // Objects made after the alert would cover it; it stays the top of the stage while open.
    // This listener also keeps the alert alive while it shows, whatever the caller keeps.
    state->keepOnTop = addEnterFrame([state](const FrameEvent&) { state->group.toFront(); });
    // The back key is the alert's while it shows, before any screen's handler, as on a phone.
    state->backKey = addDialogKeyListener([weak](const KeyEvent& e) {
        auto s = weak.lock();
        if (!s || !s->open || e.keyName != "back") return false;
        if (e.phase == KeyPhase::up) s->close({AlertEvent::Action::cancelled, std::nullopt});
        return true;
    });
    // An alert belongs to the scene shown when it opened, and goes when that scene is left.
    if (auto owner = currentSceneName()) {
        state->sceneExit = addSceneExitListener([weak, owner = *owner](const std::string& left) {
            if (auto s = weak.lock(); s && left == owner) s->close({AlertEvent::Action::cancelled, std::nullopt});
        });
    }
    return Alert(state);
}

}  // namespace platform
