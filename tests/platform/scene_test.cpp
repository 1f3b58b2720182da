// Scene changes: create before return, fades, purge, removal and the top level.
#include <string>
#include <vector>

#include "platform/scene.h"
#include "support.h"

using namespace platform;

namespace {
// Writes each lifecycle call to a shared log, so tests can compare the exact order across scenes.
// The log is held by reference and must outlive every scene made with it.
struct Logged : Scene {
    Logged(std::string n, std::vector<std::string>& log) : name(std::move(n)), log(log) {}
    void create(Group& view) override {
        log.push_back(name + " create");
        auto r = newRect(view, 0, 0, 1024, 768);
        r.setName(name + " background");
        // Red for "a" and blue for any other name lets a single pixel tell which scene is showing.
        r.setFillColor(name == "a" ? Color{255, 0, 0, 255} : Color{0, 0, 255, 255});
    }
    void enter(Group&) override { log.push_back(name + " enter"); }
    void exit(Group&) override { log.push_back(name + " exit"); }
    void destroy(Group&) override { log.push_back(name + " destroy"); }
    std::string name;
    std::vector<std::string>& log;
};

struct SceneFixture : PlatformTest {
    void SetUp() override {
        PlatformTest::SetUp();
        // Copying n is enough, as it points to a string literal that outlives the loop. Capturing
        // it by reference would leave the factory with a dangling name.
        for (const char* n : {"a", "b"}) registerScene(n, [this, n] { return std::make_unique<Logged>(n, log); });
    }
    std::vector<std::string> log;
};
}  // namespace

TEST_F(SceneFixture, ChangeBuildsTheNewSceneBeforeReturningAndFades) {
    ASSERT_TRUE(gotoScene("a"));
    EXPECT_EQ(log, (std::vector<std::string>{"a create", "a enter"}));
    log.clear();
    gotoScene("b", 200);
    // With a fade, only the new scene's create and the old one's exit happen before the return.
    // The old scene's destroy and the new one's enter wait for frames to run, whereas the call
    // without a time above had already entered.
    EXPECT_EQ(log, (std::vector<std::string>{"b create", "a exit"}));
    EXPECT_TRUE(h->find("b background").valid());
    EXPECT_TRUE(sceneChanging());
    h->frames(6);  // 100 ms: the old one has faded out, the new one not yet in
    EXPECT_TRUE(sameColor(h->pixelAt(10, 10), {0, 0, 0, 255}));
    h->frames(6);
    EXPECT_FALSE(sceneChanging());
    EXPECT_EQ(log, (std::vector<std::string>{"b create", "a exit", "a destroy", "b enter"}));
    EXPECT_FALSE(h->find("a background").valid());  // purged
    EXPECT_TRUE(sameColor(h->pixelAt(10, 10), {0, 0, 255, 255}));
    EXPECT_EQ(previousSceneName(), "a");
}

TEST_F(SceneFixture, ChangeToTheSceneShownDoesNothing) {
    gotoScene("a");
    log.clear();
    gotoScene("a", 200);
    // 20 frames are 333 ms, longer than the 200 ms fade, so any change wrongly started would have
    // reached the log.
    h->frames(20);
    gotoScene("b", 200);
    gotoScene("b", 200);  // already being changed to
    h->frames(20);
    EXPECT_EQ(log, (std::vector<std::string>{"b create", "a exit", "a destroy", "b enter"}));
    // An unknown name is refused and leaves the current scene in place.
    EXPECT_FALSE(gotoScene("nowhere"));
    EXPECT_EQ(currentSceneName(), "b");
}

TEST_F(SceneFixture, TopLevelObjectsStayAboveScenesAcrossChanges) {
    auto row = newRect({}, 0, 0, 20, 20);
    row.setFillColor({0, 255, 0, 255});
    gotoScene("a");
    gotoScene("b");
    EXPECT_TRUE(row.valid());
    // Green means the row is on top; were it covered, the blue of "b" would show here.
    EXPECT_TRUE(sameColor(h->pixelAt(5, 5), {0, 255, 0, 255}));
    row.toBack();  // still above the scenes' views
    EXPECT_TRUE(sameColor(h->pixelAt(5, 5), {0, 255, 0, 255}));
    stage().insert(0, row);
    EXPECT_TRUE(sameColor(h->pixelAt(5, 5), {0, 255, 0, 255}));
}

TEST_F(SceneFixture, RemovingASceneMakesItAgainNextTime) {
    int made = 0;
    registerScene("c", [&] { ++made; return std::make_unique<Scene>(); });
    gotoScene("c");
    gotoScene("a");
    // Drops the scene made earlier but not its registration, so the next gotoScene can call the
    // factory again and made reaches 2.
    removeScene("c");
    gotoScene("c");
    EXPECT_EQ(made, 2);
    // Removing the previous scene from the new one's enter, as the map screen does, is safe.
    struct Remover : Scene {
        // The name is optional and is dereferenced unchecked, so this scene may only be entered
        // when there was one before it.
        void enter(Group&) override { removeScene(*previousSceneName()); }
    };
    registerScene("d", [] { return std::make_unique<Remover>(); });
    gotoScene("d");
    EXPECT_FALSE(sceneView("c").valid());
    EXPECT_EQ(currentSceneName(), "d");
}

TEST_F(SceneFixture, ChangeAskedForInsideCreateRunsRightAfter) {
    struct Bouncer : Scene {
        void create(Group&) override { gotoScene("b"); }
    };
    registerScene("bounce", [] { return std::make_unique<Bouncer>(); });
    gotoScene("bounce");
    // No frame is run in between: both changes finish within the outer call. "bounce" still counts
    // as a scene that was shown, so it becomes the previous one.
    EXPECT_EQ(currentSceneName(), "b");
    EXPECT_EQ(previousSceneName(), "bounce");
}
