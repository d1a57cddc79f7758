// The interactive-mode help on a device: its pictures and, on screens at
// least 800 pixels wide and only in screensaver mode, its three texts.

#include "Product/VelunarsApp.h"
#include "Render/RenderDevice.h"
#include "SceneGraph/StaticControlledCamera.h"
#include "TestSupport/D3DTestDevice.h"

#include <gtest/gtest.h>

// Each case builds the app on a fresh test device and loads the help sprites only outside
// wallpaper mode. It then draws the loading help once inside a scene and counts the text runs that
// m_Text recorded.
TEST(Help, TextsNeedEightHundredPixelsAndTheScreensaver)
{
    const struct
    {
        const char* pszCommandLine;
        UINT nWidth;
        size_t nRuns; // each text with its shadow
    } cases[] = {{"", 800, 6}, {"", 799, 0}, {"/w", 800, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.pszCommandLine << " " << c.nWidth);
        D3DTestDevice device(c.nWidth, 600);
        ASSERT_TRUE(device);
        CVelunarsApp app(c.pszCommandLine);
        app.m_pd3dDevice = device.Get();
        app.m_PresentParams = device.GetParams();
        // The scale is relative to a 1024x768 layout, so a width of 800 gives 800/1024 = 0.78125
        // and a height of 600 gives 0.78125 too.
        app.m_fScaleX = static_cast<float>(c.nWidth) / 1024.0f;
        app.m_fScaleY = 600.0f / 768.0f;
        device->GetViewport(&app.m_FullViewport);
        GetRenderDevice()->SetDevice(device.Get());
        app.SetupFont();
        if (!app.m_bWallpaperMode)
            app.LoadHelpSprites();
        EXPECT_EQ(app.m_pEnterSprite != nullptr, !app.m_bWallpaperMode);
        EXPECT_EQ(app.m_pMouseSpriteAlpha != nullptr, !app.m_bWallpaperMode);

        device->BeginScene();
        app.DrawLoadingHelp();
        device->EndScene();
        EXPECT_EQ(app.m_Text.GetRuns().size(), c.nRuns);
        // The runs, resources and both device links are dropped before the iteration ends and its
        // test device goes out of scope, so the next case starts from nothing.
        app.m_Text.Clear();
        app.DeleteResources();
        app.m_pd3dDevice = nullptr;
        GetRenderDevice()->SetDevice(nullptr);
    }
}
