/*
 * Fills the settings tree with defaults, then loads the stored tree over them, so stored values
 * win. Some defaults come from adapter 0: LoadSettings reads its caps and identifier, and
 * SetDefaultSettings feeds those to ChooseGraphicsQuality for a quality level and a full-screen
 * mode. StartAnalytics runs from EnumerateDisplays once the monitors are known, and it reports
 * only listed ones.
 */
#include "SettingsDlg.h"

#include "SettingsLanguage.h"
#include "VideoMemorySize.h"
#include "Platform/FormatString.h"
#include "Platform/GraphicsQualityChoice.h"
#include "Telemetry/Analytics.h"

#include <wrl/client.h>

// The settings program's defaults, the stored settings over them, and the
// start of its analytics client.

using Microsoft::WRL::ComPtr;

namespace
{
const char* const kAnalyticsName = "Velunars";
const char* const kAnalyticsVersion = "1.1.11";
}

void CSettingsDlg::LoadSettings()
{
    ComPtr<IDirect3D9> pD3D;
    // If the factory fails, the caps keep their earlier values, zeros at first.
    pD3D.Attach(m_CreateDirect3D(D3D_SDK_VERSION));
    if (pD3D)
    {
        pD3D->GetDeviceCaps(0, D3DDEVTYPE_HAL, &m_PrimaryCaps);
        // Makes sure entry 0 exists so its identifier can be filled. EnumerateDisplays later
        // clears and rebuilds the list.
        if (m_Adapters.empty())
            m_Adapters.emplace_back();
        pD3D->GetAdapterIdentifier(0, 0, &m_Adapters[0].Identifier);
    }
    pD3D.Reset();
    SetDefaultSettings();
    // Stored values replace the defaults set just before.
    m_Settings.LoadSettingsTree(m_Places.hMachineRoot, m_Places.strProductKey);
}

void CSettingsDlg::SetDefaultSettings()
{
    SetInt("EnableMultiMonitorMode", 1);
    SetInt("ShowBlackScreens", 1);
    SetInt("ShowFPS", 0);
    SetInt("GammaControl", 50);
    SetInt("DisableOnMouseActivate", 1);
    SetInt("SoundsVolumePercentage", 100);
    SetInt("MusicVolumePercentage", 100);
    SetInt("DisableSound", 0);
    SetInt("DisableMusic", 0);
    SetInt("MonitorAspectRatio", 4);
    SetInt("WidescreenMode", 0);

    const DWORD version = m_PrimaryCaps.PixelShaderVersion;
    GraphicsQualityInputs inputs = {};
    // The size is taken as bytes and shifted to MiB: 268435456 >> 20 gives 256.
    inputs.nVideoMemoryMiB = GetVideoMemorySize(m_Places, m_CreateDirect3D) >> 20;
    // The shader version becomes one number: 3.0 gives 30, 2.0 gives 20.
    inputs.nPixelShaderVersion = D3DSHADER_VERSION_MAJOR(version) * 10 + D3DSHADER_VERSION_MINOR(version);
    inputs.nVendorId = m_Adapters.empty() ? 0 : m_Adapters[0].Identifier.VendorId;
    inputs.nMaxTextureWidth = m_PrimaryCaps.MaxTextureWidth;
    const GraphicsQualityChoice choice = ChooseGraphicsQuality(inputs);
    SetInt("GraphicsQuality", choice.nGraphicsQuality);
    SetInt("UseDesktopRes", choice.nUseDesktopRes);
    SetInt("ModeWidth", choice.nModeWidth);
    SetInt("ModeHeight", choice.nModeHeight);
    SetInt("ModeFormat", choice.nModeFormat);

    // These calls replace the volume values set at the top, so the defaults end as 60 for music
    // and 80 for sounds.
    SetInt("MusicVolumePercentage", 60);
    SetInt("SoundsVolumePercentage", 80);
    SetInt("CameraRockingPercentage", 100);
    SetInt("CameraRockingPercentageWallpaper", 100);
    SetInt("UseStaticCamera", 0);
    SetInt("UseStaticCameraWallpaper", 1);
}

void CSettingsDlg::StartAnalytics()
{
    // When analytics is disabled nothing starts, and g_pAnalytics stays empty.
    if (IsAnalyticsDisabled())
        return;
    AnalyticsStart start;
    start.bSettingsProgram = true;
    start.strAppName = kAnalyticsName;
    start.strVersion = kAnalyticsVersion;
    start.strLanguage = GetSettingsLanguage(m_Places);
    // The settings program reports the primary screen, not a back buffer.
    start.nBackBufferWidth = static_cast<UINT>(GetSystemMetrics(SM_CXSCREEN));
    start.nBackBufferHeight = static_cast<UINT>(GetSystemMetrics(SM_CYSCREEN));
    // Only monitors of listed adapters are reported, in adapter order.
    for (UINT a = 0; a < m_Monitors.size(); ++a)
    {
        if (IsListed(a))
            start.monitors.push_back(m_Monitors[a].rcMonitor);
    }
    AnalyticsSession session = InitAnalytics(start);
    // A failed start leaves g_pAnalytics as it was.
    if (session.pAnalytics)
        g_pAnalytics = session.pAnalytics;
}
