// Sprites over image sheets: sequences, frames and the timing of their events.
#include <string>
#include <vector>

#include "platform/sprite.h"
#include "support.h"

using namespace platform;

namespace {
std::string phaseName(SpritePhase p) {
    return p == SpritePhase::began ? "began" : p == SpritePhase::next ? "next" : "ended";
}

/// 4 frames of 32 x 32; "once" shows frames 2 to 4 in 150 ms (50 ms a frame = 3 frames of the loop).
struct SpriteFixture : PlatformTest {
    Sprite make() {
        auto sheet = newImageSheet("images/sheet.png", gridSheet(32, 32, 4, 128, 32));
        return newSprite({}, sheet, {SequenceData{"loop", {}, 1, 4, 4 * frameMs, 0}, SequenceData{"once", {}, 2, 3, 150, 1}});
    }
    std::vector<std::string> events;
    Listener record(Sprite& s) {
        return s.addSpriteListener([this](const SpriteEvent& e) {
            events.push_back(phaseName(e.phase) + " " + e.sequence + " " + std::to_string(e.frame));
        });
    }
};
}  // namespace

TEST_F(SpriteFixture, ListenerAttachedRightAfterPlayGetsBegan) {
    auto s = make();
    s.setSequence("once");
    s.play();
    record(s);  // after play, as the game does
    h->frames(1);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), "began once 1");
}

TEST_F(SpriteFixture, OnceSequenceStepsThroughItsFramesThenEndsOnTheLast) {
    auto s = make();
    record(s);
    s.setSequence("once");
    s.play();
    h->frames(12);
    EXPECT_EQ(events, (std::vector<std::string>{"began once 1", "next once 2", "next once 3", "ended once 3"}));
    EXPECT_EQ(s.frame(), 3);
    EXPECT_FALSE(s.isPlaying());
    // Playing again after the end starts over.
    events.clear();
    s.play();
    h->frames(4);
    EXPECT_EQ(events, (std::vector<std::string>{"began once 1", "next once 2"}));
}

TEST_F(SpriteFixture, LoopingSequenceWrapsWithoutEnding) {
    auto s = make();
    record(s);
    s.play();  // "loop": one frame a loop frame
    h->frames(5);
    EXPECT_EQ(events, (std::vector<std::string>{"began loop 1", "next loop 2", "next loop 3", "next loop 4", "next loop 1",
                                                "next loop 2"}));
}

TEST_F(SpriteFixture, SetSequenceWithoutPlayRestsOnItsFirstFrame) {
    auto s = make();
    record(s);
    s.play();
    h->frames(2);
    s.setSequence("once");
    EXPECT_EQ(s.sequence(), "once");
    EXPECT_EQ(s.frame(), 1);
    events.clear();
    h->frames(30);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(s.frame(), 1);
    // It shows sheet frame 2 (green).
    s.setPosition(16, 16);
    EXPECT_TRUE(sameColor(h->pixelAt(16, 16), {0, 255, 0, 255}));
    s.setFrame(3);
    EXPECT_TRUE(sameColor(h->pixelAt(16, 16), {255, 255, 255, 255}));
    s.setSequence("nope");  // unknown: nothing changes
    EXPECT_EQ(s.sequence(), "once");
}

TEST_F(SpriteFixture, ListenersMayRemoveThemselvesAndAddOthersInsideAnEvent) {
    auto s = make();
    int first = 0, second = 0;
    Listener self;
    self = s.addSpriteListener([&](const SpriteEvent& e) {
        ++first;
        if (e.phase == SpritePhase::next) {
            self.remove();
            s.addSpriteListener([&](const SpriteEvent&) { ++second; });
        }
    });
    s.play();
    h->frames(3);
    EXPECT_EQ(first, 2);   // began, then the first next
    EXPECT_EQ(second, 2);  // the two later nexts, not the one it was added in
}

TEST_F(SpriteFixture, PlayInsideEndedDeliversTheNewBeganInTheSameFrame) {
    auto s = make();
    std::uint64_t endedAt = 0, beganAt = 0;
    s.addSpriteListener([&](const SpriteEvent& e) {
        if (e.phase == SpritePhase::ended) {
            endedAt = frameCount();
            s.setSequence("loop");
            s.play();
            s.addSpriteListener([&](const SpriteEvent& e2) {
                if (e2.phase == SpritePhase::began) beganAt = frameCount();
            });
        }
    });
    s.setSequence("once");
    s.play();
    h->frames(12);
    ASSERT_NE(endedAt, 0u);
    EXPECT_EQ(beganAt, endedAt);
}

TEST_F(PlatformTest, TrimmedFramesKeepTheirPlaceInTheUntrimmedFrame) {
    // Frame 1: the red square drawn 10 px in from the left of a 64 x 32 frame.
    SheetOptions opt;
    opt.frames.push_back(SheetFrame{0, 0, 32, 32, 10, 0, 64, 32});
    opt.sheetContentWidth = 128;
    opt.sheetContentHeight = 32;
    auto sheet = newImageSheet("images/sheet.png", opt);
    auto s = newSprite({}, sheet, {SequenceData{"a", {}, 1, 1, 0, 0}});
    EXPECT_DOUBLE_EQ(s.width(), 64);
    s.setPosition(32, 16);  // box from 0 to 64
    EXPECT_FALSE(sameColor(h->pixelAt(5, 16), {255, 0, 0, 255}));
    EXPECT_TRUE(sameColor(h->pixelAt(12, 16), {255, 0, 0, 255}));
    EXPECT_FALSE(sameColor(h->pixelAt(45, 16), {255, 0, 0, 255}));
    EXPECT_FALSE(newImageSheet("images/sheet.png", SheetOptions{}).valid());
}
