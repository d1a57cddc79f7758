#include "RenderToDesktop.h"
#include "Platform/Registry.h"

#include <gtest/gtest.h>

#include <string>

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
        const char* userStyle;      // written while the wallpaper runs, or null
        const char* userWallpaper;  // chosen while the wallpaper runs, or null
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
