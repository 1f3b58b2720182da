#include "platform/ui_picker.h"

#include <algorithm>
#include <cmath>

#include "platform/input.h"
#include "platform/ui_style.h"

namespace platform {

namespace {
constexpr double tapSlop = 8;  // px a touch may move and still pick the row under it
}

struct detail::PickerState {
    PickerOptions options;
    Group group;
    Shape box;
    Listener wheel;
    std::vector<Text> rows;  // one per row slot in view (visibleRows + 2)
    double offset = 0;       // fractional index of the row in the middle band
    double dragStartOffset = 0;
    bool dragging = false;
    std::size_t reported = 0;  // the selection onChange last heard of

    /// The wheel listener is global: it goes when the picker does, or the state would outlive it.
    ~PickerState() { wheel.remove(); }

    double height() const { return options.rowHeight * options.visibleRows; }
    double middleY() const { return options.top + height() / 2; }
    double lastIndex() const { return options.labels.empty() ? 0 : double(options.labels.size() - 1); }
    std::size_t selected() const { return static_cast<std::size_t>(std::lround(std::clamp(offset, 0.0, lastIndex()))); }

    // Puts the labels of the rows around `offset` into the slots; rows outside the box are hidden.
    void layout() {
        long first = static_cast<long>(std::floor(offset)) - options.visibleRows / 2 - 1;
        double half = height() / 2;
        long n = static_cast<long>(rows.size());
        for (long index = first; index < first + n; ++index) {
            // A row keeps its slot while it is in view, so scrolling re-renders only rows coming in.
            Text& t = rows[static_cast<std::size_t>(((index % n) + n) % n)];
            double y = middleY() + (double(index) - offset) * options.rowHeight;
            double distance = std::abs(y - middleY());
            if (index < 0 || index >= long(options.labels.size()) || distance > half - options.rowHeight / 2 + 0.5) {
                t.setVisible(false);
                // Parked in the box: the group's bounds (its hit area) count hidden rows too.
                t.setPosition(options.left + options.width / 2, middleY());
                continue;
            }
            t.setVisible(true);
            t.setText(options.labels[static_cast<std::size_t>(index)]);
            // A label wider than the column is shrunk to fit it rather than spill out of the box.
            const double room = options.width - 16;
            const double scale = t.width() > room && t.width() > 0 ? room / t.width() : 1.0;
            t.setScale(scale, scale);
            switch (options.align) {
            case TextAlign::left:
                t.setReferencePoint(ReferencePoint::centerLeft);
                t.setPosition(options.left + 8, y);
                break;
            case TextAlign::right:
                t.setReferencePoint(ReferencePoint::centerRight);
                t.setPosition(options.left + options.width - 8, y);
                break;
            case TextAlign::center:
                t.setReferencePoint(ReferencePoint::center);
                t.setPosition(options.left + options.width / 2, y);
                break;
            }
            // Rows fade towards the edges, like a wheel turning away.
            t.setAlpha(1.0 - 0.6 * std::min(1.0, distance / half));
        }
    }
    void reportChange() {
        if (dragging || selected() == reported) return;
        reported = selected();
        if (options.onChange) options.onChange(reported);
    }
};

std::size_t PickerWheel::selectedIndex() const { return live() ? live()->selected() : 0; }

std::string PickerWheel::selectedLabel() const {
    auto* s = live();
    if (!s || s->options.labels.empty()) return {};
    return s->options.labels[s->selected()];
}

void PickerWheel::setSelectedIndex(std::size_t index) {
    if (auto* s = live()) {
        s->offset = std::min(double(index), s->lastIndex());
        s->reported = s->selected();
        s->layout();
    }
}

std::size_t PickerWheel::rowCount() const { return live() ? live()->options.labels.size() : 0; }

PickerWheel newPickerWheel(const Group& parent, const PickerOptions& options) {
    Group group = newGroup(parent);
    if (!group) return {};
    group.setName(options.id);
    auto state = std::make_shared<detail::PickerState>();
    state->options = options;
    state->options.visibleRows = std::max(1, options.visibleRows | 1);
    state->group = group;
    const PickerOptions& o = state->options;

    Shape box = newRoundedRect(group, o.left, o.top, o.width, state->height(), uiStyle::cornerRadius);
    state->box = box;
    box.setFillColor(uiStyle::fieldFill);
    box.setStrokeColor(uiStyle::fieldStroke);
    box.setStrokeWidth(2);
    Shape band = newRect(group, o.left + 2, state->middleY() - o.rowHeight / 2, o.width - 4, o.rowHeight);
    band.setFillColor(uiStyle::pickerSelection);
    TextOptions t;
    t.font = o.font;
    t.fontSize = o.fontSize;
    t.color = uiStyle::fieldText;
    for (int i = 0; i < o.visibleRows + 2; ++i) state->rows.push_back(newText(group, t));
    state->offset = std::min(double(o.selected), state->lastIndex());
    state->reported = state->selected();
    state->layout();

    Group self = group;
    group.addTouch([state, self](const TouchEvent& e) {
        detail::PickerState& s = *state;
        switch (e.phase) {
        case TouchPhase::began:
            setFocus(self, e.id);
            s.dragging = true;
            s.dragStartOffset = s.offset;
            break;
        case TouchPhase::moved:
            if (!s.dragging) break;
            s.offset = std::clamp(s.dragStartOffset - (e.y - e.yStart) / s.options.rowHeight, 0.0, s.lastIndex());
            s.layout();
            break;
        case TouchPhase::ended:
        case TouchPhase::cancelled: {
            if (!s.dragging) break;
            s.dragging = false;
            setFocus({}, e.id);
            bool tap = std::abs(e.y - e.yStart) <= tapSlop && std::abs(e.x - e.xStart) <= tapSlop;
            double target = tap && e.phase == TouchPhase::ended
                                ? s.dragStartOffset + std::round((e.y - s.middleY()) / s.options.rowHeight)
                                : std::round(s.offset);
            s.offset = std::clamp(target, 0.0, s.lastIndex());
            s.layout();
            break;
        }
        }
        s.reportChange();
        return true;
    });
    // Weak: the picker's group (through its touch listener) and handles own the state, not the
    // runtime's wheel listeners.
    std::weak_ptr<detail::PickerState> weak = state;
    state->wheel = addWheelListener([weak](const WheelEvent& e) {
        auto s = weak.lock();
        if (!s) return;
        if (!s->group.valid()) {
            s->wheel.remove();  // removed, but a handle keeps the state
            return;
        }
        // While a finger drags the rows, it alone decides where they are.
        if (s->dragging || !s->box.contentBounds().contains(e.x, e.y)) return;
        s->offset = std::clamp(std::round(s->offset) - e.amount, 0.0, s->lastIndex());
        s->layout();
        s->reportChange();
    });
    return PickerWheel(group, state);
}

}  // namespace platform
