#pragma once
// The one look shared by our controls: colours and fonts of buttons, fields, pickers and dialogs.
#include "platform/display.h"

namespace platform::uiStyle {

inline constexpr Color buttonFill{58, 110, 200, 255};
inline constexpr Color buttonPressedFill{32, 66, 136, 255};
inline constexpr Color buttonStroke{225, 232, 245, 255};
inline constexpr Color buttonLabel{255, 255, 255, 255};
inline constexpr Color fieldFill{250, 250, 250, 255};
inline constexpr Color fieldStroke{150, 150, 160, 255};
inline constexpr Color fieldFocusStroke{58, 110, 200, 255};
inline constexpr Color fieldText{20, 20, 24, 255};
inline constexpr Color panelFill{246, 246, 248, 255};
inline constexpr Color panelText{20, 20, 24, 255};
inline constexpr Color shade{0, 0, 0, 140};
inline constexpr Color pickerSelection{58, 110, 200, 60};
inline constexpr double cornerRadius = 8;

}  // namespace platform::uiStyle
