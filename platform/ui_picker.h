#pragma once
// A one-column picker wheel drawn with the display list: rows of labels scrolled by dragging, the
// row in the middle band is the selected one. A short touch on a row above or below selects it.
// A mouse-wheel turn over the box moves it a row per step (up: towards the first row).
// Only the rows in view have display objects, so long lists (hundreds of rows) stay cheap.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/ui_control.h"

namespace platform {

struct PickerOptions {
    std::string id;  ///< Also the name of the picker's group.
    double left = 0, top = 0;
    double width = 200;        ///< The column's width.
    double rowHeight = 40;
    int visibleRows = 5;       ///< Rows in view (odd, so one is in the middle).
    std::vector<std::string> labels;
    std::size_t selected = 0;  ///< Index of the row selected at first (0 = the first row).
    TextAlign align = TextAlign::center;
    std::string font = systemFontBold;
    double fontSize = 20;
    /// Called with the new index when the selected row changes by a drag, a tap or the wheel.
    std::function<void(std::size_t)> onChange;
};

namespace detail {
struct PickerState;
}

class PickerWheel : public Control<detail::PickerState> {
public:
    using Control::Control;
    /// Index of the selected row (0 for an empty or removed picker).
    std::size_t selectedIndex() const;
    /// Label of the selected row ("" when there are no rows).
    std::string selectedLabel() const;
    /// Selects a row (clamped), without calling onChange.
    void setSelectedIndex(std::size_t index);
    std::size_t rowCount() const;
};

/// Makes a picker in `parent` (the top level when null) with its top-left at (left, top).
PickerWheel newPickerWheel(const Group& parent, const PickerOptions& options);

}  // namespace platform
