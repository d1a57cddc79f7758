#include "RenderToDesktop.h"

#include "BitBltRenderer.h"
#include "DesktopColorText.h"
#include "DesktopRenderer.h"
#include "OverlayRenderer.h"
#include "Platform/LogFile.h"
#include "Platform/Registry.h"

#include <utility>

namespace
{
const char* const kDesktopKey = "Control Panel\\Desktop";
const char* const kStyleValue = "WallpaperStyle";
// Stretched: the background picture fills the screen.
const char* const kOurStyle = "2";
// The record's values; the colour as "R G B", as the system keeps its own.
const char* const kRecordColor = "UserDesktopColor";
const char* const kRecordWallpaper = "UserWallpaper";
const char* const kRecordStyle = "UserWallpaperStyle";

std::string GetDesktopWallpaper()
{
    char path[MAX_PATH] = {};
    SystemParametersInfoA(SPI_GETDESKWALLPAPER, MAX_PATH, path, 0);
    return path;
}

// Sets the desktop picture for this session without writing the user profile.
bool SetDesktopWallpaper(const std::string& path)
{
    return SystemParametersInfoA(SPI_SETDESKWALLPAPER, 0, const_cast<char*>(path.c_str()), SPIF_SENDCHANGE) != FALSE;
}

HRESULT SetDesktopColor(COLORREF color)
{
    INT element = COLOR_BACKGROUND;
    return SetSysColors(1, &element, &color) ? S_OK : E_FAIL;
}
}

RenderToDesktop::RenderToDesktop(DirectDrawCreateExFn createDirectDraw, std::string strRecordKey)
    : m_CreateDirectDraw(createDirectDraw), m_strRecordKey(std::move(strRecordKey))
{
    char module[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, module, MAX_PATH);
    std::string folder = module;
    folder.erase(folder.find_last_of('\\') + 1);
    m_strBackgroundPath = folder + "Background.bmp";
}

RenderToDesktop::~RenderToDesktop() = default;

template <class TPresenter, class... TArguments>
HRESULT RenderToDesktop::InitPresenter(std::unique_ptr<TPresenter>& pPresenter, int nWidth, int nHeight,
                                       TArguments... arguments)
{
    if (m_pActive == pPresenter.get())
    {
        m_pActive = nullptr;
        m_bInitialized = false;
    }
    pPresenter.reset(new TPresenter(arguments...));
    HRESULT hr = pPresenter->Init(nWidth, nHeight);
    m_bChangeDesktopColor = true;
    if (FAILED(hr))
    {
        pPresenter.reset();
        return hr;
    }
    m_pActive = pPresenter.get();
    m_bInitialized = true;
    return hr;
}

HRESULT RenderToDesktop::InitOverlay(int nWidth, int nHeight)
{
    return InitPresenter(m_pOverlay, nWidth, nHeight, m_CreateDirectDraw);
}

HRESULT RenderToDesktop::InitBitBlt(int nWidth, int nHeight)
{
    return InitPresenter(m_pBitBlt, nWidth, nHeight);
}

HRESULT RenderToDesktop::SaveDesktopState()
{
    m_bStateSaved = false;
    m_SavedColor = GetSysColor(COLOR_BACKGROUND);
    ReadRegistryString(HKEY_CURRENT_USER, kDesktopKey, kStyleValue, m_strSavedStyle, false);
    m_strSavedWallpaper = GetDesktopWallpaper();
    TakeRecordedState();
    m_bStateSaved = true;
    return 0;
}

void RenderToDesktop::TakeRecordedState()
{
    const char* pszKey = m_strRecordKey.c_str();
    std::string color, wallpaper, style;
    COLORREF recordedColor = 0;
    if (m_strRecordKey.empty() || FAILED(ReadRegistryString(HKEY_CURRENT_USER, pszKey, kRecordColor, color, true)) ||
        !ParseDesktopColorText(color, recordedColor) ||
        FAILED(ReadRegistryString(HKEY_CURRENT_USER, pszKey, kRecordWallpaper, wallpaper, true)) ||
        FAILED(ReadRegistryString(HKEY_CURRENT_USER, pszKey, kRecordStyle, style, true)))
        return;
    // Only what still is the wallpaper's own, and this run gives it back:
    // what the user changed since is the user's.
    if (m_SavedColor == DesktopRenderer::kKeyColor)
    {
        m_SavedColor = recordedColor;
        m_KeyShown = DesktopRenderer::kKeyColor;
        m_bColorKeyed = true;
    }
    // A picture the user set since came with a style of its own; the
    // recorded one shown again (a new session) did not.
    const bool bPictureOurs = !IsWallpaperChanged();
    if (m_strSavedStyle == kOurStyle && (bPictureOurs || _stricmp(m_strSavedWallpaper.c_str(), wallpaper.c_str()) == 0))
        m_strSavedStyle = style;
    if (bPictureOurs)
    {
        m_strSavedWallpaper = wallpaper;
        m_bPictureSet = true;
    }
}

