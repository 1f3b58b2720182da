#pragma once
// Image sheets and animated sprites. Frames are numbered from 1 here, as in sheet data.
//
// Timing: a sequence of `count` frames and total `time` ms shows each frame for time / count ms.
// play() starts the clock of the current sequence; the sprite advances from the next frame on
// (see the frame order in runtime.h). Events, all delivered in the sprite phase of a frame:
//   "began" once per play() (so a listener attached right after play() receives it),
//   "next"  for every frame change, with the new frame (also the wrap of a looping sequence to 1),
//   "ended" when a sequence played `loopCount` times has run its full time; the sprite stays on
//           its last frame and stops playing.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/sheet.h"

namespace platform {

namespace detail {
struct SheetData;
}

/// A loaded sheet image with its frame layout. Shared by every sprite made over it.
class ImageSheet {
public:
    ImageSheet() = default;
    explicit ImageSheet(std::shared_ptr<detail::SheetData> d) : data_(std::move(d)) {}
    bool valid() const { return data_ != nullptr; }
    explicit operator bool() const { return valid(); }
    int frameCount() const;
    const std::shared_ptr<detail::SheetData>& data() const { return data_; }

private:
    std::shared_ptr<detail::SheetData> data_;
};

/// Loads a sheet image and gives it `options`' frames; null (and a log line) when the image cannot
/// be read or the options have no frames. Frames outside the image are drawn clipped.
ImageSheet newImageSheet(const std::string& file, const SheetOptions& options, BaseDir dir = BaseDir::resource);

struct SequenceData {
    std::string name;
    /// The sheet of this sequence; null means the sprite's own sheet (the one given to newSprite).
    ImageSheet sheet;
    /// First frame (from 1) and number of frames in the sheet.
    int start = 1;
    int count = 1;
    /// Time of one run of all frames in ms; 0 shows every frame for one frame (1000/60 ms).
    double time = 0;
    /// 0 loops forever; n plays n runs and then ends (1 = once).
    int loopCount = 0;
};

enum class SpritePhase { began, next, ended };

class Sprite;

struct SpriteEvent {
    SpritePhase phase = SpritePhase::began;
    /// The sequence and its frame (from 1) when the event arose.
    std::string sequence;
    int frame = 1;
};

class Sprite : public DisplayObject {
public:
    Sprite() = default;
    using DisplayObject::DisplayObject;
    static Sprite from(const DisplayObject& o);

    /// Switches to a sequence without playing it: the sprite rests on its first frame. An unknown
    /// name is logged and changes nothing.
    void setSequence(const std::string& name);
    /// Starts (or restarts after ended) the current sequence from its current frame; a sprite
    /// that is already playing keeps playing. Queues "began".
    void play();
    /// Stops advancing on the current frame.
    void pause();
    /// Shows frame `frame` (from 1) of the current sequence, clamped to its frames; no event.
    void setFrame(int frame);
    const std::string& sequence() const;
    /// Current frame within the sequence, from 1 (0 for a removed sprite).
    int frame() const;
    bool isPlaying() const;

    /// Sprite listener. May be added and removed at any time, also inside an event.
    Listener addSpriteListener(std::function<void(const SpriteEvent&)> fn);
};

/// A sprite over `sheet` with the given sequences, centred at (0, 0) in `parent`, resting on the
/// first frame of the first sequence. Null when the sheet is null or there are no sequences. Its
/// size is the untrimmed size of the current frame.
Sprite newSprite(const Group& parent, const ImageSheet& sheet, const std::vector<SequenceData>& sequences);

/// An image of one sheet frame (from 1), top-left corner at (left, top); null when out of range.
DisplayObject newImageFromSheet(const Group& parent, const ImageSheet& sheet, int frame, double left = 0, double top = 0);

}  // namespace platform
