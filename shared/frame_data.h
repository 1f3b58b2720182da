#pragma once
// The form every frame-data module shares: the description of its sheet image and, for a sheet
// whose frames have names, the table from name to frame number.
#include <optional>
#include <span>
#include <string_view>

#include "platform/sheet.h"

/// One entry of a module's frameIndex table; frames are numbered from 1.
struct FrameName {
    std::string_view name;
    int frame;
};

/// A frame-data module. Its tables are constants, so the module object is ready before any other
/// code of the game runs.
class FrameDataModule {
public:
    constexpr FrameDataModule(std::span<const platform::SheetFrame> frames, int sheetContentWidth,
                              int sheetContentHeight, std::span<const FrameName> frameIndex = {})
        : frames_(frames), width_(sheetContentWidth), height_(sheetContentHeight), frameIndex_(frameIndex) {}

    /// The sheet description given to the image-sheet facility together with the image.
    platform::SheetOptions getSheet() const;

    /// The number of the frame with that name; absent for a name the table does not hold.
    std::optional<int> getFrameIndex(std::string_view name) const;

private:
    std::span<const platform::SheetFrame> frames_;
    int width_, height_;
    std::span<const FrameName> frameIndex_;
};
