/*
 * Chooses the display mode, texture filtering, render states, host font and file locations for the
 * screensaver. InitApplication reads settings, forces windowed mode for wallpaper use and selects
 * the mode of the current monitor. ApplyRenderOptions is applied after creation and after each
 * reset, and also sets mip levels through static fields shared by every map type. FindFile walks a
 * fixed list of candidate folders; CheckExternalSceneFile uses it to locate the scene file and
 * otherwise restarts the program with /SHOWNORES.
 */
#include "D3DApplication/ScreensaverApp.h"

#include "Graphics/AlphaMap.h"
#include "Graphics/DiffuseAlphaMap.h"
#include "Graphics/DiffuseMap.h"
#include "Graphics/LightMap.h"
#include "Platform/LogFile.h"
#include "Platform/Registry.h"
#include "Render/RenderDevice.h"

#include <shlobj.h>
#include <windows.h>

#include <string>

// Display mode, render options, the host font and the file search.

namespace
{
const char* const kUninstallKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// Chips whose linear mip filtering is too slow: point filtering instead.
bool IsOldChip(DWORD nDeviceId)
{
    // Compares against adapter 0's device identifier only.
    for (DWORD id : {0x20u, 0x28u, 0x29u, 0x2Cu, 0x2Du, 0xA0u})
        if (nDeviceId == id)
            return true;
    return false;
}

// The best filter the caps offer, in the order anisotropic, linear, point.
bool ChooseFilter(DWORD caps, bool bAnisotropic, DWORD anisotropicCap, DWORD linearCap, DWORD pointCap,
                  D3DTEXTUREFILTERTYPE& filter)
{
    if (bAnisotropic && (caps & anisotropicCap))
        filter = D3DTEXF_ANISOTROPIC;
    else if (caps & linearCap)
        filter = D3DTEXF_LINEAR;
    else if (caps & pointCap)
        filter = D3DTEXF_POINT;
    else
        return false;
    return true;
}

int NodeInt(NodeValue& value)
{
    return value.GetType() == NodeValue::INT ? value.GetInt() : 0;
}

bool FileExists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string ReadValue(HKEY hRoot, const std::string& key, const char* name, bool b64BitView)
{
    std::string text;
    if (FAILED(ReadRegistryString(hRoot, key.c_str(), name, text, b64BitView)))
        text.clear();
    return text;
}
} // namespace

// Picks the factor for the first width bracket that holds the back-buffer width: e.g. 1024 gives
// factors[2], 1920 gives 1.0.
float TextWidthFactorFor(const float factors[4], UINT nWidth)
{
    const UINT kWidths[4] = {640, 800, 1024, 1280};
    for (int i = 0; i < 4; ++i)
        if (nWidth <= kWidths[i])
            return factors[i];
    return 1.0f;
}

float CScreensaverApp::GetTextWidthFactor() const
{
    return TextWidthFactorFor(m_fTextWidthFactors, m_PresentParams.BackBufferWidth);
}

HRESULT CScreensaverApp::InitApplication()
{
    ReadSettings();
    if (m_Settings.HasValue("GraphicsQuality", NodeValue::INT))
        LogPrintf(&g_MainLog, "Setting graphics quality: %i\n", m_Settings.Get("GraphicsQuality").GetInt());
    // The tuning value is a float; any value that truncates to non-zero means windowed.
    m_bWindowed = static_cast<int>(*m_Tuning.GetValuePtrWithDefault("Windowed", 0.0f));
    if (m_bWallpaperMode)
    {
        LogPrintf(&g_MainLog, "Switching to windowed mode\n");
        m_bWindowed = 1;
    }
    SelectDisplayMode(m_nCurMonitor);
    return 0;
}

