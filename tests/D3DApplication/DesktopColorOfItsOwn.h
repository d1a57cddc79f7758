#pragma once
// The session's desktop for one case: a colour no other case leaves behind
// (neither the overlay's key nor what an earlier suite of the same session
// left), so that a desktop given back compares with this case's own start.
// The colour, the picture and its style are back as they were when the
// object goes, whatever the case left.

#include "Platform/Registry.h"

#include <windows.h>

#include <string>

class CDesktopColorOfItsOwn
{
public:
    static constexpr COLORREF COLOR = RGB(0x16, 0x5A, 0x3C);

    CDesktopColorOfItsOwn()
    {
        m_Color = GetSysColor(COLOR_BACKGROUND);
        m_strPicture = CurrentPicture();
        m_bHadStyle = SUCCEEDED(ReadRegistryString(HKEY_CURRENT_USER, kDesktopKey, kStyleValue, m_strStyle, false));
        SetColor(COLOR);
    }
    ~CDesktopColorOfItsOwn()
    {
        SetColor(m_Color);
        SystemParametersInfoA(SPI_SETDESKWALLPAPER, 0, const_cast<char*>(m_strPicture.c_str()), 0);
        if (m_bHadStyle)
            WriteRegistryString(HKEY_CURRENT_USER, kDesktopKey, kStyleValue, m_strStyle, false);
        else
            DeleteRegistryValue(HKEY_CURRENT_USER, kDesktopKey, kStyleValue, false);
    }
    CDesktopColorOfItsOwn(const CDesktopColorOfItsOwn&) = delete;
    CDesktopColorOfItsOwn& operator=(const CDesktopColorOfItsOwn&) = delete;

    // The picture at the case's start.
    const std::string& GetPicture() const { return m_strPicture; }
    // The session's desktop picture now.
    static std::string CurrentPicture()
    {
        char path[MAX_PATH] = {};
        SystemParametersInfoA(SPI_GETDESKWALLPAPER, MAX_PATH, path, 0);
        return path;
    }

private:
    static constexpr const char* kDesktopKey = "Control Panel\\Desktop";
    static constexpr const char* kStyleValue = "WallpaperStyle";

    static void SetColor(COLORREF color)
    {
        INT element = COLOR_BACKGROUND;
        SetSysColors(1, &element, &color);
    }

    COLORREF m_Color = 0;
    std::string m_strPicture;
    std::string m_strStyle;
    bool m_bHadStyle = false;
};
