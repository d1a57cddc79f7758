// The application object without a device: its settings defaults, its
// loading count, the scene clean-up and the tuning dispatch.

#include "Product/VelunarsApp.h"
#include "SceneGraph/GeomObject.h"
#include "SceneGraph/Scene.h"

#include <gtest/gtest.h>

#include <cmath>

#include <memory>

namespace
{
// An application whose hardware is as given: pixel shaders, maker, memory, texture width.
std::unique_ptr<CVelunarsApp> AppOnHardware(DWORD pixelShaders, UINT nVendor, UINT nMiB, DWORD nMaxTextureWidth)
{
    auto pApp = std::make_unique<CVelunarsApp>("");
    pApp->m_DeviceCaps.PixelShaderVersion = pixelShaders;
    pApp->m_DeviceCaps.MaxTextureWidth = nMaxTextureWidth;
    pApp->m_DeviceCaps.AdapterOrdinal = 0;
    pApp->m_nNumAdapters = 1;
    pApp->m_Adapters[0].d3dAdapterIdentifier.VendorId = nVendor;
    // MiB to bytes: 512 << 20 = 536,870,912. The 64-bit cast keeps large sizes from overflowing.
    pApp->m_nVideoMemory = static_cast<int64_t>(nMiB) << 20;
    return pApp;
}
} // namespace

TEST(VelunarsApp, DefaultsChooseQualityAndModeFromTheHardware)
{
    struct Case
    {
        DWORD shaders;
        UINT nVendor, nMiB;
        DWORD nTextureWidth;
        int nQuality, nDesktop, nWidth, nHeight, nFormat;
    };
    // Each row gives the shader version, the maker id, the memory in MiB and the widest texture,
    // then the expected quality, desktop-resolution flag, mode size and format. The first and
    // third rows differ only in maker, yet quality goes from 4 to 1.
    const Case cases[] = {
        {D3DPS_VERSION(2, 0), 0x10DE, 512, 8192, 4, 1, 1024, 768, 22},
        {D3DPS_VERSION(3, 0), 0x8086, 256, 16384, 3, 1, 1024, 768, 22},
        {D3DPS_VERSION(2, 0), 0x8086, 512, 8192, 1, 0, 800, 600, 22},
        {D3DPS_VERSION(3, 0), 0x1002, 15, 8192, 1, 0, 1024, 768, 23},
    };
    for (const Case& c : cases)
    {
        std::unique_ptr<CVelunarsApp> pApp = AppOnHardware(c.shaders, c.nVendor, c.nMiB, c.nTextureWidth);
        pApp->SetDefaultSettings();
        SCOPED_TRACE(testing::Message() << c.nMiB << " MiB, vendor " << c.nVendor);
        EXPECT_EQ(pApp->GetIntSetting("GraphicsQuality"), c.nQuality);
        EXPECT_EQ(pApp->GetIntSetting("UseDesktopRes"), c.nDesktop);
        EXPECT_EQ(pApp->GetIntSetting("ModeWidth"), c.nWidth);
        EXPECT_EQ(pApp->GetIntSetting("ModeHeight"), c.nHeight);
        EXPECT_EQ(pApp->GetIntSetting("ModeFormat"), c.nFormat);
        // The product's own values over the host's.
        EXPECT_EQ(pApp->GetIntSetting("MusicVolumePercentage"), 50);
        EXPECT_EQ(pApp->GetIntSetting("SoundsVolumePercentage"), 80);
        EXPECT_EQ(pApp->GetIntSetting("CameraRockingPercentage"), 100);
        EXPECT_EQ(pApp->GetIntSetting("CameraRockingPercentageWallpaper"), 100);
        EXPECT_EQ(pApp->GetIntSetting("UseStaticCamera"), 0);
        EXPECT_EQ(pApp->GetIntSetting("UseStaticCameraWallpaper"), 1);
        // The host's list is there too.
        EXPECT_EQ(pApp->GetIntSetting("EnableMultiMonitorMode"), 1);
    }
}

TEST(VelunarsApp, CameraRockingIsTheModesPercentageAsAFraction)
{
    const struct
    {
        const char* pszCommandLine;
        float fRocking;
    } cases[] = {{"", 0.33f}, {"/w", 0.25f}};
    for (const auto& c : cases)
    {
        CVelunarsApp app(c.pszCommandLine);
        app.m_Settings.Get("CameraRockingPercentage") = NodeValue(33);
        app.m_Settings.Get("CameraRockingPercentageWallpaper") = NodeValue(25);
        EXPECT_FLOAT_EQ(app.GetCameraRocking(), c.fRocking) << c.pszCommandLine;
    }
}

