#pragma once
// The session's desktop for one case: a colour no other case leaves behind
// (neither the overlay's key nor what an earlier suite of the same session
// left) and a style of the case's own, so that a desktop given back compares
// with this case's own start. The colour, the picture and its style are back
// as they were when the object goes, whatever the case left, and no record of
// a desktop to give back is left in the test hosts' key then or before.

#include "Platform/Registry.h"

#include <windows.h>

#include <string>
#include <tuple>

class CDesktopColorOfItsOwn
{
public:
    static constexpr COLORREF COLOR = RGB(0x16, 0x5A, 0x3C);
    // The colour, the picture and the style the desktop shows.
    using TDesktop = std::tuple<COLORREF, std::string, std::string>;

    // Centred unless the case gives another style.
    explicit CDesktopColorOfItsOwn(const char* pszStyle = "0") : m_strOwnStyle(pszStyle)
    {
        m_Color = GetSysColor(COLOR_BACKGROUND);
        m_strPicture = CurrentPicture();
        m_bHadStyle = SUCCEEDED(ReadRegistryString(HKEY_CURRENT_USER, kDesktopKey, kStyleValue, m_strStyle, false));
        SetColor(COLOR);
        WriteRegistryString(HKEY_CURRENT_USER, kDesktopKey, kStyleValue, m_strOwnStyle, false);
        RemoveRecord();
    }
    ~CDesktopColorOfItsOwn()
    {
        SetColor(m_Color);
        SystemParametersInfoA(SPI_SETDESKWALLPAPER, 0, const_cast<char*>(m_strPicture.c_str()), 0);
        if (m_bHadStyle)
            WriteRegistryString(HKEY_CURRENT_USER, kDesktopKey, kStyleValue, m_strStyle, false);
        else
            DeleteRegistryValue(HKEY_CURRENT_USER, kDesktopKey, kStyleValue, false);
        RemoveRecord();
    }
    CDesktopColorOfItsOwn(const CDesktopColorOfItsOwn&) = delete;
    CDesktopColorOfItsOwn& operator=(const CDesktopColorOfItsOwn&) = delete;

    // The picture at the case's start.
    const std::string& GetPicture() const { return m_strPicture; }
    // The desktop at the case's start.
    TDesktop Own() const { return TDesktop(COLOR, m_strPicture, m_strOwnStyle); }
    // The session's desktop picture now.
    static std::string CurrentPicture()
    {
        char path[MAX_PATH] = {};
        SystemParametersInfoA(SPI_GETDESKWALLPAPER, MAX_PATH, path, 0);
        return path;
    }
    // The session's desktop now.
    static TDesktop Shown()
    {
        std::string style;
        ReadRegistryString(HKEY_CURRENT_USER, kDesktopKey, kStyleValue, style, false);
        return TDesktop(GetSysColor(COLOR_BACKGROUND), CurrentPicture(), style);
    }

private:
    static constexpr const char* kDesktopKey = "Control Panel\\Desktop";
    static constexpr const char* kStyleValue = "WallpaperStyle";
    // The test hosts' product key, below the user's root.
    static constexpr const char* kRecordKey = "Software\\Morquenta\\Simple 3D Screensaver";

    static void SetColor(COLORREF color)
    {
        INT element = COLOR_BACKGROUND;
        SetSysColors(1, &element, &color);
    }
    static void RemoveRecord()
    {
        RegDeleteTreeA(HKEY_CURRENT_USER, kRecordKey);
        RegDeleteKeyA(HKEY_CURRENT_USER, kRecordKey);
    }

    COLORREF m_Color = 0;
    std::string m_strPicture;
    std::string m_strStyle;
    bool m_bHadStyle = false;
    std::string m_strOwnStyle;
};