void CScreensaverApp::SelectDisplayMode(UINT nAdapter)
{
    // Adapter indices of 10 or more are ignored, leaving the current mode unchanged.
    if (nAdapter >= 10)
        return;
    TAdapterInfo& adapter = m_Adapters[nAdapter];
    adapter.nCurrentDevice = 0;
    std::string ordinal = std::to_string(nAdapter);
    // Each mode setting is read per adapter first, e.g. "ModeWidth1" for adapter 1, then from the
    // shared name.
    int nUseDesktop = NodeInt(m_Settings.GetWithFallback("UseDesktopRes" + ordinal, "UseDesktopRes"));
    D3DDISPLAYMODE mode = {};
    mode.Width = static_cast<UINT>(NodeInt(m_Settings.GetWithFallback("ModeWidth" + ordinal, "ModeWidth")));
    mode.Height = static_cast<UINT>(NodeInt(m_Settings.GetWithFallback("ModeHeight" + ordinal, "ModeHeight")));
    mode.Format = static_cast<D3DFORMAT>(NodeInt(m_Settings.GetWithFallback("ModeFormat" + ordinal, "ModeFormat")));
    // In desktop-resolution or wallpaper mode, the adapter's current mode replaces the stored one
    // when it can be queried.
    if ((nUseDesktop || m_bWallpaperMode) && m_pD3D)
    {
        D3DDISPLAYMODE desktop = {};
        if (SUCCEEDED(m_pD3D->GetAdapterDisplayMode(nAdapter, &desktop)))
        {
            mode.Width = desktop.Width;
            mode.Height = desktop.Height;
            mode.Format = desktop.Format;
        }
    }
    adapter.devices[0].nCurrentMode = FindModeIndex(nAdapter, mode);

    int nMonitor = FindMonitorByAdapter(static_cast<int>(nAdapter));
    if (nMonitor >= 0)
        LogPrintf(&g_MainLog, "Monitor %s:\n", m_Monitors[nMonitor].szMonitorDescription);
    const char* pszFormat = GetFormatName(mode.Format);
    LogPrintf(&g_MainLog, nUseDesktop ? "Setting desktop resolution: %ux%ux%s\n" : "Setting video mode: %ux%ux%s\n",
              mode.Width, mode.Height, pszFormat);
    LogPrintf(&g_MainLog, "Supported texture formats for %s:\n", pszFormat);
    LogTextureFormats(0, mode.Format);
    LogPrintf(&g_MainLog, "Supported depth/stencil buffer formats for %s:\n", pszFormat);
    LogDepthFormats(mode.Format);
    LogPrintf(&g_MainLog, "Supported render target texture formats for %s:\n", pszFormat);
    LogTextureFormats(D3DUSAGE_RENDERTARGET, mode.Format);
    LogPrintf(&g_MainLog, "\n");
}

