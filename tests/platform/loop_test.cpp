// Frame order, the clock, timers and transitions.
#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/device.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/sprite.h"
#include "platform/timer.h"
#include "support.h"

using namespace platform;

TEST_F(PlatformTest, OneFrameRunsItsWorkInTheDocumentedOrder) {
    std::vector<std::string> log;
    bool recording = false;  // set once everything is in place
    auto note = [&](const char* what) {
        if (recording) log.push_back(what);
    };

    auto button = newRect({}, 0, 0, 100, 100);
    button.addTouch([&](const TouchEvent& e) {
        if (e.phase == TouchPhase::began) note("input");
        return true;
    });
    addFramePoller([&] { note("poller"); });
    performWithDelay(0, [&](const TimerEvent&) { note("timer"); });
    TransitionParams tp;
    tp.x = 10;
    tp.time = 0;
    tp.onComplete = [&] { note("transition"); };
    transitionTo(button, tp);
    // Two overlapping sensors, reported by the first step.
    auto a = newCircle({}, 500, 500, 10), b = newCircle({}, 505, 500, 10);
    BodyDef sensor;
    sensor.fixtures = {FixtureDef{}};
    sensor.fixtures[0].radius = 10;
    sensor.fixtures[0].isSensor = true;
    sensor.gravityScale = 0;
    addBody(a, sensor);
    addBody(b, sensor);
    addCollisionListener([&](const CollisionEvent& e) {
        if (e.phase == CollisionPhase::began) note("contact");
    });
    auto sheet = newImageSheet("images/sheet.png", gridSheet(32, 32, 4, 128, 32));
    auto sprite = newSprite({}, sheet, {SequenceData{"run", {}, 1, 4, 400, 0}});
    sprite.addSpriteListener([&](const SpriteEvent& e) {
        if (e.phase == SpritePhase::began) note("sprite");
    });
    sprite.play();  // its "began" waits for the sprite phase
    addEnterFrame([&](const FrameEvent&) { note("frame"); });

    recording = true;
    h->tap(50, 50);  // runs frame 1
    EXPECT_EQ(log, (std::vector<std::string>{"input", "poller", "timer", "transition", "contact", "sprite", "frame"}));
}

TEST_F(PlatformTest, ClockStepsOneSixtiethAndFrameEventCarriesIt) {
    std::vector<double> stamps;
    addEnterFrame([&](const FrameEvent& e) { stamps.push_back(e.time); });
    EXPECT_EQ(getTimer(), 0.0);
    h->frames(180);
    ASSERT_EQ(stamps.size(), 180u);
    EXPECT_NEAR(stamps[0], 1000.0 / 60, 1e-9);
    EXPECT_DOUBLE_EQ(stamps.back(), 3000.0);
    EXPECT_DOUBLE_EQ(getTimer(), 3000.0);
}

TEST_F(PlatformTest, TimersFireOnTheFrameTheirTimeIsReached) {
    struct Case {
        double delay;
        int iterations;
        int frames;
        int expected;
    } cases[] = {
        {3000, 1, 179, 0}, {3000, 1, 180, 1}, {3000, 1, 600, 1},  // one-shot: on the frame reaching 3000 ms
        {1000, 3, 600, 3},                                          // N times
        {1000, 0, 600, 10},                                         // forever
        {1, 0, 10, 10},                                             // shorter than a frame: once a frame
    };
    for (const auto& c : cases) {
        PlatformTest::TearDown();
        PlatformTest::SetUp();
        int count = 0;
        performWithDelay(c.delay, [&](const TimerEvent&) { ++count; }, c.iterations);
        h->frames(c.frames);
        EXPECT_EQ(count, c.expected) << "delay " << c.delay << " x" << c.iterations << " after " << c.frames << " frames";
    }
}

TEST_F(PlatformTest, TimerCancelledInsideItsCallbackOrTwiceIsHarmless) {
    int count = 0;
    Timer t;
    t = performWithDelay(100, [&](const TimerEvent& e) {
        ++count;
        if (e.count == 2) {
            t.cancel();
            t.cancel();
        }
    }, 0);
    h->frames(120);
    EXPECT_EQ(count, 2);
    EXPECT_FALSE(t.active());

    auto fired = performWithDelay(0, [](const TimerEvent&) {});
    h->frames(1);
    EXPECT_FALSE(fired.active());
    fired.cancel();  // a fired timer
    Timer().cancel();  // a null one

    // A timer cancelling another that is due in the same frame stops it.
    int second = 0;
    Timer later;
    performWithDelay(50, [&](const TimerEvent&) { later.cancel(); });
    later = performWithDelay(50, [&](const TimerEvent&) { ++second; });
    h->frames(10);
    EXPECT_EQ(second, 0);
}

