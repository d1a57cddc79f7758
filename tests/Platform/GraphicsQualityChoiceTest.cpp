/*
 * Checks ChooseGraphicsQuality against a table that pairs adapter inputs (video memory in MiB,
 * pixel shader version as a whole number such as 20 for 2.0, vendor id and largest texture width)
 * with the quality level, desktop-resolution flag, mode size and mode format it must pick.
 */
#include "Platform/GraphicsQualityChoice.h"

#include <gtest/gtest.h>

TEST(GraphicsQualityChoice, FollowsMemoryShadersAndMaker)
{
    // Vendor ids used by the cases; only the first two let shader version 2.0 count.
    const UINT nvidia = 0x10DE, amd = 0x1002, intel = 0x8086;
    struct Case
    {
        GraphicsQualityInputs inputs;
        GraphicsQualityChoice expected;
    };
    // As one worked pair, 257 MiB with shaders 3.0 and 8192-texel textures gives level 4 at the
    // desktop resolution, while 256 MiB with the same rest gives level 3.
    const Case cases[] = {
        // Strictly above 256 MiB and 8192 texels wide for the top level.
        {{257, 30, intel, 8192}, {4, 1, 1024, 768, 22}},
        {{256, 30, intel, 8192}, {3, 1, 1024, 768, 22}},
        {{257, 30, intel, 4096}, {3, 1, 1024, 768, 22}},
        {{65, 30, intel, 8192}, {2, 0, 1024, 768, 22}},
        {{64, 30, intel, 8192}, {1, 0, 1024, 768, 22}},
        // Shaders 2.0 count only on the two makers'.
        {{512, 20, nvidia, 8192}, {4, 1, 1024, 768, 22}},
        {{512, 20, amd, 4096}, {3, 1, 1024, 768, 22}},
        {{512, 20, intel, 8192}, {1, 0, 800, 600, 22}},
        {{65, 14, intel, 2048}, {1, 0, 800, 600, 22}},
        {{64, 14, intel, 2048}, {0, 0, 800, 600, 22}},
        {{512, 13, intel, 2048}, {0, 0, 800, 600, 22}},
        // Below 16 MiB (a failed query gives 0) the 16-bit format.
        {{15, 30, nvidia, 8192}, {1, 0, 1024, 768, 23}},
        {{0, 0, 0, 0}, {0, 0, 800, 600, 23}},
    };
    for (const Case& c : cases)
    {
        const GraphicsQualityChoice choice = ChooseGraphicsQuality(c.inputs);
        // SCOPED_TRACE adds the case's inputs to every failed check below, since the five field
        // expectations do not print them.
        SCOPED_TRACE(testing::Message() << c.inputs.nVideoMemoryMiB << " MiB, ps " << c.inputs.nPixelShaderVersion
                                        << ", vendor " << c.inputs.nVendorId << ", " << c.inputs.nMaxTextureWidth);
        EXPECT_EQ(choice.nGraphicsQuality, c.expected.nGraphicsQuality);
        EXPECT_EQ(choice.nUseDesktopRes, c.expected.nUseDesktopRes);
        EXPECT_EQ(choice.nModeWidth, c.expected.nModeWidth);
        EXPECT_EQ(choice.nModeHeight, c.expected.nModeHeight);
        EXPECT_EQ(choice.nModeFormat, c.expected.nModeFormat);
    }
}