void CScreensaverApp::ApplyRenderOptions()
{
    RenderDevice* pDevice = GetRenderDevice();
    bool bAnisotropic = GetIntSetting("DisableAnisotropicFiltering") == 0;
    DWORD filterCaps = m_DeviceCaps.TextureFilterCaps;
    D3DTEXTUREFILTERTYPE magFilter = D3DTEXF_NONE;
    D3DTEXTUREFILTERTYPE minFilter = D3DTEXF_NONE;
    bool bMag = ChooseFilter(filterCaps, bAnisotropic, D3DPTFILTERCAPS_MAGFANISOTROPIC, D3DPTFILTERCAPS_MAGFLINEAR,
                             D3DPTFILTERCAPS_MAGFPOINT, magFilter);
    bool bMin = ChooseFilter(filterCaps, bAnisotropic, D3DPTFILTERCAPS_MINFANISOTROPIC, D3DPTFILTERCAPS_MINFLINEAR,
                             D3DPTFILTERCAPS_MINFPOINT, minFilter);
    // Sets the same filters on all eight samplers, so any texture stage uses them.
    for (DWORD sampler = 0; sampler < 8; ++sampler)
    {
        if (bMag)
            pDevice->SetSamplerState(sampler, D3DSAMP_MAGFILTER, magFilter);
        if (bMin)
            pDevice->SetSamplerState(sampler, D3DSAMP_MINFILTER, minFilter);
    }
    if (m_DeviceCaps.TextureCaps & D3DPTEXTURECAPS_MIPMAP)
    {
        // Linear mip filtering is chosen only when supported and the chip is not in the slow list;
        // point filtering is the fallback.
        bool bOldChip = IsOldChip(m_Adapters[0].d3dAdapterIdentifier.DeviceId);
        DWORD mipFilter = D3DTEXF_NONE;
        if ((filterCaps & D3DPTFILTERCAPS_MIPFLINEAR) && !bOldChip)
            mipFilter = D3DTEXF_LINEAR;
        else if (filterCaps & D3DPTFILTERCAPS_MIPFPOINT)
            mipFilter = D3DTEXF_POINT;
        if (mipFilter != D3DTEXF_NONE)
            for (DWORD sampler = 0; sampler < 8; ++sampler)
                pDevice->SetSamplerState(sampler, D3DSAMP_MIPFILTER, mipFilter);
    }
    const struct
    {
        D3DRENDERSTATETYPE state;
        DWORD value;
    } kStates[] = {
        {D3DRS_NORMALIZENORMALS, TRUE},
        {D3DRS_DITHERENABLE, FALSE},
        {D3DRS_SPECULARENABLE, FALSE},
        {D3DRS_ZENABLE, D3DZB_TRUE},
        {D3DRS_LIGHTING, TRUE},
        {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
        {D3DRS_ALPHABLENDENABLE, TRUE},
        {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
        {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
        {D3DRS_FOGENABLE, FALSE},
        {D3DRS_CLIPPING, TRUE},
        {D3DRS_RANGEFOGENABLE, TRUE},
        {D3DRS_ALPHATESTENABLE, TRUE},
        {D3DRS_ALPHAFUNC, D3DCMP_GREATER},
        {D3DRS_ALPHAREF, 0},
    };
    for (const auto& entry : kStates)
        pDevice->SetRenderState(entry.state, entry.value);

    // Mip levels come from tuning; zero or negative gives 0, and 3.7 truncates to 3.
    float fMipLevels = *m_Tuning.GetValuePtrWithDefault("MipMapNumber", 0.0f);
    UINT nMipLevels = fMipLevels > 0.0f ? static_cast<UINT>(fMipLevels) : 0;
    DiffuseMap::m_MipLevels = nMipLevels;
    DiffuseAlphaMap::m_MipLevels = nMipLevels;
    LightMap::m_MipLevels = nMipLevels;
    AlphaMap::m_MipLevels = nMipLevels;
}

void CScreensaverApp::SetupFont()
{
    // Russian always uses the embedded font; otherwise a newfont.fnt file overrides the embedded
    // one.
    if (GetLanguage() == "ru")
        m_Font.LoadFromResource("rusfont.fnt");
    else if (!m_Font.LoadFromFile("newfont.fnt"))
        m_Font.LoadFromResource("newfont.fnt");
    int nLineHeight = m_Font.GetLineHeight();
    // Scales text so a line is 15 pixels at design scale; e.g. line height 30, scale 1 and factor
    // 1 give 0.5.
    m_fTextScale = nLineHeight > 0 ? m_fScaleY * 15.0f / static_cast<float>(nLineHeight) * GetTextWidthFactor()
                                   : m_fScaleY * GetTextWidthFactor();
    m_Text.SetFont(&m_Font);
}

// Returns the first existing path among the program folder, the registered AppPath (or the
// installer's uninstall locations), Program Files under m_strId, and the current directory;
// returns empty if none exists.
std::string CScreensaverApp::FindFile(const std::string& name)
{
    std::vector<std::string> candidates;
    char module[261] = {};
    GetModuleFileNameA(nullptr, module, 260);
    std::string folder = module;
    // Without a backslash, npos + 1 wraps to 0 and the folder becomes empty.
    folder.erase(folder.find_last_of('\\') + 1);
    candidates.push_back(folder + name);

    std::string appPath = ReadValue(HKEY_LOCAL_MACHINE, GetSettingsKey(), "AppPath", true);
    // A registered AppPath replaces the uninstall-key lookups.
    if (!appPath.empty())
    {
        candidates.push_back(appPath + "\\" + name);
    }
    else
    {
        for (const char* pszSuffix : {"_is1", " and Animated Wallpaper_is1"})
        {
            std::string location =
                ReadValue(HKEY_LOCAL_MACHINE, kUninstallKey + m_strProgramTitle + pszSuffix, "InstallLocation", false);
            if (!location.empty())
                candidates.push_back(location + "\\" + name);
        }
    }
    char programFiles[MAX_PATH] = {};
    if (SHGetSpecialFolderPathA(nullptr, programFiles, CSIDL_PROGRAM_FILES, FALSE))
        candidates.push_back(std::string(programFiles) + "\\" + m_strId + "\\" + name);
    char current[2048] = {};
    GetCurrentDirectoryA(sizeof(current), current);
    candidates.push_back(std::string(current) + "\\" + name);

    for (const std::string& candidate : candidates)
        if (FileExists(candidate))
            return candidate;
    return std::string();
}

// Returns the scene file's folder with a trailing backslash; if the file is absent, the program
// restarts itself with /SHOWNORES and exits, and only a failed launch returns empty.
std::string CScreensaverApp::CheckExternalSceneFile()
{
    std::string path = FindFile(m_strId + ".sss");
    if (!path.empty())
    {
        size_t slash = path.find_last_of('\\');
        return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    }
    LogPrintf(&g_MainLog, "ERROR: Can't find external SSS file\n");
    char module[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, module, MAX_PATH);
    std::string command = "\"" + std::string(module) + "\" /SHOWNORES";
    // Closes the log before the new process starts.
    g_MainLog.Close();
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(module, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return std::string();
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    ExitProcess(1);
}
