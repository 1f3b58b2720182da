#pragma once
// An animated spinner: a sprite over a strip of equal frames laid side by side, looping.
#include <string>

#include "platform/sprite.h"

namespace platform {

struct SpinnerOptions {
    std::string id;  ///< Name of the sprite.
    std::string file;
    int frameWidth = 48, frameHeight = 48, numFrames = 8;
    double periodMs = 1600;  ///< One turn through every frame.
    double centerX = 0, centerY = 0;
    bool start = true;       ///< Playing from the next frame on; else resting on frame 1.
};

/// Makes the spinner in `parent` (the top level when null); null (and a log line) when the strip
/// cannot be read. play() and pause() start and stop it.
Sprite newSpinner(const Group& parent, const SpinnerOptions& options);

}  // namespace platform
