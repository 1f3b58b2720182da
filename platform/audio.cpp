/*
 * Plays effects and one music stream through SDL2_mixer, or only keeps the books when no device is
 * open. `startAudio` decides which by setting `audioOpen`, and loading, playing, stopping and
 * volume branch on that flag. Loaded sounds are registered weakly in the runtime, so `stopAudio`
 * can free their data before the mixer closes, even while the game still holds them. Successful
 * plays and accepted stops go into the audio log in both modes.
 */
#include <algorithm>

#include "platform/runtime_impl.h"

namespace platform {

namespace detail {
SoundData::~SoundData() { release(); }
// May run twice for one sound, from `stopAudio` and later from the destructor; the cleared
// pointers make the second run do nothing.
void SoundData::release() {
    if (chunk) Mix_FreeChunk(chunk);
    if (music) Mix_FreeMusic(music);
    chunk = nullptr;
    music = nullptr;
}
}  // namespace detail

namespace {
constexpr int effectChannels = 16;
// The record is kept for a whole session; past this many it keeps the newer half.
constexpr std::size_t audioLogLimit = 4096;

void record(Runtime::Impl& c, AudioRecord r) {
    // At 4096 records the oldest 2048 go and the new one is appended, leaving 2049, still oldest
    // first.
    if (c.audioLog.size() >= audioLogLimit)
        c.audioLog.erase(c.audioLog.begin(), c.audioLog.begin() + static_cast<std::ptrdiff_t>(audioLogLimit / 2));
    c.audioLog.push_back(std::move(r));
}

bool openMixer() {
    return Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, 2, 1024) == 0;
}
}  // namespace

void Runtime::Impl::startAudio() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
    Mix_Init(MIX_INIT_MP3 | MIX_INIT_OGG);
    bool ok = openMixer();
    if (!ok) {
        // No sound card (ALSA fails): the dummy driver still plays, silently.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        // SDL picks its audio driver when the subsystem starts, so the hint only counts after the
        // subsystem has been shut down and is started again.
        SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
        ok = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0 && openMixer();
    }
    if (!ok) {
        logLine(std::string("platform: no audio device, sounds are recorded only: ") + Mix_GetError());
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    // Matches the range of channel numbers that `play` hands out and `stop` accepts.
    Mix_AllocateChannels(effectChannels);
    audioOpen = true;
    // A volume set before the device opened was only stored, so it is applied now. `audioOpen`
    // must already be true, or `setVolume` would skip the mixer.
    setVolume(volume);
}

void Runtime::Impl::stopAudio() {
    if (!audioOpen) return;
    // Playback is halted first, then the data is freed, and only then is the mixer closed, since
    // chunks and music have to be freed while it is open. A `Sound` still held afterwards stays
    // valid but empty, and playing it is merely recorded.
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    for (auto& w : sounds)
        if (auto s = w.lock()) s->release();
    sounds.clear();
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audioOpen = false;
}

const std::string& Sound::file() const {
    static const std::string none;
    return data_ ? data_->file : none;
}
bool Sound::isStream() const { return data_ && data_->stream; }

namespace {
Sound load(const std::string& file, BaseDir dir, bool stream) {
    auto* c = detail::core();
    if (!c) return {};
    if (!fileExists(file, dir)) {
        logLine("platform: cannot read sound \"" + file + "\"");
        return {};
    }
    auto d = std::make_shared<detail::SoundData>();
    d->file = file;
    d->stream = stream;
    // Without a device the sound is returned undecoded, yet valid, so that `play` can still record
    // it.
    if (c->audioOpen) {
        auto path = pathForFile(file, dir)->string();
        if (stream)
            d->music = Mix_LoadMUS(path.c_str());
        else
            d->chunk = Mix_LoadWAV(path.c_str());
        if (!d->music && !d->chunk) {
            logLine("platform: cannot decode sound \"" + file + "\": " + Mix_GetError());
            return {};
        }
        c->sounds.push_back(d);
    }
    return Sound(d);
}
}  // namespace

