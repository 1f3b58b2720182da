// Display list: placement, groups, removal safety and the headless picture.
#include <SDL_image.h>

#include "platform/physics.h"
#include "platform/runtime_impl.h"
#include "platform/sprite.h"
#include "platform/timer.h"
#include "support.h"

using namespace platform;

// These tests make objects with the platform's free functions and read back their geometry, their
// place in the tree and the pixels drawn for them. The variables are handles, not the objects
// themselves: a handle may outlive its object or the whole runtime, and then valid() is false,
// reads give zero or empty values and changes do nothing. The fixture's h drives the headless
// runtime: it steps frames so that timers ring, sends taps, and renders the picture. Expected
// numbers are in content coordinates, 1024 by 768.
TEST_F(PlatformTest, ObjectsAreMadeAtTheirTopLeftOrCentreAndPositionedByTheirCentre) {
    struct Case {
        const char* what;
        DisplayObject o;
        // The x and y expected are centres, though most objects are made by their top-left: the
        // rect at 10, 20 sized 100 by 50 gives 10 + 50 = 60 and 20 + 25 = 45. The circle is made
        // by its centre and is twice its radius wide. The line reports its start point, and its
        // size is the distance between its ends, 50 - 5 = 45.
        double x, y, w, h;
    } cases[] = {
        {"rect", newRect({}, 10, 20, 100, 50), 60, 45, 100, 50},
        {"rounded rect", newRoundedRect({}, 0, 0, 80, 50, 25), 40, 25, 80, 50},
        {"circle", newCircle({}, 300, 200, 10), 300, 200, 20, 20},
        {"image", newImage({}, "images/halves.png", 100, 100), 120, 110, 40, 20},
        {"image rect", newImageRect({}, "images/halves.png", 80, 40, 0, 0), 40, 20, 80, 40},
        {"line", newLine({}, 5, 6, 50, 60), 5, 6, 45, 54},
    };
    for (auto& c : cases) {
        ASSERT_TRUE(c.o.valid()) << c.what;
        EXPECT_DOUBLE_EQ(c.o.x(), c.x) << c.what;
        EXPECT_DOUBLE_EQ(c.o.y(), c.y) << c.what;
        EXPECT_DOUBLE_EQ(c.o.width(), c.w) << c.what;
        EXPECT_DOUBLE_EQ(c.o.height(), c.h) << c.what;
    }
    // A text's box: top-left at the point, sized by the box when one is given.
    TextOptions to;
    to.text = "Kolvane";
    to.left = 100;
    to.top = 100;
    to.width = 600;
    to.height = 100;
    auto t = newText({}, to);
    ASSERT_TRUE(t.valid());
    // The position read back is the centre of the box, not of the glyphs: 100 + 600 / 2 = 400, and
    // 100 + 100 / 2 = 150 below.
    EXPECT_DOUBLE_EQ(t.x(), 400);
    EXPECT_DOUBLE_EQ(t.y(), 150);
    // A picture that can't be loaded gives an invalid handle, so callers can test for it with
    // valid().
    EXPECT_EQ(newImage({}, "images/missing.png").valid(), false);
}

TEST_F(PlatformTest, ReferencePointChangeKeepsTheObjectInPlace) {
    auto r = newRect({}, 100, 100, 600, 100);
    // The centre was at 400, 150. Only the point that x and y speak of changes, so x now reads the
    // left edge, 100, while the rect stays where it was.
    r.setReferencePoint(ReferencePoint::centerLeft);
    EXPECT_DOUBLE_EQ(r.x(), 100);
    EXPECT_DOUBLE_EQ(r.y(), 150);
    r.setPosition(10, 384);  // now the left centre sits there
    auto b = r.contentBounds();
    EXPECT_DOUBLE_EQ(b.xMin, 10);
    // The left centre is at y 384 and the rect is 100 high, so its top is at 384 - 50 = 334.
    EXPECT_DOUBLE_EQ(b.yMin, 334);
    // A flip about the centre keeps the bounds.
    auto c = newRect({}, 0, 0, 40, 20);
    c.setXScale(-1);
    EXPECT_DOUBLE_EQ(c.contentBounds().xMin, 0);
    EXPECT_DOUBLE_EQ(c.contentBounds().xMax, 40);
}

