// The asset data modules and the sheets drawn for them.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "shared/cat1.h"
#include "shared/cat2.h"
#include "shared/explosion.h"
#include "shared/guy.h"
#include "shared/shapes.h"
#include "tools/fighter/sequences.h"

namespace {

// Frame numbers start at 1 and the range is inclusive: "walk" has first 136 and count 12, so it
// ends at 136 + 12 - 1 = 147.
struct SequenceRow {
    const char* name;
    int sheet, first, count, ms;
    bool loops;
};

// The game's sequence list: sheet, first frame, number of frames, ms, loops.
const SequenceRow sequenceTable[] = {
    {"bombjump", 1, 1, 1, 2400, false},        {"bombpick", 1, 2, 12, 800, false},
    {"bombstand", 1, 14, 4, 2400, true},       {"bombwalk", 1, 18, 10, 1000, true},
    {"gunfire", 1, 28, 5, 2400, false},        {"gunjump", 1, 33, 1, 2400, false},
    {"gunpick", 1, 34, 12, 800, false},        {"gunstand", 1, 46, 4, 2400, true},
    {"gunwalk", 1, 50, 10, 1000, true},        {"jump", 1, 60, 1, 2400, false},
    {"pistolfire", 1, 61, 3, 2400, false},     {"pistoljump", 1, 64, 1, 2400, false},
    {"pistolpick", 1, 65, 12, 800, false},     {"pistolstand", 1, 77, 4, 2400, true},
    {"pistolwalk", 1, 81, 10, 1000, true},     {"attack", 1, 91, 6, 400, false},
    {"attackX", 1, 91, 6, 400, true},          {"stand", 1, 97, 4, 2400, true},
    {"stickhit", 1, 101, 9, 700, false},       {"stickjump", 1, 109, 1, 2400, false},
    {"stickpick", 1, 110, 12, 800, false},     {"stickstand", 1, 122, 4, 2400, true},
    {"stickwalk", 1, 126, 10, 1000, true},     {"walk", 1, 136, 12, 900, true},
    {"aidpick", 2, 1, 12, 800, false},         {"bombfjumpkick", 2, 13, 6, 300, false},
    {"bombjumpkick", 2, 19, 6, 300, false},    {"bombthrow", 2, 25, 4, 800, false},
    {"fjumpkick", 2, 29, 6, 300, false},       {"gunfjumpkick", 2, 35, 6, 300, false},
    {"hit1", 2, 41, 5, 400, false},            {"hit2", 2, 46, 3, 400, false},
    {"hit3", 2, 49, 3, 400, false},            {"hit4", 2, 52, 15, 1000, false},
    {"jumpkick", 2, 67, 7, 300, false},        {"pistolfjumpkick", 2, 74, 6, 300, false},
    {"pistoljumpkick", 2, 80, 6, 300, false},  {"attack1", 2, 86, 5, 500, false},
    {"attack2", 2, 91, 5, 500, false},         {"attack3", 2, 96, 5, 500, false},
    {"attack4", 2, 101, 5, 500, false},        {"stickfjumpkick", 2, 106, 6, 300, false},
    {"stickjumpkick", 2, 112, 6, 300, false},  {"throw", 2, 118, 10, 2400, false},
};

// The table holds only sheets 1 and 2; a number other than 1 gives cat2.
const FrameDataModule& fighterSheet(int sheet) { return sheet == 1 ? cat1 : cat2; }

TEST(FrameData, SheetsHoldEveryFrameTheSequencesUse) {
    // 147 is the last frame of "walk" (136 + 12 - 1), and 127 the last of "throw" (118 + 10 - 1),
    // the highest numbers used on each sheet.
    EXPECT_GE(cat1.getSheet().frames.size(), 147u);
    EXPECT_GE(cat2.getSheet().frames.size(), 127u);
    EXPECT_GE(explosion.getSheet().frames.size(), 10u);  // "explode": frames 1 to 10
    for (const auto& row : sequenceTable) {
        int last = row.first + row.count - 1;
        EXPECT_LE(last, int(fighterSheet(row.sheet).getSheet().frames.size())) << row.name;
    }
}

TEST(FrameData, DrawnSequencesMatchTheGamesList) {
    const auto& drawn = fighterart::sequences();
    // Rows are compared by position, so both lists must have the same order. The sizes have to
    // match first, or the loop could index past the table's end.
    ASSERT_EQ(drawn.size(), std::size(sequenceTable));
    for (size_t i = 0; i < drawn.size(); ++i) {
        const auto& want = sequenceTable[i];
        const auto& got = drawn[i];
        EXPECT_EQ(got.name, want.name);
        EXPECT_EQ(got.sheet, want.sheet) << want.name;
        EXPECT_EQ(got.first, want.first) << want.name;
        EXPECT_EQ(got.count, want.count) << want.name;
        EXPECT_EQ(got.ms, want.ms) << want.name;
        EXPECT_EQ(got.loops, want.loops) << want.name;
    }
}

TEST(FrameData, SharedFramesAreDrawnOnce) {
    auto sheet1 = fighterart::sheetFrames(1);
    // The fatal check guards the index 108 below. The vector starts at 0 while frames start at 1,
    // so frame f sits at f - 1.
    ASSERT_GE(sheet1.size(), 109u);
    // Frame 109 closes the stick blow and is the stick jump; "attackX" is "attack" looping.
    EXPECT_EQ(sheet1[108]->sequence->name, "stickhit");
    // "stickhit" starts at frame 101, so frame 109 is its ninth drawing, index 8 counted from 0.
    // "stickjump" also begins at 109, and this pins which of the two owns the shared drawing.
    EXPECT_EQ(sheet1[108]->index, 8);
    for (int f = 91; f <= 96; ++f) EXPECT_EQ(sheet1[f - 1]->sequence->name, "attack") << f;
}

// Pairs a picture with the data module that describes it. The pointer refers to a global module
// and owns nothing.
struct Module {
    const char* image;
    const FrameDataModule* module;
};

const Module modules[] = {
    {"images/cat1.png", &cat1},
    {"images/cat2.png", &cat2},
    {"images/explosion.png", &explosion},
    {"images/guy.png", &guy},
};

// The caller owns the surface and must destroy it. On a missing or broken file cairo returns an
// error surface, not null, so callers check the status before using it.
cairo_surface_t* load(const std::string& image) {
    return cairo_image_surface_create_from_png((std::string(KOLVANE_RESOURCE_DIR) + "/" + image).c_str());
}

TEST(FrameData, FramesLieInsideTheirImage) {
    for (const auto& m : modules) {
        SCOPED_TRACE(m.image);
        cairo_surface_t* png = load(m.image);
        ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
        auto sheet = m.module->getSheet();
        EXPECT_EQ(sheet.sheetContentWidth, cairo_image_surface_get_width(png));
        EXPECT_EQ(sheet.sheetContentHeight, cairo_image_surface_get_height(png));
        for (size_t i = 0; i < sheet.frames.size(); ++i) {
            const auto& f = sheet.frames[i];
            // Two bounds are checked: the frame's rectangle lies within the sheet picture, and the
            // same rectangle, moved by its source offset, lies within the untrimmed source size.
            // Touching the far edge is allowed, hence `<=`.
            EXPECT_TRUE(f.width > 0 && f.height > 0 && f.x >= 0 && f.y >= 0 &&
                        f.x + f.width <= sheet.sheetContentWidth && f.y + f.height <= sheet.sheetContentHeight &&
                        f.sourceX + f.width <= f.sourceWidth && f.sourceY + f.height <= f.sourceHeight)
                << "frame " << i + 1;
        }
        cairo_surface_destroy(png);
    }
}

// Where a frame's art is opaque, in frame pixels.
struct Extent {
    // All four edges are inclusive pixel positions. A right of -1 means that no opaque pixel was
    // found.
    int left, top, right, bottom;
};

Extent opaqueExtent(cairo_surface_t* png, const platform::SheetFrame& f) {
    // The box starts inside out, so the first opaque pixel sets all four edges through min and
    // max. In a 50 by 80 frame whose only opaque pixel is (7, 9), {50, 80, -1, -1} becomes {7, 9,
    // 7, 9}.
    Extent e{f.width, f.height, -1, -1};
    const unsigned char* data = cairo_image_surface_get_data(png);
    const int stride = cairo_image_surface_get_stride(png);
    for (int y = 0; y < f.height; ++y) {
        // The stride counts bytes, so the row offset is added before the cast to 32-bit pixels;
        // f.x counts pixels and is added after it.
        const auto* row = reinterpret_cast<const uint32_t*>(data + (f.y + y) * stride) + f.x;
        for (int x = 0; x < f.width; ++x) {
            // In cairo's ARGB32 format the top byte is alpha. Values 0 to 15 count as empty, so a
            // faint trace at the border does not widen the box.
            if ((row[x] >> 24) < 16) continue;
            e = {std::min(e.left, x), std::min(e.top, y), std::max(e.right, x), std::max(e.bottom, y)};
        }
    }
    return e;
}

TEST(FighterArt, NothingIsCutOffAndStandingFeetRestOnTheFrameBottom) {
    for (int sheetNo : {1, 2}) {
        cairo_surface_t* png = load(sheetNo == 1 ? "images/cat1.png" : "images/cat2.png");
        ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
        // Cairo requires a flush before the pixel memory is read directly.
        cairo_surface_flush(png);
        auto sheet = fighterSheet(sheetNo).getSheet();
        for (size_t i = 0; i < sheet.frames.size(); ++i) {
            const auto& f = sheet.frames[i];
            Extent e = opaqueExtent(png, f);
            // Fatal, because an empty frame has no edges to judge. The checks below need at least
            // one clear column left and right and one clear row on top.
            ASSERT_GE(e.right, 0) << "sheet " << sheetNo << " frame " << i + 1 << " is empty";
            // Only the soles (or a fighter lying on the ground) may touch the frame's edge.
            EXPECT_TRUE(e.left > 0 && e.top > 0 && e.right < f.width - 1)
                << "sheet " << sheetNo << " frame " << i + 1;
        }
        if (sheetNo == 1) {
            // "stand", frames 97 to 100: the shadow goes at the sprite's y + height / 2.
            for (int frame = 97; frame <= 100; ++frame) {
                Extent e = opaqueExtent(png, sheet.frames[frame - 1]);
                // The lowest opaque row may be at most five rows above the last one: in a frame
                // 100 high, rows 94 to 99 pass. Feet drawn higher would seem to float above the
                // shadow.
                EXPECT_GE(e.bottom, sheet.frames[frame - 1].height - 6) << frame;
            }
        }
        cairo_surface_destroy(png);
    }
}

TEST(FrameData, GuyNamesItsFrames) {
    auto sheet = guy.getSheet();
    EXPECT_EQ(sheet.frames.size(), 58u);
    EXPECT_EQ(sheet.sheetContentWidth, 256);
    EXPECT_EQ(sheet.sheetContentHeight, 1024);
    EXPECT_EQ(guy.getFrameIndex("standing-1"), 1);
    auto walking1 = guy.getFrameIndex("walking-1"), walking8 = guy.getFrameIndex("walking-8");
    // The lookups return optionals, so both are checked before being dereferenced. The difference
    // of 7 then shows that eight walking frames span consecutive numbers.
    ASSERT_TRUE(walking1 && walking8);
    EXPECT_EQ(*walking8 - *walking1, 7);
    EXPECT_TRUE(guy.getFrameIndex("hit-6").has_value());
    // Unknown names, near misses included, are absent; the fighter sheets have no names at all.
    for (const char* name : {"", "walking-0", "walking-9", "Walking-1", "walking-1 ", "walking"})
        EXPECT_EQ(guy.getFrameIndex(name), std::nullopt) << '"' << name << '"';
    EXPECT_EQ(cat1.getFrameIndex("walking-1"), std::nullopt);
}

// Flattens the "guy" fixtures into one list in fixture order, with a radius placed after its
// shape, so that two results can be compared number by number.
std::vector<double> coordinates(const PhysicsData& d) {
    std::vector<double> all;
    for (const Fixture& f : d.get("guy")) {
        all.insert(all.end(), f.shape.begin(), f.shape.end());
        if (f.radius) all.push_back(*f.radius);
    }
    return all;
}

// Scaling must not write back into the shared shape data. Two calls in a row with 2 must both give
// twice the base, not four times on the second, and a last call with 1 must still return the base.
TEST(Shapes, ScaleMultipliesEveryCoordinateOfThatCallOnly) {
    auto unscaled = shapes.physicsData(), one = shapes.physicsData(1);
    auto base = coordinates(one);
    ASSERT_FALSE(base.empty());
    EXPECT_EQ(coordinates(unscaled), base);
    auto first = shapes.physicsData(2);
    auto second = shapes.physicsData(2);
    for (const auto* doubled : {&first, &second}) {
        auto c = coordinates(*doubled);
        ASSERT_EQ(c.size(), base.size());
        for (size_t i = 0; i < c.size(); ++i) EXPECT_DOUBLE_EQ(c[i], 2 * base[i]) << i;
    }
    EXPECT_EQ(coordinates(shapes.physicsData(1)), base);
}

TEST(Shapes, GuyFixtures) {
    auto d = shapes.physicsData();
    EXPECT_EQ(d.data.size(), 1u);
    const auto& fixtures = d.get("guy");
    ASSERT_GT(fixtures.size(), 4u);
    for (const Fixture& f : fixtures) {
        EXPECT_EQ(f.density, 2);
        EXPECT_EQ(f.friction, 0);
        EXPECT_EQ(f.bounce, 0);
        EXPECT_EQ(f.filter.categoryBits, 1);
        EXPECT_EQ(f.filter.maskBits, 65535);
        EXPECT_EQ(f.filter.groupIndex, 0);
        // A polygon the physics engine accepts: 3 to 8 corners, convex, turning one way.
        ASSERT_TRUE(f.shape.size() % 2 == 0 && f.shape.size() >= 6 && f.shape.size() <= 16);
        // Corners are stored as x, y pairs, so ten numbers make five corners.
        const size_t n = f.shape.size() / 2;
        int left = 0, right = 0;
        for (size_t i = 0; i < n; ++i) {
            // The modulo wraps past the last corner, so the edges that close the polygon are
            // tested too.
            auto at = [&](size_t k) { return std::pair{f.shape[2 * (k % n)], f.shape[2 * (k % n) + 1]}; };
            auto [ax, ay] = at(i);
            auto [bx, by] = at(i + 1);
            auto [cx, cy] = at(i + 2);
            // The cross product of two successive edges gives the turn at the middle corner. For
            // (0,0), (1,0), (1,1) it is 1 * 1 - 0 * 0 = 1, counted as left. Zero counts as right,
            // so a straight corner fits only a polygon that otherwise turns right.
            double turn = (bx - ax) * (cy - by) - (by - ay) * (cx - bx);
            (turn > 0 ? left : right) += 1;
        }
        EXPECT_TRUE(left == 0 || right == 0) << "a concave fixture";
    }
    EXPECT_TRUE(d.get("nobody").empty());
    EXPECT_EQ(d.getFixtureId("guy", 1), "");
    EXPECT_EQ(d.getFixtureId("guy", int(fixtures.size())), "");
    // Fixture numbers run from 1 to the size: 0 and size + 1 give no id, and neither does an
    // unknown body name.
    EXPECT_EQ(d.getFixtureId("guy", 0), std::nullopt);
    EXPECT_EQ(d.getFixtureId("guy", int(fixtures.size()) + 1), std::nullopt);
    EXPECT_EQ(d.getFixtureId("nobody", 1), std::nullopt);
}

}  // namespace
