/*
 * Starts the game without a window for each screen test and gives the tests their ways to act on
 * it and look at the result. The helpers find objects by name or text, send touches to their
 * centres through the harness and run frames so that the scene can react. Checks then read the
 * recorded log lines, the audio log or the current scene name.
 */
#include "fixture.h"

#include <algorithm>
#include <cstdlib>

#include "platform/files.h"
#include "platform/scene.h"
#include "screens/s_MainMenu.h"
#include "screens/screenKit.h"
#include "shared/globals.h"
#include "shared/startup.h"

void ScreenTest::SetUp() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // mkdtemp writes the unique name over the six X characters, so the pattern has to be a
    // modifiable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "kolvane-screens-XXXXXX").string();
    documents = mkdtemp(pattern.data());
    platform::overrideDocumentsDirectory(documents);
    harness = std::make_unique<platform::Harness>();
    registerScreens();
    globalsSetup();
    screenKit::logSink = [this](const std::string& line) { logLines.push_back(line); };
    // Sounds played during start-up do not count towards a test's plays().
    clearAudio();
}

void ScreenTest::TearDown() {
    // The sink captures this fixture, so it is dropped before the fixture goes away.
    screenKit::logSink = nullptr;
    resetGlobals();
    harness.reset();
    platform::overrideDocumentsDirectory({});
    std::error_code ec;
    std::filesystem::remove_all(documents, ec);
}

void ScreenTest::show(const std::string& scene) {
    // A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_TRUE(platform::gotoScene(scene, 0)) << scene;
    harness->frames(1);
}

void ScreenTest::press(const std::string& name) {
    auto o = harness->find(name);
    ASSERT_TRUE(o.valid()) << "no object named " << name;
    const auto b = o.contentBounds();
    const double x = (b.xMin + b.xMax) / 2, y = (b.yMin + b.yMax) / 2;
    harness->touchBegan(1, x, y);
    harness->frames(1);
    harness->touchEnded(1, x, y);
    harness->frames(1);
}

void ScreenTest::touchBegin(const std::string& name) {
    auto o = harness->find(name);
    ASSERT_TRUE(o.valid()) << "no object named " << name;
    const auto b = o.contentBounds();
    // Finger 2, where press() uses finger 1.
    harness->touchBegan(2, (b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
    harness->frames(1);
    harness->touchEnded(2, 1, 1);
    harness->frames(1);
}

void ScreenTest::tapText(const std::string& text) {
    auto t = harness->findText(text);
    ASSERT_TRUE(t.valid()) << "no text " << text;
    const auto b = t.contentBounds();
    harness->tap((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
}

void ScreenTest::shot(const std::string& name) {
    std::filesystem::create_directories(KOLVANE_SHOTS_DIR);
    EXPECT_TRUE(harness->renderPng(std::string(KOLVANE_SHOTS_DIR) + "/" + name + ".png"));
}

int ScreenTest::plays(const platform::Sound& s) const {
    int n = 0;
    // Matching is by file name, so two sounds loaded from one file count together; an invalid
    // sound gives 0, and stops subtract nothing.
    for (const auto& r : platform::audioLog())
        if (r.kind == platform::AudioRecord::Kind::played && s && r.file == s.file()) ++n;
    return n;
}

int ScreenTest::musicStarts() const { return plays(backgroundMusic); }

bool ScreenTest::logged(const std::string& line) const {
    // The whole line must be equal; a part of it does not match.
    return std::find(logLines.begin(), logLines.end(), line) != logLines.end();
}

std::string ScreenTest::current() const { return platform::currentSceneName().value_or(""); }
