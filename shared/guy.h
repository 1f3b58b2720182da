#pragma once
// Frames of the small guy sheet, "images/guy.png": 58 named frames on 256 x 1024 (drawn by tools/fighter).
#include "shared/frame_data.h"

extern const FrameDataModule guy;
