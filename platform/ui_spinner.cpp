#include "platform/ui_spinner.h"

namespace platform {

Sprite newSpinner(const Group& parent, const SpinnerOptions& o) {
    ImageSheet sheet = newImageSheet(
        o.file, gridSheet(o.frameWidth, o.frameHeight, o.numFrames, o.frameWidth * o.numFrames, o.frameHeight));
    if (!sheet) return {};
    Sprite sprite = newSprite(parent, sheet, {SequenceData{"spin", {}, 1, o.numFrames, o.periodMs, 0}});
    if (!sprite) return {};
    sprite.setName(o.id);
    sprite.setPosition(o.centerX, o.centerY);
    if (o.start) sprite.play();
    return sprite;
}

}  // namespace platform