TEST_F(PlatformTest, GroupsKeepInsertionOrderAndMoveObjectsOnInsert) {
    auto g1 = newGroup(), g2 = newGroup();
    auto a = newRect(g1, 0, 0, 1, 1), b = newRect(g1, 0, 0, 1, 1), c = newRect(g1, 0, 0, 1, 1);
    // Children are indexed from 0 and the last is the front one, so the order a, b, c becomes b,
    // c, a.
    a.toFront();
    EXPECT_EQ(g1.child(2), a);
    EXPECT_EQ(g1.child(0), b);
    // An object has one parent at a time: inserting b into g2 also takes it out of g1, which keeps
    // c and a.
    g2.insert(b);
    EXPECT_EQ(g1.numChildren(), 2u);
    EXPECT_EQ(b.parent(), g2);
    g2.insert(0, c);
    EXPECT_EQ(g2.child(0), c);
    // A group inside itself or inside its own descendant would make a loop in the tree, and a walk
    // up or down it would never end. The refusal leaves the existing parents as they were.
    g1.insert(g1);  // into itself: refused
    g2.insert(g1);
    g1.insert(g2);  // into its own child: refused
    EXPECT_EQ(g1.parent(), g2);
    // Groups move their children.
    g2.setPosition(100, 0);
    // c was made at 0 and is never moved itself; the 100 comes from its parent's position.
    EXPECT_DOUBLE_EQ(c.contentBounds().xMin, 100);
}

TEST_F(PlatformTest, RemovedObjectsAreSafeFromStaleCallbacks) {
    auto g = newGroup();
    auto r = newRect(g, 0, 0, 50, 50);
    auto t = Text::from(newText(g, TextOptions{"hi"}));
    auto sheet = newImageSheet("images/sheet.png", gridSheet(32, 32, 4, 128, 32));
    auto s = newSprite(g, sheet, {SequenceData{"a", {}, 1, 4, 100, 0}});
    addBody(r);
    int touched = 0;
    r.addTouch([&](const TouchEvent&) { ++touched; return true; });
    bool timerRan = false;
    // A timer that still names the objects after their group went.
    performWithDelay(100, [=, &timerRan](const TimerEvent&) {
        // Captured copies are const inside this lambda, so calls that change an object go through
        // a local copy of the handle. The copy names the same removed object.
        auto rr = r;
        rr.setPosition(5, 5);
        rr.setAlpha(0.5);
        rr.toFront();
        rr.removeSelf();
        rr.body().setLinearVelocity(1, 1);
        auto tt = t;
        tt.setText("after");
        auto ss = s;
        ss.setSequence("a");
        ss.play();
        ss.addSpriteListener([](const SpriteEvent&) {});
        transitionTo(rr, TransitionParams{});
        addBody(rr);
        Group(g).insert(rr);
        // Objects made into the group that went are not made at all (not on the stage either).
        for (DisplayObject made : {DisplayObject(newRect(g, 0, 0, 50, 50)), DisplayObject(newCircle(g, 9, 9, 9)),
                                   DisplayObject(newText(g, TextOptions{"late"})), DisplayObject(newSprite(g, sheet, {SequenceData{"a", {}, 1, 4, 100, 0}})),
                                   DisplayObject(newGroup(g)), newImageFromSheet(g, sheet, 1, 0, 0)})
            EXPECT_FALSE(made.valid());
        // Set last, so a true value also shows that the calls above came back.
        timerRan = true;
    });
    // Counted while the group is still on the stage. The group is one child there, so its removal
    // must lower the count by exactly one, and anything the callback wrongly made on the stage
    // would show up in the last check.
    const std::size_t onStage = stage().numChildren();
    g.removeSelf();
    for (auto o : {DisplayObject(r), DisplayObject(t), DisplayObject(s), DisplayObject(g)}) {
        EXPECT_FALSE(o.valid());
        EXPECT_EQ(o.x(), 0);
        EXPECT_FALSE(o.parent().valid());
    }
    EXPECT_FALSE(r.body().valid());
    // Ten frames carry the clock past the timer's 100 ms. The tap that follows lands where the
    // touchable rect used to be, and its listener must stay silent.
    h->frames(10);
    h->tap(25, 25);
    EXPECT_TRUE(timerRan);
    EXPECT_EQ(touched, 0);
    EXPECT_EQ(t.text(), "");
    EXPECT_EQ(s.frame(), 0);
    EXPECT_TRUE(findObjects([](const DisplayObject&) { return true; }, g).empty());
    EXPECT_EQ(stage().numChildren(), onStage - 1);
}

