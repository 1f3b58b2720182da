#pragma once
// The fighter's 44 sprite sequences: which frames of which sheet they use, and the keyframes that
// pose the rig on each of those frames.
#include <optional>
#include <string>
#include <vector>

#include "tools/fighter/rig.h"

namespace fighterart {

/// A pose at a point of a sequence, counted in frames from 0 (fractions allowed).
struct Key {
    double at;
    Pose pose;
};

struct Sequence {
    std::string name;
    int sheet;   ///< 1 or 2
    int first;   ///< first frame, from 1
    int count;   ///< number of frames
    int ms;      ///< one run of all its frames
    bool loops;  ///< loops for ever, else plays once
    Weapon weapon;
    std::vector<Key> keys;  ///< a looping sequence wraps from its last key back to its first
};

/// Every sequence, in the order of the game's sequence list.
const std::vector<Sequence>& sequences();

/// The pose of frame i (from 0) of a sequence.
Pose poseAt(const Sequence& s, int i);

/// What one frame of a sheet shows: the sequence that owns it and its place in that sequence.
/// A frame shared by several sequences belongs to the first of them.
struct FrameUse {
    const Sequence* sequence;
    int index;
};

/// The frames of sheet 1 or 2, frame 1 first; absent where no sequence uses a frame.
std::vector<std::optional<FrameUse>> sheetFrames(int sheet);

}  // namespace fighterart
