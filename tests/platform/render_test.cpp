// Drawing: opaque pictures copied without blending look as blended ones did; the window's choice of
// renderer from what the GL driver says it is.
#include <SDL_image.h>

#include <vector>

#include "platform/runtime_impl.h"
#include "platform/sprite.h"
#include "support.h"

using namespace platform;

namespace {

/// 40 x 20: the left half opaque green, the right half fully transparent.
void writeHoledImage(const fs::path& file) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 40, 20, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_FillRect(s, nullptr, 0x00000000);
    SDL_Rect left{0, 0, 20, 20};
    SDL_FillRect(s, &left, 0xFF00FF00);
    IMG_SavePNG(s, file.c_str());
    SDL_FreeSurface(s);
}

}  // namespace

// The same opaque picture drawn whole and faded in one frame, directly and inside a faded group:
// only the whole one may skip blending. A picture with transparent pixels is never copied as is.
TEST_F(PlatformTest, OpaquePicturesAreCopiedOnlyWhereThatLooksTheSame) {
    writeHoledImage(dir_ / "res/images/holes.png");
    newRect({}, 0, 0, 1024, 768).setFillColor({255, 255, 255, 255});
    newImage({}, "images/halves.png", 100, 100);              // red | blue
    newImage({}, "images/halves.png", 200, 100).setAlpha(0.5);
    auto faded = newGroup();
    faded.setAlpha(0.5);
    newImage(faded, "images/halves.png", 300, 100);
    newImage({}, "images/holes.png", 400, 100);               // green | nothing

    struct Case {
        int x, y;
        Color want;
        const char* what;
    } cases[] = {
        {110, 110, {255, 0, 0, 255}, "whole, left half"},
        {130, 110, {0, 0, 255, 255}, "whole, right half"},
        {230, 110, {128, 128, 255, 255}, "faded itself, over white"},
        {330, 110, {128, 128, 255, 255}, "in a faded group, over white"},
        {410, 110, {0, 255, 0, 255}, "holed, its opaque half"},
        {430, 110, {255, 255, 255, 255}, "holed, the white behind its transparent half"},
    };
    h->render();
    for (const auto& c : cases) {
        Color got = h->pixel(c.x, c.y);
        EXPECT_TRUE(sameColor(got, c.want, 6)) << c.what << ": " << int(got.r) << "," << int(got.g) << "," << int(got.b);
    }
    auto& pictures = h->runtime().impl().pictures;
    auto opaque = [&](const std::string& name) {
        for (auto& [path, pic] : pictures)
            if (path.ends_with(name)) return pic->opaque;
        ADD_FAILURE() << name << " not loaded";
        return false;
    };
    EXPECT_TRUE(opaque("halves.png"));
    EXPECT_FALSE(opaque("holes.png"));
}

TEST(RendererChoice, SoftwareRasterisersAreToldFromGpusByTheirGlName) {
    struct Case {
        const char* glRenderer;
        bool software;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"Gallium 0.4 on llvmpipe (LLVM 3.4, 128 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        // Real GPUs, some of whose drivers carry LLVM's name too.
        {"AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
        {"", false},  // not a GL renderer: its flags decide
    };
    for (const auto& c : cases) EXPECT_EQ(detail::glDrawsInSoftware(c.glRenderer), c.software) << c.glRenderer;
}

namespace {

/// 64 x 48, every pixel opaque and of its own colour, so that any change in which source pixel
/// lands where (or how neighbours are mixed) shows.
void writeOpaquePattern(const fs::path& file) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 64, 48, 32, SDL_PIXELFORMAT_ARGB8888);
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x)
            reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch)[x] =
                0xFF000000u | Uint32(x * 4) << 16 | Uint32(y * 5) << 8 | Uint32((x * 7 + y * 11) % 256);
    IMG_SavePNG(s, file.c_str());
    SDL_FreeSurface(s);
}

std::vector<Uint32> framePixels(const SDL_Surface& s) {
    std::vector<Uint32> out;
    for (int y = 0; y < s.h; ++y) {
        const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s.pixels) + y * s.pitch);
        out.insert(out.end(), row, row + s.w);
    }
    return out;
}

}  // namespace