TEST_F(PlatformTest, HandlesOutliveTheRuntime) {
    auto r = newRect({}, 0, 0, 10, 10);
    auto b = addBody(r);
    auto timer = performWithDelay(10, [](const TimerEvent&) {});
    // Ends the runtime while the three handles are still held. h is empty from here on, so the
    // rest of the test may use only the handles and the free functions.
    h.reset();
    EXPECT_FALSE(r.valid());
    EXPECT_FALSE(b.valid());
    EXPECT_FALSE(timer.active());
    r.setX(3);
    b.setLinearVelocity(1, 2);
    EXPECT_FALSE(newRect({}, 0, 0, 1, 1).valid());
}

TEST_F(PlatformTest, HeadlessPictureShowsWhatTheTreeHolds) {
    auto back = newRect({}, 0, 0, 1024, 768);
    back.setFillColor({0, 0, 80, 255});
    auto red = newRect({}, 100, 100, 50, 50);
    red.setFillColor({255, 0, 0, 255});
    auto hidden = newRect({}, 100, 100, 50, 50);
    hidden.setFillColor({0, 255, 0, 255});
    // This rect lies over the red one and was made later, so if it were drawn the pixel at 125,
    // 125 would be green.
    hidden.setVisible(false);
    auto ring = newCircle({}, 500, 400, 40);
    ring.setFillColor({255, 255, 0, 255});
    ring.setStrokeColor({255, 0, 255, 255});
    ring.setStrokeWidth(6);
    auto flipped = newImage({}, "images/halves.png", 700, 100);  // red | blue
    flipped.setXScale(-1);                                     // blue | red
    auto faded = newRect({}, 300, 600, 20, 20);
    faded.setFillColor({255, 255, 255, 255});
    faded.setAlpha(0.5);
    auto line = newLine({}, 0, 700, 1024, 700);
    line.setStrokeColor({0, 255, 0, 255});
    line.setStrokeWidth(4);

    EXPECT_TRUE(sameColor(h->pixelAt(125, 125), {255, 0, 0, 255}));
    EXPECT_TRUE(sameColor(h->pixelAt(500, 400), {255, 255, 0, 255}));
    EXPECT_TRUE(sameColor(h->pixelAt(500, 360), {255, 0, 255, 255}));  // the outline at the radius
    // The image spans x 700 to 740, so 705 and 735 fall in its two halves, and the flip must have
    // swapped their colours.
    EXPECT_TRUE(sameColor(h->pixelAt(705, 110), {0, 0, 255, 255}));
    EXPECT_TRUE(sameColor(h->pixelAt(735, 110), {255, 0, 0, 255}));
    // Half white over the background 0, 0, 80: red and green are 255 / 2, about 128, and blue is
    // (255 + 80) / 2, about 168. The tolerance allows for rounding in the blend.
    EXPECT_TRUE(sameColor(h->pixelAt(310, 610), {128, 128, 168, 255}, 12));
    EXPECT_TRUE(sameColor(h->pixelAt(512, 700), {0, 255, 0, 255}));
    EXPECT_TRUE(sameColor(h->pixelAt(10, 10), {0, 0, 80, 255}));

    auto png = dir_ / "frame.png";
    ASSERT_TRUE(h->renderPng(png.string()));
    // Loading the file again shows that it is a readable picture of the full content size. The
    // surface belongs to the caller and must be freed.
    SDL_Surface* s = IMG_Load(png.c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->w, 1024);
    EXPECT_EQ(s->h, 768);
    SDL_FreeSurface(s);
}