TEST_F(PlatformTest, TransitionIsLinearAfterItsDelayAndCompletesOnce) {
    auto r = newRect({}, 0, 0, 10, 10);
    r.setPosition(0, 0);
    int done = 0;
    TransitionParams p;
    p.x = 100;
    p.alpha = 0;
    p.time = 1000;
    p.delay = 500;
    p.onComplete = [&] { ++done; };
    transitionTo(r, p);
    h->frames(30);  // 500 ms: the delay just ended
    EXPECT_NEAR(r.x(), 0, 1e-6);
    h->frames(30);  // 1000 ms: halfway
    EXPECT_NEAR(r.x(), 50, 1e-6);
    EXPECT_NEAR(r.alpha(), 0.5, 1e-6);
    EXPECT_NEAR(r.y(), 0, 1e-6);
    h->frames(30);
    EXPECT_NEAR(r.x(), 100, 1e-6);
    EXPECT_EQ(done, 1);
    h->frames(30);
    EXPECT_EQ(done, 1);
}

TEST_F(PlatformTest, TransitionOnRemovedOrCancelledObjectStopsQuietly) {
    auto a = newRect({}, 0, 0, 10, 10), b = newRect({}, 0, 0, 10, 10);
    int done = 0;
    TransitionParams p;
    p.x = 100;
    p.time = 500;
    p.onComplete = [&] { ++done; };
    auto ta = transitionTo(a, p);
    auto tb = transitionTo(b, p);
    h->frames(10);
    a.removeSelf();
    tb.cancel();
    const double bx = b.x();
    h->frames(60);
    EXPECT_EQ(done, 0);
    EXPECT_FALSE(ta.active());
    EXPECT_DOUBLE_EQ(b.x(), bx);
}

// A callback that keeps its own handle (to cancel itself later) must still be freed once it is
// cancelled, or every such timer, transition or listener stays in memory for good.
TEST_F(PlatformTest, CancelledCallbacksAreFreedEvenWhenTheyHoldTheirOwnHandle) {
    auto box = newRect({}, 0, 0, 10, 10);
    using Make = std::function<Cancellable(std::function<void()>)>;
    const std::vector<std::pair<std::string, Make>> cases = {
        {"timer", [](std::function<void()> fn) {
             return performWithDelay(1000, [fn](const TimerEvent&) { fn(); }, 0);
         }},
        {"transition", [&](std::function<void()> fn) {
             TransitionParams p;
             p.x = 100;
             p.time = 1000;
             p.onComplete = fn;
             return Cancellable(transitionTo(box, p));
         }},
        // A set that delivers nothing meanwhile (no key is pressed): the next add lets go.
        {"key listener", [](std::function<void()> fn) {
             return addKeyListener([fn](const KeyEvent&) { fn(); return false; });
         }},
    };
    for (const auto& [what, make] : cases) {
        auto token = std::make_shared<int>(0);
        std::weak_ptr<int> watch = token;
        auto self = std::make_shared<Cancellable>();
        *self = make([self, token] { self->cancel(); });
        token.reset();
        self->cancel();
        self.reset();
        h->frames(2);
        addKeyListener([](const KeyEvent&) { return false; });
        EXPECT_TRUE(watch.expired()) << what;
    }
}

// A headless program is stopped by SIGTERM like a windowed one (SDL turns the signal into a quit
// event that only the program loop reads), and its loop keeps real time meanwhile.
TEST(ProgramLoop, HeadlessRunStopsOnSigterm) {
    RuntimeOptions o;
    o.headless = true;
    static bool stoppedByFallback = false;
    const int rc = runProgram(o, [] {
        performWithDelay(100, [](const TimerEvent&) { std::raise(SIGTERM); });
        // Bounds the test when the signal is swallowed.
        performWithDelay(2000, [](const TimerEvent&) {
            stoppedByFallback = true;
            requestExit();
        });
    });
    EXPECT_EQ(rc, 0);
    EXPECT_FALSE(stoppedByFallback) << "SIGTERM did not stop the loop";
}
