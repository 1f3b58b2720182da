/*
 * The namespace keeps this sheet's table names from clashing with other sheets'.
 */
#include "shared/cat2.h"

namespace cat2Sheet {
#include "cat2_frames.inc"
}

constinit const FrameDataModule cat2{cat2Sheet::frames, cat2Sheet::sheetWidth, cat2Sheet::sheetHeight};