Sound loadSound(const std::string& file, BaseDir dir) { return load(file, dir, false); }
Sound loadStream(const std::string& file, BaseDir dir) { return load(file, dir, true); }

std::optional<int> play(const Sound& sound, int loops) {
    auto* c = detail::core();
    if (!c || !sound.valid()) return std::nullopt;
    const auto& d = *sound.data();
    int channel = 0;
    if (d.stream) {
        // `Mix_PlayMusic` counts plays and `Mix_PlayChannel` counts repeats: for `loops` 2 the
        // stream gets 3 and an effect gets 2, and both are heard three times. Any negative value
        // becomes -1, endless.
        if (c->audioOpen && (!d.music || Mix_PlayMusic(d.music, loops < 0 ? -1 : loops + 1) != 0)) return std::nullopt;
        channel = streamChannel;
        c->nullStreamPlaying = true;
    } else if (c->audioOpen) {
        if (!d.chunk) return std::nullopt;
        int ch = Mix_PlayChannel(-1, d.chunk, loops < 0 ? -1 : loops);
        if (ch < 0) return std::nullopt;
        // Mixer channels start at 0, which is the stream's number here, so effects move up by one;
        // `stop` takes the one off again.
        channel = ch + 1;
    } else {
        // Null backend: sounds never finish, so channels are handed out in turn.
        channel = c->nullChannel % effectChannels + 1;
        // The counter runs on and is wrapped where it is used: 0 gives channel 1, 15 gives 16, and
        // 16 gives 1 again.
        ++c->nullChannel;
    }
    // Plays that fail have returned by now, so the log holds only sounds that were started.
    record(*c, {AudioRecord::Kind::played, d.file, channel, loops});
    return channel;
}

void stop(int channel) {
    auto* c = detail::core();
    if (!c || channel < 0 || channel > effectChannels) return;
    if (channel == streamChannel) c->nullStreamPlaying = false;
    if (c->audioOpen) {
        // The stream needs its own branch: for channel 0, `channel - 1` would be -1, which makes
        // `Mix_HaltChannel` stop every effect.
        if (channel == streamChannel)
            Mix_HaltMusic();
        else
            Mix_HaltChannel(channel - 1);
    }
    record(*c, {AudioRecord::Kind::stopped, {}, channel, 0});
}

void stopAll() {
    auto* c = detail::core();
    if (!c) return;
    c->nullStreamPlaying = false;
    if (c->audioOpen) {
        Mix_HaltChannel(-1);
        Mix_HaltMusic();
    }
    // The 0 is only a filler in this record and doesn't mean the stream.
    record(*c, {AudioRecord::Kind::stoppedAll, {}, 0, 0});
}

bool streamPlaying() {
    auto* c = detail::core();
    if (!c) return false;
    return c->audioOpen ? Mix_PlayingMusic() != 0 : c->nullStreamPlaying;
}

void setVolume(double v) {
    auto* c = detail::core();
    if (!c) return;
    c->volume = std::clamp(v, 0.0, 1.0);
    if (c->audioOpen) {
        // Adding 0.5 rounds to the nearest mixer step out of 128: 0.7 gives 89.6 and becomes 90,
        // not 89.
        const int mv = static_cast<int>(c->volume * MIX_MAX_VOLUME + 0.5);
        Mix_Volume(-1, mv);
        Mix_VolumeMusic(mv);
    }
}

double volume() {
    auto* c = detail::core();
    return c ? c->volume : 0;
}

const std::vector<AudioRecord>& audioLog() {
    static const std::vector<AudioRecord> none;
    auto* c = detail::core();
    return c ? c->audioLog : none;
}

void clearAudioLog() {
    if (auto* c = detail::core()) c->audioLog.clear();
}

bool audioIsNull() {
    auto* c = detail::core();
    return !c || !c->audioOpen;
}

}  // namespace platform
