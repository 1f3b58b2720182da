/*
 * Copies the constant frame table into fresh sheet options, and finds frame numbers by scanning
 * names; the first match wins.
 */
#include "shared/frame_data.h"

platform::SheetOptions FrameDataModule::getSheet() const {
    platform::SheetOptions s;
    s.frames.assign(frames_.begin(), frames_.end());
    s.sheetContentWidth = width_;
    s.sheetContentHeight = height_;
    return s;
}

std::optional<int> FrameDataModule::getFrameIndex(std::string_view name) const {
    for (const FrameName& f : frameIndex_)
        if (f.name == name) return f.frame;
    return std::nullopt;
}
