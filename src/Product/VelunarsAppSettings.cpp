#include "Product/VelunarsApp.h"

#include "Platform/GraphicsQualityChoice.h"

// The product's settings defaults: the graphics quality and the full-screen
// mode chosen from the video hardware, the volumes and the camera choices.

void CVelunarsApp::SetDefaultSettings()
{
    CScreensaverApp::SetDefaultSettings();
    // Before enumeration (the first reading in Create) the caps are empty and
    // the choice is the plainest; InitApplication reads again with them.
    const DWORD version = m_DeviceCaps.PixelShaderVersion;
    GraphicsQualityInputs inputs = {};
    inputs.nVideoMemoryMiB = GetTotalVideoMemory() >> 20;
    inputs.nPixelShaderVersion = D3DSHADER_VERSION_MAJOR(version) * 10 + D3DSHADER_VERSION_MINOR(version);
    inputs.nVendorId = m_DeviceCaps.AdapterOrdinal < m_nNumAdapters
                           ? m_Adapters[m_DeviceCaps.AdapterOrdinal].d3dAdapterIdentifier.VendorId
                           : 0;
    inputs.nMaxTextureWidth = m_DeviceCaps.MaxTextureWidth;
    const GraphicsQualityChoice choice = ChooseGraphicsQuality(inputs);
    const struct
    {
        const char* pszKey;
        int nValue;
    } kDefaults[] = {
        {"GraphicsQuality", choice.nGraphicsQuality},
        {"UseDesktopRes", choice.nUseDesktopRes},
        {"ModeWidth", choice.nModeWidth},
        {"ModeHeight", choice.nModeHeight},
        {"ModeFormat", choice.nModeFormat},
        {"MusicVolumePercentage", 50},
        {"SoundsVolumePercentage", 80},
        {"CameraRockingPercentage", 100},
        {"CameraRockingPercentageWallpaper", 100},
        {"UseStaticCamera", 0},
        {"UseStaticCameraWallpaper", 1},
    };
    for (const auto& entry : kDefaults)
        m_Settings.Get(entry.pszKey) = NodeValue(entry.nValue);
}

float CVelunarsApp::GetCameraRocking()
{
    return static_cast<float>(
               GetIntSetting(m_bWallpaperMode ? "CameraRockingPercentageWallpaper" : "CameraRockingPercentage")) /
           100.0f;
}
