#pragma once
// Frames of the fighters' sheet 2, "images/cat2.png" (drawn by tools/fighter).
#include "shared/frame_data.h"

extern const FrameDataModule cat2;
