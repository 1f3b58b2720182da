// Drawing: opaque pictures copied without blending look as blended ones did; the window's choice of
// renderer from what the GL driver says it is.
#include <SDL_image.h>

#include "platform/runtime_impl.h"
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
