#include "BitBltRenderer.h"

#include "StandInDesktop.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace
{
// A frame of one colour, X8R8G8B8 rows with 16 bytes of padding.
struct TSolidFrame
{
    TSolidFrame(int nWidth, int nHeight, uint32_t pixel) : nPitch(nWidth * 4 + 16)
    {
        bytes.assign(static_cast<size_t>(nPitch) * nHeight, 0xFF);
        for (int y = 0; y < nHeight; ++y)
        {
            for (int x = 0; x < nWidth; ++x)
                reinterpret_cast<uint32_t*>(bytes.data() + y * nPitch)[x] = pixel;
        }
    }
    std::vector<uint8_t> bytes;
    int nPitch;
};
}

TEST(BitBltRenderer, TheIconsLieOverTheFrame)
{
    CStandInDesktop desktop;
    if (!desktop.IsTheDesktop())
        GTEST_SKIP() << "another program's desktop is in the way";
    BitBltRenderer renderer;
    ASSERT_EQ(renderer.Init(CStandInDesktop::WIDTH, CStandInDesktop::HEIGHT), S_OK);
    EXPECT_TRUE(renderer.IsInitialized());
    EXPECT_EQ(renderer.GetIconView(), desktop.GetIconView());

    for (uint32_t pixel : {0x00336699u, 0x00C08040u})
    {
        TSolidFrame frame(CStandInDesktop::WIDTH, CStandInDesktop::HEIGHT, pixel);
        EXPECT_EQ(renderer.PresentFrame(frame.bytes.data(), frame.nPitch), 0);
        const COLORREF shown = RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
        EXPECT_EQ(desktop.Pixel(15, 15), RGB(255, 255, 255)) << "the icon";
        for (const POINT& point : {POINT{0, 0}, POINT{30, 30}, POINT{63, 47}, POINT{9, 15}, POINT{20, 15}})
            EXPECT_EQ(desktop.Pixel(point.x, point.y), shown) << point.x << "," << point.y;
    }

    renderer.ReleaseAll();
    EXPECT_FALSE(renderer.IsInitialized());
    EXPECT_EQ(renderer.GetIconView(), nullptr);
    TSolidFrame frame(CStandInDesktop::WIDTH, CStandInDesktop::HEIGHT, 0);
    EXPECT_EQ(renderer.PresentFrame(frame.bytes.data(), frame.nPitch), E_FAIL);
}

TEST(BitBltRenderer, NeedsAnIconViewThatHoldsTheFrame)
{
    BitBltRenderer renderer;
    {
        CStandInDesktop desktop;
        if (!desktop.IsTheDesktop())
            GTEST_SKIP() << "another program's desktop is in the way";
        EXPECT_EQ(renderer.Init(CStandInDesktop::WIDTH + 1, CStandInDesktop::HEIGHT), E_FAIL) << "too wide";
        EXPECT_EQ(renderer.Init(CStandInDesktop::WIDTH, CStandInDesktop::HEIGHT + 1), E_FAIL) << "too tall";
        EXPECT_EQ(renderer.GetIconView(), nullptr) << "nothing kept";
        EXPECT_FALSE(renderer.IsInitialized());
    }
    if (FindWindowA("Progman", nullptr))
        GTEST_SKIP() << "this system has a desktop";
    EXPECT_EQ(renderer.Init(16, 16), E_FAIL) << "no desktop";
}

// Each part released on its own leaves a presenter that refuses frames
// instead of drawing from what is gone; made again, the parts follow the
// icon view.
TEST(BitBltRenderer, APresenterMissingAPartShowsNoFrame)
{
    CStandInDesktop desktop;
    if (!desktop.IsTheDesktop())
        GTEST_SKIP() << "another program's desktop is in the way";
    const struct
    {
        const char* name;
        void (BitBltRenderer::*release)();
    } cases[] = {
        {"ReleaseFrameDIB", &BitBltRenderer::ReleaseFrameDIB},
        {"ReleaseCaptureDCs", &BitBltRenderer::ReleaseCaptureDCs},
        {"ReleaseAll", &BitBltRenderer::ReleaseAll},
    };
    TSolidFrame frame(CStandInDesktop::WIDTH, CStandInDesktop::HEIGHT, 0x00336699u);
    for (const auto& c : cases)
    {
        BitBltRenderer renderer;
        ASSERT_EQ(renderer.Init(CStandInDesktop::WIDTH, CStandInDesktop::HEIGHT), S_OK) << c.name;
        (renderer.*c.release)();
        EXPECT_FALSE(renderer.IsInitialized()) << c.name;
        EXPECT_EQ(renderer.PresentFrame(frame.bytes.data(), frame.nPitch), E_FAIL) << c.name;
    }

    BitBltRenderer renderer;
    EXPECT_EQ(renderer.CreateFrameDIB(), E_FAIL) << "no frame size before Init";
    EXPECT_EQ(renderer.CreateCaptureDCs(), S_OK);
    EXPECT_EQ(renderer.GetIconView(), desktop.GetIconView());
    renderer.ReleaseCaptureDCs();
    EXPECT_EQ(renderer.GetIconView(), nullptr);
}
