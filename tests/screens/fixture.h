#pragma once
// A headless game for the screens' tests: the real start-up and scenes, a private documents
// directory, the screens' log recorded, and helpers to press buttons and take pictures.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/audio.h"
#include "platform/harness.h"

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    /// Changes to a scene at once (no fade) and runs a frame.
    void show(const std::string& scene);
    /// Runs frames past a 200 ms fade.
    void settle() { harness->frames(16); }
    /// Presses and releases at the centre of the named object (a button's group, a picture).
    void press(const std::string& name);
    /// Only the touch's beginning at the object's centre (and its end far away, off every object).
    void touchBegin(const std::string& name);
    /// Taps the visible text.
    void tapText(const std::string& text);
    /// Saves a picture of the screen under <build>/tests/screens/shots/<name>.png.
    void shot(const std::string& name);
    /// How often the sound was played since the last clearAudio().
    int plays(const platform::Sound& s) const;
    /// Copies of the music started and not stopped, from the audio record.
    bool musicPlaying() const { return platform::streamPlaying(); }
    int musicStarts() const;
    void clearAudio() { platform::clearAudioLog(); }
    bool logged(const std::string& line) const;
    std::string current() const;

    std::unique_ptr<platform::Harness> harness;
    std::filesystem::path documents;
    std::vector<std::string> logLines;
};
