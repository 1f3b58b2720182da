#pragma once
// What every drawn control is: its group on the display list plus the state that its listeners
// share. A removed control reads as empty and ignores changes.
#include <memory>
#include <utility>

#include "platform/display.h"

namespace platform {

template <class State>
class Control : public Group {
public:
    Control() = default;
    Control(const Group& group, std::shared_ptr<State> state) : Group(group.node()), state_(std::move(state)) {}

protected:
    /// The state while the control is on display, else null.
    State* live() const { return valid() ? state_.get() : nullptr; }

private:
    std::shared_ptr<State> state_;
};

}  // namespace platform
