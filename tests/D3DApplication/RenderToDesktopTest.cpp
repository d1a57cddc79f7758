#include "RenderToDesktop.h"

#include "DesktopRenderer.h"
#include "Platform/Registry.h"
#include "StandInDesktop.h"
#include "TestSupport/OwnDesktop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
const char* const kDesktopKey = "Control Panel\\Desktop";

std::string ReadStyle()
{
    std::string style;
    ReadRegistryString(HKEY_CURRENT_USER, kDesktopKey, "WallpaperStyle", style, false);
    return style;
}

void WriteStyle(const std::string& style)
{
    WriteRegistryString(HKEY_CURRENT_USER, kDesktopKey, "WallpaperStyle", style, false);
}

std::string ReadWallpaper()
{
    char path[MAX_PATH] = {};
    SystemParametersInfoA(SPI_GETDESKWALLPAPER, MAX_PATH, path, 0);
    return path;
}

void SetWallpaper(const std::string& path)
{
    SystemParametersInfoA(SPI_SETDESKWALLPAPER, 0, const_cast<char*>(path.c_str()), 0);
}

// Puts the user's desktop settings back whatever a case did.
class DesktopState : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_strStyle = ReadStyle();
        m_strWallpaper = ReadWallpaper();
        m_Color = GetSysColor(COLOR_BACKGROUND);
    }
    void TearDown() override
    {
        WriteStyle(m_strStyle);
        SetWallpaper(m_strWallpaper);
        INT element = COLOR_BACKGROUND;
        SetSysColors(1, &element, &m_Color);
    }

    std::string m_strStyle;
    std::string m_strWallpaper;
    COLORREF m_Color = 0;
};
}

TEST_F(DesktopState, RestoreKeepsWhatTheUserChangedMeanwhile)
{
    struct Case
    {
        const char* name;
        const char* userStyle;     // written while the wallpaper runs, or null
        const char* userWallpaper; // chosen while the wallpaper runs, or null
        const char* expectedStyle;
        const char* expectedWallpaper;
    };
    const Case cases[] = {
        {"untouched", nullptr, nullptr, "0", "C:\\users\\own.bmp"},
        {"new picture", nullptr, "C:\\users\\new.bmp", "0", "C:\\users\\new.bmp"},
        {"new style", "1", nullptr, "1", "C:\\users\\own.bmp"},
    };
    for (const Case& c : cases)
    {
        WriteStyle("0");
        SetWallpaper("C:\\users\\own.bmp");
        if (ReadWallpaper() != "C:\\users\\own.bmp")
            GTEST_SKIP() << "this desktop keeps no picture path";

        RenderToDesktop desktop;
        desktop.SaveDesktopState();
        desktop.SetBackgroundWallpaper();
        EXPECT_EQ(ReadStyle(), "2") << c.name;
        EXPECT_EQ(ReadWallpaper(), desktop.GetBackgroundPath()) << c.name;

        if (c.userStyle)
            WriteStyle(c.userStyle);
        if (c.userWallpaper)
            SetWallpaper(c.userWallpaper);
        EXPECT_EQ(desktop.IsWallpaperStyleChanged(), c.userStyle != nullptr) << c.name;

        EXPECT_EQ(desktop.RestoreDesktopState(), S_OK) << c.name;
        EXPECT_EQ(ReadStyle(), c.expectedStyle) << c.name;
        EXPECT_EQ(ReadWallpaper(), c.expectedWallpaper) << c.name;
    }
}

TEST_F(DesktopState, NothingIsRestoredBeforeItWasSaved)
{
    RenderToDesktop desktop;
    EXPECT_EQ(desktop.RestoreDesktopState(), E_FAIL);
    EXPECT_EQ(desktop.ShowOverlay(), E_FAIL);
}