// Every way a picture is drawn (moved by fractions, scaled, flipped, rotated, cut from a sheet,
// partly off the screen, faded), with both smoothings: the frame is the same pixel for pixel
// whether the opaque pictures are copied or blended.
TEST_F(PlatformTest, CopyingOpaquePicturesChangesNoPixelOfAnyDraw) {
    writeOpaquePattern(dir_ / "res/images/pattern.png");
    for (const char* smoothing : {"nearest", "linear"}) {
        SCOPED_TRACE(smoothing);
        h.reset();
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, smoothing);
        h = std::make_unique<platform::Harness>();
        // A backdrop of stripes under everything: a draw that blends where it should copy, or
        // copies where it should blend, shows against it.
        for (int i = 0; i < 32; ++i) newRect({}, i * 32, 0, 16, 768).setFillColor({255, 255, 255, 255});
        auto at = [](DisplayObject o, double x, double y, double sx, double sy, double degrees) {
            o.setPosition(x, y);
            o.setScale(sx, sy);
            o.setRotation(degrees);
        };
        at(newImage({}, "images/pattern.png"), 60, 60, 1, 1, 0);
        at(newImage({}, "images/pattern.png"), 160.5, 60.25, 1, 1, 0);
        at(newImage({}, "images/pattern.png"), 300, 80, 2.7, 1.3, 0);
        at(newImage({}, "images/pattern.png"), 450, 60, 0.4, 0.45, 0);
        at(newImage({}, "images/pattern.png"), 550, 60, -1, 1, 0);
        at(newImage({}, "images/pattern.png"), 650, 60, 1, -1.5, 0);
        at(newImage({}, "images/pattern.png"), 80, 250, 1, 1, 30);
        at(newImage({}, "images/pattern.png"), 250, 250, 1, 1, 90);
        at(newImage({}, "images/pattern.png"), 450, 250, 1.8, 0.7, -17);
        at(newImage({}, "images/pattern.png"), 10, 400, 1.5, 1.5, 0);      // partly off the left edge
        at(newImage({}, "images/pattern.png"), 1010, 760, 1, 1, 45);       // off the bottom-right corner
        at(newImageRect({}, "images/pattern.png", 333, 77), 700, 250, 1, 1, 0);
        // Frames of one opaque sheet, and of a sheet whose frames are partly transparent.
        auto sheet = newImageSheet("images/pattern.png", gridSheet(16, 16, 12, 64, 48));
        at(newImageFromSheet({}, sheet, 6), 100, 500, 3.1, 2.2, 0);
        at(newImageFromSheet({}, sheet, 11), 250, 500, 2, 2, 60);
        writeHoledImage(dir_ / "res/images/holes.png");
        auto holed = newImageSheet("images/holes.png", gridSheet(20, 20, 2, 40, 20));
        at(newImageFromSheet({}, holed, 1), 400, 500, 2.5, 2.5, 0);  // its opaque frame
        at(newImageFromSheet({}, holed, 2), 500, 500, 2.5, 2.5, 0);  // its transparent one
        auto see = newImage({}, "images/pattern.png");
        at(see, 650, 520, 1.3, 1.3, 10);
        see.setAlpha(0.6);
        auto faded = newGroup();
        faded.setAlpha(0.4);
        at(newImage(faded, "images/pattern.png"), 800, 520, 2, 2, 0);

        h->render();
        auto& im = h->runtime().impl();
        const auto copied = framePixels(*im.target);
        int opaquePictures = 0;
        for (auto& [path, pic] : im.pictures) {
            opaquePictures += pic->opaque;
            pic->opaque = false;
        }
        EXPECT_EQ(opaquePictures, 1);  // the pattern; the holed sheet is not
        h->render();
        const auto blended = framePixels(*im.target);
        ASSERT_EQ(copied.size(), blended.size());
        int differing = 0, first = -1;
        for (std::size_t i = 0; i < copied.size(); ++i)
            if (copied[i] != blended[i] && differing++ == 0) first = static_cast<int>(i);
        EXPECT_EQ(differing, 0) << "first at (" << first % 1024 << ", " << first / 1024 << ")";
    }
    SDL_ResetHint(SDL_HINT_RENDER_SCALE_QUALITY);
}
