#pragma once
// Frames of the bomb's blast, "images/explosion.png" (drawn by tools/fighter).
#include "shared/frame_data.h"

extern const FrameDataModule explosion;
