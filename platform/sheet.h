#pragma once
// Sheet descriptions: where each frame of a sprite-sheet image lies. Frame 1 is frames[0].
#include <vector>

namespace platform {

/// One frame of a sheet, in whole pixels. The rectangle (x, y, width, height) is cut from the sheet
/// image and drawn at (sourceX, sourceY) inside an untrimmed frame of sourceWidth x sourceHeight,
/// so a trimmed character keeps its place from frame to frame.
struct SheetFrame {
    int x = 0, y = 0, width = 0, height = 0;
    int sourceX = 0, sourceY = 0, sourceWidth = 0, sourceHeight = 0;
};

/// What a frame-data module's getSheet() gives: the frames, frame 1 first, and the image's size.
struct SheetOptions {
    std::vector<SheetFrame> frames;
    int sheetContentWidth = 0;
    int sheetContentHeight = 0;
};

/// A sheet of equal frames laid out in rows, left to right, top to bottom.
SheetOptions gridSheet(int frameWidth, int frameHeight, int numFrames, int sheetWidth, int sheetHeight);

}  // namespace platform
