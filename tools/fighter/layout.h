#pragma once
// How the frames lie in the sheet images: equal, untrimmed frames in rows, left to right.
#include <algorithm>

namespace fighterart {

struct Grid {
    int frameWidth, frameHeight, columns, count;
    int minHeight = 0;  ///< a sheet may be taller than its rows of frames
    int width() const { return frameWidth * columns; }
    int height() const { return std::max(minHeight, frameHeight * ((count + columns - 1) / columns)); }
    int x(int i) const { return i % columns * frameWidth; }  ///< frame i counted from 0
    int y(int i) const { return i / columns * frameHeight; }
};

/// A fighter frame: the cat with weapon and kick fits, the sprite's centre is the frame's centre
/// and the soles rest on its bottom edge.
inline constexpr int fighterFrameWidth = 240, fighterFrameHeight = 200, fighterColumns = 16;

}  // namespace fighterart
