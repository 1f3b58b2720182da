#pragma once
// The small "guy" sheet: the same cat, small, in 58 named frames of a 256 x 1024 image.
#include <string>
#include <vector>

#include "tools/fighter/rig.h"

namespace fighterart {

inline constexpr int guyFrameSize = 64;
inline constexpr int guySheetWidth = 256, guySheetHeight = 1024;

struct GuyFrame {
    std::string name;  ///< action and running number, e.g. "walking-3"
    Pose pose;
    Weapon weapon;
};

/// All 58 frames, frame 1 first.
std::vector<GuyFrame> guyFrames();

}  // namespace fighterart
