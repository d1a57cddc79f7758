#include "OverlayPixels.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
const uint32_t kWhite = 0x00FFFFFF;
const uint32_t kBlack = 0x00000000;

std::vector<uint8_t> PackRow(const std::vector<uint32_t>& row, bool bConverted, EOverlayLayout layout)
{
    // One spare group past the end shows any write beyond the row.
    std::vector<uint8_t> out((row.size() + 1) / 2 * 4 + 4, 0xEE);
    PackOverlayRow(row.data(), static_cast<int>(row.size()), bConverted, layout, out.data());
    return out;
}
}

TEST(OverlayPixels, PacksPixelPairsInTheLayoutsByteOrder)
{
    struct Case
    {
        const char* name;
        std::vector<uint32_t> row;
        bool bConverted;
        EOverlayLayout layout;
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        {"white black UYVY",
         {kWhite, kBlack},
         false,
         EOverlayLayout::UYVY,
         {128, 233, 128, 16, 0xEE, 0xEE, 0xEE, 0xEE}},
        {"white black YUY2",
         {kWhite, kBlack},
         false,
         EOverlayLayout::YUY2,
         {233, 128, 16, 128, 0xEE, 0xEE, 0xEE, 0xEE}},
        {"white pair", {kWhite, kWhite}, false, EOverlayLayout::UYVY, {129, 233, 129, 233, 0xEE, 0xEE, 0xEE, 0xEE}},
        // Odd width: the last pixel pairs with itself and nothing past its group is written.
        {"odd width",
         {kWhite, kBlack, kWhite},
         false,
         EOverlayLayout::UYVY,
         {128, 233, 128, 16, 129, 233, 129, 233, 0xEE, 0xEE, 0xEE, 0xEE}},
        // Shader-converted frames: luma in red, red chroma in green, blue chroma in blue.
        {"converted UYVY",
         {0x006432C8, 0x006E4664},
         true,
         EOverlayLayout::UYVY,
         {150, 100, 60, 110, 0xEE, 0xEE, 0xEE, 0xEE}},
        {"converted YUY2",
         {0x006432C8, 0x006E4664},
         true,
         EOverlayLayout::YUY2,
         {100, 150, 110, 60, 0xEE, 0xEE, 0xEE, 0xEE}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PackRow(c.row, c.bConverted, c.layout), c.expected) << c.name;
}

TEST(OverlayPixels, FrameRowsFollowBothPitches)
{
    // Three pixels a row with one pixel of padding in the source and
    // 12 bytes of room in the destination.
    const uint32_t kPad = 0x00FF0000;
    const uint32_t source[2][4] = {{kWhite, kWhite, kWhite, kPad}, {kBlack, kBlack, kBlack, kPad}};
    uint8_t dest[2][12];
    memset(dest, 0xEE, sizeof(dest));
    PackOverlayFrame(reinterpret_cast<const uint8_t*>(source), 16, 3, 2, false, EOverlayLayout::YUY2, &dest[0][0], 12);

    const uint8_t white[4] = {233, 129, 233, 129};
    const uint8_t black[4] = {16, 128, 16, 128};
    for (int group = 0; group < 2; ++group)
    {
        EXPECT_EQ(memcmp(&dest[0][group * 4], white, 4), 0) << "row 0 group " << group;
        EXPECT_EQ(memcmp(&dest[1][group * 4], black, 4), 0) << "row 1 group " << group;
    }
    EXPECT_EQ(dest[0][8], 0xEE);
    EXPECT_EQ(dest[1][8], 0xEE);
}

TEST(OverlayPixels, FlippedFrameUsesTheShadersCoefficientsBottomUp)
{
    const uint32_t kRed = 0x00FF0000, kGreen = 0x0000FF00, kBlue = 0x000000FF;
    // Three pixels a row: the last one pairs with itself.
    const uint32_t source[2][3] = {{kRed, kBlack, kBlue}, {kBlue, kGreen, kRed}};
    uint8_t dest[2][12];
    memset(dest, 0xEE, sizeof(dest));
    PackOverlayFrameFlipped(reinterpret_cast<const uint8_t*>(source), 12, 3, 2, &dest[0][0], 12);

    // U Y0 V Y1, each truncated: red gives luma 81.5, blue 40.99, green 144.5.
    const uint8_t expected[2][12] = {
        {146, 40, 72, 144, 90, 81, 239, 81, 0xEE, 0xEE, 0xEE, 0xEE},  // the source's last row
        {109, 81, 183, 16, 239, 40, 109, 40, 0xEE, 0xEE, 0xEE, 0xEE}, // its first row
    };
    for (int row = 0; row < 2; ++row)
    {
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(dest[row][i], expected[row][i]) << "row " << row << " byte " << i;
    }
}
