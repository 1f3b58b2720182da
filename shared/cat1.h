#pragma once
// Frames of the fighters' sheet 1, "images/cat1.png" (drawn by tools/fighter).
#include "shared/frame_data.h"

extern const FrameDataModule cat1;
