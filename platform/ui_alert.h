#pragma once
// A native-style alert drawn with the display list: a title, a message (its line breaks kept, long
// lines wrapped) and a row of buttons on a panel over a shade that takes every touch, so the scene
// below cannot be touched while it shows. It never blocks: showAlert() returns at once and the
// completion callback runs when the alert is answered or dismissed, after it is gone. While it shows it takes
// the back key before every screen (the back key dismisses it) and the key bindings press nothing;
// leaving the scene that was shown when it opened dismisses it too.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/display.h"

namespace platform {

struct AlertEvent {
    enum class Action { clicked, cancelled };
    Action action = Action::cancelled;
    /// With clicked: which button, 0 for the first one given. Empty when dismissed without a button.
    std::optional<std::size_t> buttonIndex;
};

using AlertCallback = std::function<void(const AlertEvent&)>;

/// A shown alert. Copies refer to the same alert.
class Alert {
public:
    Alert() = default;
    /// True until a button is pressed or it is dismissed.
    bool isOpen() const;
    /// Dismisses it as the back key does (the callback gets cancelled); nothing when already closed.
    void dismiss() const;
    /// Its top group (named "alert"), for tests.
    Group group() const;

    struct State;
    explicit Alert(std::shared_ptr<State> state) : state_(std::move(state)) {}

private:
    std::shared_ptr<State> state_;
};

/// Shows an alert on top of everything. `buttons` may be empty (then only the back key or
/// dismiss() closes it). Buttons are named "alertButton1", "alertButton2" ... in order.
Alert showAlert(const std::string& title, const std::string& message, const std::vector<std::string>& buttons,
                AlertCallback onComplete);

}  // namespace platform