TEST_F(PlatformTest, TextIsDrawnInItsColourAndAlignedInItsBox) {
    TextOptions o;
    o.text = "WWW";
    o.font = systemFontBold;
    o.fontSize = 60;
    o.width = 1000;
    o.height = 100;
    o.left = 0;
    o.top = 0;
    o.align = TextAlign::right;
    o.color = {0, 255, 0, 255};
    auto t = newText({}, o);
    ASSERT_TRUE(t.valid());
    h->render();
    // Tells whether the columns from x0 up to, but not including, x1 hold at least one pixel near
    // the text's green. The wide tolerance lets in slightly blended glyph pixels.
    auto green = [&](int x0, int x1) {
        for (int x = x0; x < x1; ++x)
            for (int y = 0; y < 100; ++y)
                if (sameColor(h->pixel(x, y), {0, 255, 0, 255}, 40)) return true;
        return false;
    };
    // The box runs from 0 to 1000, so right-aligned text must reach the last 200 columns and leave
    // the first 400 empty. Left-aligned text would fail on both counts.
    EXPECT_TRUE(green(800, 1000));
    EXPECT_FALSE(green(0, 400));
}

// A clock or a score set on every frame makes a new picture each time; the runtime's record of
// the pictures it must release at its end may not grow with them.
TEST_F(PlatformTest, TextSetEveryFrameKeepsTheRuntimesPictureRecordSmall) {
    TextOptions o;
    o.text = "0";
    auto t = newText({}, o);
    // The number differs on each turn, so no call can be skipped as setting the same text again.
    for (int i = 1; i <= 2000; ++i) t.setText(std::to_string(i));
    // The bound is loose on purpose: released pictures may linger for a while, but 2000 changes
    // may not leave 2000 records.
    EXPECT_LT(h->runtime().impl().allPictures.size(), 200u);
    EXPECT_EQ(t.text(), "2000");
}

// What a script waits for is a text a player could see: hidden, transparent, inside a hidden or
// transparent group, or removed, it does not count.
TEST_F(PlatformTest, ShownTextsLeaveOutHiddenTransparentAndRemovedTexts) {
    auto text = [](const Group& g, const std::string& s) {
        TextOptions o;
        o.text = s;
        return newText(g, o);
    };
    auto shownGroup = newGroup(), hiddenGroup = newGroup(), clearGroup = newGroup();
    // The texts put into these two groups stay visible and opaque themselves, so only a check that
    // looks at their parents can leave them out.
    hiddenGroup.setVisible(false);
    clearGroup.setAlpha(0);
    text({}, "top level");
    text(shownGroup, "in a group");
    text({}, "hidden").setVisible(false);
    text({}, "transparent").setAlpha(0);
    text(hiddenGroup, "in a hidden group");
    text(clearGroup, "in a transparent group");
    text({}, "removed").removeSelf();
    // Only an alpha of 0 counts as transparent; at 0.05 the text is still listed.
    text({}, "faint").setAlpha(0.05);
    std::vector<std::string> shown;
    for (const auto& t : h->shownTexts()) shown.push_back(t.text());
    EXPECT_EQ(shown, (std::vector<std::string>{"in a group", "top level", "faint"}));  // groups came first
}
