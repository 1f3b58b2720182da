/*
 * Passes no name table, so getFrameIndex finds no name here.
 */
#include "shared/explosion.h"

namespace explosionSheet {
#include "explosion_frames.inc"
}

constinit const FrameDataModule explosion{explosionSheet::frames, explosionSheet::sheetWidth, explosionSheet::sheetHeight};
