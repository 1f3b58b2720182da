// The window's choice of renderer from what the GL driver says it is.
#include "platform/runtime_impl.h"
#include "support.h"

using namespace platform;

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
