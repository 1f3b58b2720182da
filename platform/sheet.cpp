/*
 * Computes the frames of an evenly divided sheet from sizes alone, without looking at the image.
 */
#include "platform/sheet.h"

namespace platform {

SheetOptions gridSheet(int frameWidth, int frameHeight, int numFrames, int sheetWidth, int sheetHeight) {
    SheetOptions s;
    s.sheetContentWidth = sheetWidth;
    s.sheetContentHeight = sheetHeight;
    if (frameWidth <= 0 || frameHeight <= 0 || numFrames <= 0) return s;
    const int perRow = sheetWidth / frameWidth;
    if (perRow <= 0) return s;
    for (int i = 0; i < numFrames; ++i) {
        // With frames 64 wide on a sheet 256 wide, perRow is 4, so i = 5 falls in column 1, row 1:
        // x = 64, y = frameHeight.
        SheetFrame f;
        f.x = (i % perRow) * frameWidth;
        f.y = (i / perRow) * frameHeight;
        f.width = f.sourceWidth = frameWidth;
        f.height = f.sourceHeight = frameHeight;
        s.frames.push_back(f);
    }
    return s;
}

}  // namespace platform
