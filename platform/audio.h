#pragma once
// Audio on SDL2_mixer: effects loaded fully into memory, one streamed track. Without an audio
// device (headless, or no device opens) a null backend records what was played and stopped.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"

namespace platform {

namespace detail {
struct SoundData;
}

class Sound {
public:
    Sound() = default;
    explicit Sound(std::shared_ptr<detail::SoundData> d) : data_(std::move(d)) {}
    bool valid() const { return data_ != nullptr; }
    explicit operator bool() const { return valid(); }
    /// The file name it was loaded from.
    const std::string& file() const;
    bool isStream() const;
    const std::shared_ptr<detail::SoundData>& data() const { return data_; }

private:
    std::shared_ptr<detail::SoundData> data_;
};

/// An effect, decoded fully now. Null (and a log line) when the file cannot be read.
Sound loadSound(const std::string& file, BaseDir dir = BaseDir::resource);
/// A streamed track (MP3, OGG, WAV), read while it plays. Null when the file cannot be read.
Sound loadStream(const std::string& file, BaseDir dir = BaseDir::resource);

/// The channel of the music stream; effects play on channels 1 to 16.
constexpr int streamChannel = 0;

/// Plays a sound; loops: 0 once, n more times, -1 forever. Returns its channel, or nothing when
/// it cannot play (null sound, every channel busy). Playing a stream replaces the stream playing.
std::optional<int> play(const Sound& sound, int loops = 0);
/// Stops one channel (nothing when it is idle or unknown).
void stop(int channel);
/// Stops every channel and the stream.
void stopAll();
/// Whether the music stream is playing (the null backend: started and not stopped since).
bool streamPlaying();
/// Master volume 0 to 1 (clamped); applies to effects and the stream.
void setVolume(double v);
double volume();

/// What the null backend (and also the real one) saw, oldest first; a long session keeps the
/// latest few thousand records.
struct AudioRecord {
    enum class Kind { played, stopped, stoppedAll };
    Kind kind = Kind::played;
    std::string file;  // played: the sound's file
    int channel = 0;
    int loops = 0;
};
const std::vector<AudioRecord>& audioLog();
void clearAudioLog();
/// True when no audio device is open.
bool audioIsNull();

}  // namespace platform