TEST(VelunarsApp, TheLoadingCountHoldsTheThreeScenesAndTheSounds)
{
    unsigned nScenes = 0;
    {
        Scene ocean(nullptr), units(nullptr);
        nScenes = ocean.PreloadSceneFile("Ocean.SSS") + ocean.PreloadSceneFile("Ocean_floor.SSS") +
                  units.PreloadSceneFile("Units.SSS");
    }
    ASSERT_GT(nScenes, 0u);
    // The sounds' share is what their reads report (a device test with sound
    // on checks that the bar ends at its total).
    const unsigned nSounds = CVelunarsApp::CountSoundLoadingSteps();
    ASSERT_GT(nSounds, 20u);
    const struct
    {
        int nDisableSound; // -1: missing
        unsigned nExpected;
    } cases[] = {{1, nScenes}, {0, nScenes + nSounds}, {-1, nScenes + nSounds}};
    for (const auto& c : cases)
    {
        CVelunarsApp app("");
        if (c.nDisableSound >= 0)
            app.m_Settings.Get("DisableSound") = NodeValue(c.nDisableSound);
        // CountLoadingSteps reads both scenes. The main scene is a raw pointer deleted by hand
        // below; the units scene is released by its unique_ptr.
        app.m_pMainScene = new Scene(nullptr);
        app.m_pUnitsScene = std::make_unique<Scene>(nullptr);
        EXPECT_EQ(app.CountLoadingSteps(), c.nExpected) << c.nDisableSound;
        delete app.m_pMainScene;
        app.m_pMainScene = nullptr;
    }
}

TEST(VelunarsApp, ColorBleedObjectsLeaveTheScene)
{
    Scene scene(nullptr);
    for (const char* pszName : {"colorbleed", "colorbleedFloor", "Fish_colorbleed01", "Shadowcolorbleed",
                                "ColorBleed01", "COLORBLEED", "Rock01"})
        scene.AddObject(new GeomObject(pszName));
    // Removal is by the lower-case "colorbleed" anywhere in the name: at the start, middle or end.
    CVelunarsApp::RemoveColorBleedObjects(scene);
    const struct
    {
        const char* pszName;
        bool bStays;
    } cases[] = {
        {"colorbleed", false},
        {"colorbleedFloor", false},
        {"Fish_colorbleed01", false},
        {"Shadowcolorbleed", false},
        // The match is case-sensitive.
        {"ColorBleed01", true},
        {"COLORBLEED", true},
        {"Rock01", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scene.GetObject(c.pszName, Object::OBJECT_PLAIN) != nullptr, c.bStays) << c.pszName;
}

TEST(VelunarsApp, FogAndAmbientHandlersPackTheirColours)
{
    CVelunarsApp app("");
    // Channels scale by 255 and truncate, alpha stays 0xFF: 0.06 → 15.3 → 0x0F, 0.3 → 76.5 → 0x4C,
    // 0.4 → 102 → 0x66.
    app.SetFogColor(0.06f, 0.3f, 0.4f);
    EXPECT_EQ(app.m_ClearColor, 0xFF0F4C66u);
    // 0.5 × 255 = 127.5 truncates to 0x7F.
    app.SetAmbientLight(1.0f, 0.5f, 0.0f);
    EXPECT_EQ(app.m_AmbientColor, 0xFFFF7F00u);
    app.SetMipMapLodBias(-0.3f);
    EXPECT_EQ(app.m_MipMapLodBias, -0.3f);
}

TEST(VelunarsApp, TheLogoColourHoldsEachChannelWithinAByte)
{
    // The colour the help and the interactive mode's label are written in.
    CVelunarsApp app("");
    // Channels are already on a 0 to 255 scale and the alpha comes from the argument. Traced:
    // 255.9 → 0xFF and 127.5 → 0x7F, because values are truncated. NaN and −5 → 0, 300 and 1e30 →
    // 0xFF, −1e30 → 0, and 12 → 0x0C.
    const struct
    {
        float r, g, b;
        D3DCOLOR expected;
    } cases[] = {
        {255.9f, 127.5f, 0.0f, 0x80FF7F00},
        {std::nanf(""), -5.0f, 300.0f, 0x800000FF},
        {1e30f, -1e30f, 12.0f, 0x80FF000C},
    };
    for (const auto& c : cases)
    {
        *app.m_Tuning.GetValuePtrWithDefault("LogoColorR", 0.0f) = c.r;
        *app.m_Tuning.GetValuePtrWithDefault("LogoColorG", 0.0f) = c.g;
        *app.m_Tuning.GetValuePtrWithDefault("LogoColorB", 0.0f) = c.b;
        EXPECT_EQ(app.GetLogoColor(0x80), c.expected) << c.r << " " << c.g << " " << c.b;
    }
}

TEST(VelunarsApp, EditsNeedNoSceneAndNoSound)
{
    CVelunarsApp app("");
    app.m_Settings.Get("DisableSound") = NodeValue(1);
    // Sound is off: no ambient sound exists to be set.
    for (const char* pszName : {"Sounds.Ambient.MaxVolume", "Camera.BlackTime", "Boids.Fish01.NumBoids_1", "Fog.ColorR",
                                "Light.Omni01.Color.r"})
        app.OnValueChanged(pszName, 1.0f);
    EXPECT_EQ(app.m_pAmbientSound, nullptr);
    // Shutdown before any load has nothing to release.
    app.DeleteResources();
    EXPECT_EQ(app.m_pEnvironmentMap, nullptr);
}
