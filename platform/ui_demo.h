#pragma once
// The controls demo: one screen with every control of the platform (button, picker, text field,
// secure field, spinner, alert, ad placeholders and the social dialogs), for trying them by hand
// and for a headless picture.
#include "platform/display.h"

namespace platform {

/// Builds the demo into `parent` (the top level when null). Needs a runtime.
void buildControlsDemo(const Group& parent = {});

}  // namespace platform
