#include "fixture.h"

#include <cstdlib>

#include "platform/audio.h"
#include "platform/device.h"
#include "platform/files.h"
#include "platform/scene.h"
#include "screens/s_MapSelect.h"
#include "screens/s_MultiPlayGUI.h"
#include "screens/s_NumPlayers.h"

namespace {

// Draws nothing: create ignores its group and just runs the given callback, which is how a test
// learns that the scene was built.
class StandInScene : public platform::Scene {
public:
    explicit StandInScene(std::function<void()> onCreate) : onCreate_(std::move(onCreate)) {}
    void create(platform::Group&) override { onCreate_(); }

private:
    std::function<void()> onCreate_;
};

}  // namespace

void ScreensTest::SetUp() {
    // The dummy drivers must be chosen before the harness starts, so that no window or sound
    // device is needed.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string pattern = (std::filesystem::temp_directory_path() / "kolvane-vote-XXXXXX").string();
    // mkdtemp replaces the X's in place, hence the writable buffer.
    documents = mkdtemp(pattern.data());
    platform::overrideDocumentsDirectory(documents);
    harness = std::make_unique<platform::Harness>();
    globalsSetup();
    platform::seed(1);
    myId = "Kiri";
    loggedUser = userRecord{"Kiri", "", std::string("Norway"), 12, 3, 250, 200, std::nullopt};
    recorder = std::make_shared<RecordingHub>();
    registerNumPlayersScene();
    registerMultiPlayGUIScene();
    registerMapSelectScene();
    platform::registerScene("s_MainMenu", [this] {
        ++mainMenuMade;
        return std::make_unique<StandInScene>([] {});
    });
    platform::registerScene("game", [this] {
        // The globals are copied when the scene is created, so later changes to them do not alter
        // what the test sees.
        return std::make_unique<StandInScene>([this] {
            matchStart = MatchStart{botMode, peMode, numBots, map1Vote, map2Vote, bots, textGroup.numChildren(),
                                    titles.valid()};
        });
    });
    platform::clearAudioLog();
}

void ScreensTest::TearDown() {
    // Globals such as textGroup refer to display objects, so they are reset while the harness
    // still exists.
    resetGlobals();
    hub = nullptr;
    harness.reset();
    platform::overrideDocumentsDirectory({});
    std::error_code ec;
    // With the error code, a failed removal does not throw.
    std::filesystem::remove_all(documents, ec);
}

std::optional<std::string> ScreensTest::scene() const { return platform::currentSceneName(); }

void ScreensTest::go(const std::string& name) {
    platform::gotoScene(name, 0);
    frames(1);
}

void ScreensTest::screenshot(const std::string& name) {
    std::filesystem::create_directories(KOLVANE_SCREENSHOT_DIR);
    auto path = std::filesystem::path(KOLVANE_SCREENSHOT_DIR) / (name + ".png");
    EXPECT_TRUE(harness->renderPng(path.string())) << path;
}

// Sounds are matched by file, and an invalid sound counts as 0.
int ScreensTest::plays(const platform::Sound& s) const {
    int n = 0;
    for (const auto& r : platform::audioLog())
        if (r.kind == platform::AudioRecord::Kind::played && s && r.file == s.file()) ++n;
    return n;
}

std::vector<platform::Text> ScreensTest::tableRows() const {
    std::vector<platform::Text> out;
    for (std::size_t i = 0; i < textGroup.numChildren(); ++i) out.push_back(platform::Text::from(textGroup.child(i)));
    return out;
}

void ScreensTest::tapObject(const std::string& name) {
    auto o = harness->find(name);
    ASSERT_TRUE(o.valid()) << name;
    auto b = o.contentBounds();
    harness->tap((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
}
