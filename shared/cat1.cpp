/*
 * Wraps the included frame table in its own namespace, then exposes it as a constant module.
 */
#include "shared/cat1.h"

namespace cat1Sheet {
#include "cat1_frames.inc"
}

constinit const FrameDataModule cat1{cat1Sheet::frames, cat1Sheet::sheetWidth, cat1Sheet::sheetHeight};