void RenderToDesktop::RecordSavedState()
{
    if (!m_bStateSaved || m_bRecorded || m_strRecordKey.empty())
        return;
    m_bRecorded = true;
    const char* pszKey = m_strRecordKey.c_str();
    if (FAILED(WriteRegistryString(HKEY_CURRENT_USER, pszKey, kRecordColor, DesktopColorText(m_SavedColor), true)) ||
        FAILED(WriteRegistryString(HKEY_CURRENT_USER, pszKey, kRecordWallpaper, m_strSavedWallpaper, true)) ||
        FAILED(WriteRegistryString(HKEY_CURRENT_USER, pszKey, kRecordStyle, m_strSavedStyle, true)))
        LogPrintf(&g_MainLog, "Failed to keep the user's desktop in HKEY_CURRENT_USER\\%s\n", pszKey);
}

HRESULT RenderToDesktop::SetBackgroundWallpaper()
{
    RecordSavedState();
    m_bPictureSet = true;
    WriteRegistryString(HKEY_CURRENT_USER, kDesktopKey, kStyleValue, kOurStyle, false);
    SetDesktopWallpaper(m_strBackgroundPath);
    InvalidateRect(nullptr, nullptr, TRUE);
    return 0;
}

bool RenderToDesktop::IsWallpaperStyleChanged()
{
    std::string style;
    if (FAILED(ReadRegistryString(HKEY_CURRENT_USER, kDesktopKey, kStyleValue, style, false)))
        return true;
    return style != kOurStyle;
}

bool RenderToDesktop::IsWallpaperChanged()
{
    return _stricmp(GetDesktopWallpaper().c_str(), m_strBackgroundPath.c_str()) != 0;
}

bool RenderToDesktop::IsDesktopColorChanged()
{
    return GetSysColor(COLOR_BACKGROUND) != m_KeyShown;
}

HRESULT RenderToDesktop::RestoreDesktopState()
{
    if (!m_bStateSaved)
        return E_FAIL;
    const char* pszFailed = nullptr;
    // A picture the user set since came with a style of its own. Without its
    // style the picture stays the wallpaper's: given back alone, it would
    // keep the stretch for good. A user's own "2" is not written again: a
    // key that takes no writes would keep the picture for it.
    if (m_bPictureSet && !IsWallpaperChanged())
    {
        if (m_strSavedStyle != kOurStyle && !IsWallpaperStyleChanged() &&
            FAILED(WriteRegistryString(HKEY_CURRENT_USER, kDesktopKey, kStyleValue, m_strSavedStyle, false)))
            pszFailed = kStyleValue;
        else if (!SetDesktopWallpaper(m_strSavedWallpaper))
            pszFailed = "SPI_SETDESKWALLPAPER";
    }
    // A part given back is the user's again, also when the other part fails.
    if (!pszFailed)
        m_bPictureSet = false;
    if (m_bColorKeyed && !IsDesktopColorChanged() && FAILED(SetDesktopColor(m_SavedColor)))
        pszFailed = "SetSysColors";
    else
        m_bColorKeyed = false;
    if (pszFailed)
    {
        LogPrintf(&g_MainLog,
                  "Failed to give the user's desktop back (%s): its record in HKEY_CURRENT_USER\\%s stays\n", pszFailed,
                  m_strRecordKey.c_str());
        return E_FAIL;
    }
    if (!m_strRecordKey.empty())
    {
        for (const char* pszValue : {kRecordColor, kRecordWallpaper, kRecordStyle})
            DeleteRegistryValue(HKEY_CURRENT_USER, m_strRecordKey.c_str(), pszValue, true);
    }
    m_bRecorded = false;
    return S_OK;
}

HRESULT RenderToDesktop::ShowOverlay()
{
    if (!m_pActive || !m_bInitialized)
        return E_FAIL;
    m_KeyShown = DesktopRenderer::kKeyColor;
    HRESULT hr = m_pActive->ShowOverlay(m_KeyShown);
    if (hr == 0 && m_bChangeDesktopColor)
    {
        // The colour is saved as it is keyed: one given back before is the
        // user's again, perhaps picked anew since, and so is the record's.
        const COLORREF color = GetSysColor(COLOR_BACKGROUND);
        if (!m_bColorKeyed && color != m_SavedColor)
        {
            m_SavedColor = color;
            m_bRecorded = false;
        }
        RecordSavedState();
        m_bColorKeyed = true;
        return SetDesktopColor(m_KeyShown);
    }
    return hr;
}

void RenderToDesktop::Release()
{
    m_pActive = nullptr;
    m_pOverlay.reset();
    m_pBitBlt.reset();
    m_bInitialized = false;
}
