/*
 * Also passes a name table, so getFrameIndex can find frames by name.
 */
#include "shared/guy.h"

namespace guySheet {
#include "guy_frames.inc"
}

constinit const FrameDataModule guy{guySheet::frames, guySheet::sheetWidth, guySheet::sheetHeight, guySheet::frameIndex};