TEST_F(DesktopState, AFailedOverlayLeavesTheDesktopColourAlone)
{
    RenderToDesktop desktop;
    desktop.SaveDesktopState();
    if (SUCCEEDED(desktop.InitOverlay(64, 48)))
        GTEST_SKIP() << "this display has overlays";
    EXPECT_FALSE(desktop.IsInitialized());
    EXPECT_EQ(desktop.GetActivePresenter(), nullptr);
    EXPECT_EQ(desktop.ShowOverlay(), E_FAIL);
    EXPECT_EQ(GetSysColor(COLOR_BACKGROUND), m_Color);
    EXPECT_EQ(desktop.RestoreDesktopState(), S_OK);
    EXPECT_EQ(GetSysColor(COLOR_BACKGROUND), m_Color);
}

TEST_F(DesktopState, APictureOtherThanTheBackgroundIsAChange)
{
    SetWallpaper("C:\\users\\own.bmp");
    if (ReadWallpaper() != "C:\\users\\own.bmp")
        GTEST_SKIP() << "this desktop keeps no picture path";
    RenderToDesktop desktop;
    desktop.SaveDesktopState();
    EXPECT_TRUE(desktop.IsWallpaperChanged()) << "the user's own picture";
    desktop.SetBackgroundWallpaper();
    EXPECT_FALSE(desktop.IsWallpaperChanged());
    std::string upper = desktop.GetBackgroundPath();
    CharUpperA(&upper[0]);
    SetWallpaper(upper);
    EXPECT_FALSE(desktop.IsWallpaperChanged()) << "paths compare without regard to case";
    SetWallpaper("C:\\users\\new.bmp");
    EXPECT_TRUE(desktop.IsWallpaperChanged());
}

TEST_F(DesktopState, TheGdiPresenterKeysTheDesktopAndGivesItsColourBack)
{
    // On a desktop of its own, where the presenter meets the stand-in's windows only.
    ASSERT_TRUE(RunOnOwnDesktop([&] {
        CStandInDesktop shell;
        ASSERT_TRUE(shell.IsTheDesktop());
        const COLORREF userColor = RGB(1, 2, 3);
        struct Case
        {
            const char* name;
            bool bUserPicksAColour;
            COLORREF restored;
        };
        const Case cases[] = {{"untouched", false, RGB(90, 80, 70)}, {"user's colour", true, userColor}};
        for (const Case& c : cases)
        {
            INT element = COLOR_BACKGROUND;
            COLORREF before = RGB(90, 80, 70);
            SetSysColors(1, &element, &before);
            RenderToDesktop desktop;
            desktop.SaveDesktopState();
            ASSERT_EQ(desktop.InitBitBlt(CStandInDesktop::WIDTH, CStandInDesktop::HEIGHT), S_OK) << c.name;
            EXPECT_TRUE(desktop.IsInitialized());
            ASSERT_NE(desktop.GetActivePresenter(), nullptr);
            EXPECT_TRUE(desktop.IsDesktopColorChanged()) << "no key shown yet";

            EXPECT_EQ(desktop.ShowOverlay(), S_OK) << c.name;
            EXPECT_EQ(GetSysColor(COLOR_BACKGROUND), DesktopRenderer::kKeyColor) << c.name;
            EXPECT_FALSE(desktop.IsDesktopColorChanged()) << c.name;
            std::vector<uint32_t> frame(CStandInDesktop::WIDTH * CStandInDesktop::HEIGHT, 0x00336699);
            EXPECT_EQ(desktop.GetActivePresenter()->PresentFrame(frame.data(), CStandInDesktop::WIDTH * 4), 0);
            EXPECT_EQ(shell.Pixel(30, 30), RGB(0x33, 0x66, 0x99)) << c.name;

            if (c.bUserPicksAColour)
                SetSysColors(1, &element, &userColor);
            EXPECT_EQ(desktop.IsDesktopColorChanged(), c.bUserPicksAColour) << c.name;
            EXPECT_EQ(desktop.RestoreDesktopState(), S_OK) << c.name;
            EXPECT_EQ(GetSysColor(COLOR_BACKGROUND), c.restored) << c.name;

            desktop.Release();
            EXPECT_FALSE(desktop.IsInitialized()) << c.name;
            EXPECT_EQ(desktop.GetActivePresenter(), nullptr) << c.name;
            EXPECT_EQ(desktop.ShowOverlay(), E_FAIL) << c.name;
        }
    }));
}
