/*
 * Checks the DXUtil gamma helpers: curves that map one 16-bit entry with a parameter, widening of
 * a ramp that holds only 8-bit values, and applying a curve to a saved ramp.
 */
#include "Render/DXUtil.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Builds a ramp with all three channels equal, with entry i set to entry(i) for i from 0 to 255.
D3DGAMMARAMP Ramp(WORD (*entry)(int i))
{
    D3DGAMMARAMP ramp;
    for (int i = 0; i < 256; ++i)
        ramp.red[i] = ramp.green[i] = ramp.blue[i] = entry(i);
    return ramp;
}
}

TEST(GammaCurves, MapEntries)
{
    struct Case
    {
        DXUtil::GammaCurve curve;
        WORD entry;
        double parameter;
        WORD expected;
    };
    // GammaLinear scales and saturates: 3×0.5 truncates to 1. The GammaPower results fit
    // 65535·(entry/65535)^(1/parameter), truncated: 16384 with 2.0 gives 32767.
    const Case cases[] = {
        {DXUtil::GammaLinear, 40000, 0.5, 20000},
        {DXUtil::GammaLinear, 65535, 1.0, 65535},
        {DXUtil::GammaLinear, 3, 0.5, 1},
        {DXUtil::GammaLinear, 60000, 1.5, 65535},  // saturates rather than wraps
        {DXUtil::GammaPower, 16384, 0.5, 4096},    // (1/4)^2 of full scale, truncated
        {DXUtil::GammaPower, 65535, 2.2, 65535},
        {DXUtil::GammaPower, 0, 2.2, 0},
        {DXUtil::GammaPower, 16384, 2.0, 32767},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.curve(c.entry, c.parameter), c.expected) << c.entry << " " << c.parameter;
}

TEST(GammaRamp, OnlyAnEightBitRampIsWidened)
{
    // Entries running 0–255 are shifted up a byte: 1 becomes 0x0100 and 255 becomes 0xFF00.
    D3DGAMMARAMP eight = Ramp([](int i) { return static_cast<WORD>(i); });
    DXUtil::WidenEightBitRamp(eight);
    EXPECT_EQ(eight.red[1], 0x0100);
    EXPECT_EQ(eight.green[128], 0x8000);
    EXPECT_EQ(eight.blue[255], 0xFF00);

    // A normal 16-bit ramp, including a dark one whose first entries are
    // small, must come through unchanged.
    for (D3DGAMMARAMP ramp : {Ramp([](int i) { return static_cast<WORD>(i * 257); }), Ramp([](int i) { return static_cast<WORD>(i * i); })})
    {
        D3DGAMMARAMP widened = ramp;
        DXUtil::WidenEightBitRamp(widened);
        EXPECT_EQ(memcmp(&widened, &ramp, sizeof(ramp)), 0);
    }
}

TEST(GammaRamp, CurveSparesTheFirstTwoEntries)
{
    D3DGAMMARAMP saved = Ramp([](int i) { return static_cast<WORD>(i * 257); });
    saved.green[0] = 7;
    saved.green[1] = 300;
    // Entries 0 and 1 keep their saved values. The rest are scaled: 2·257·0.5 gives 257, and
    // 255·257·0.5 = 32767.5 truncates to 32767.
    D3DGAMMARAMP ramp = DXUtil::ApplyGammaCurve(saved, DXUtil::GammaLinear, 0.5);
    EXPECT_EQ(ramp.green[0], 7);
    EXPECT_EQ(ramp.green[1], 300);
    EXPECT_EQ(ramp.green[2], 257);
    EXPECT_EQ(ramp.red[255], 32767);
    EXPECT_EQ(ramp.blue[100], 12850);
}
