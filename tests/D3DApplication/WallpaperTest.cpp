#include "D3DApplication/D3DApplication.h"
#include "BorrowedDeviceApp.h"
#include "RenderToDesktop.h"
#include "Graphics/ManagedTexture.h"
#include "TestSupport/D3DTestDevice.h"
#include "Platform/LogFile.h"
#include "Render/RenderDevice.h"

#include <gtest/gtest.h>

TEST(Wallpaper, ADesktopWithoutOverlaysGivesUpTheOverlayPathCleanly)
{
    D3DTestDevice device;
    ASSERT_TRUE(device);
    CBorrowedDeviceApp app(device);
    COLORREF color = GetSysColor(COLOR_BACKGROUND);

    HRESULT hr = app.SetupRenderToDesktop();
    if (SUCCEEDED(hr))
        GTEST_SKIP() << "this display has overlays";
    EXPECT_FALSE(app.m_Desktop.m_bRenderToDesktop);
    EXPECT_NE(g_MainLog.GetContents().find("Failed to initialize RenderToDesktop object: "), std::string::npos);
    EXPECT_EQ(GetSysColor(COLOR_BACKGROUND), color);

    // Frames then go to the back buffer as usual.
    EXPECT_EQ(app.PresentFrame(), S_OK);
}

TEST(Wallpaper, NoWorkerWindowBehindTheIconsLeavesNoParent)
{
    CD3DApplication app("");
    if (FindWindowExA(nullptr, nullptr, "WorkerW", nullptr))
        GTEST_SKIP() << "this desktop has worker windows";
    app.FindDesktopWorkerWindow();
    if (app.m_Desktop.m_bLayeredDesktopChild)
        GTEST_SKIP() << "this desktop takes the program manager as parent";
    EXPECT_EQ(app.m_Desktop.m_hWndDesktopParent, nullptr);
}

TEST(Wallpaper, AFrameThatCannotBindTheDesktopTargetTurnsDesktopRenderingOff)
{
    struct Case
    {
        const char* name;
        D3DFORMAT format;
        bool bExpectedRenderToDesktop;
    };
    // A target format no device renders to stands for a binding that fails.
    const Case cases[] = {
        {"usable target", D3DFMT_X8R8G8B8, true},
        {"unusable target", D3DFMT_UNKNOWN, false},
    };
    D3DTestDevice device;
    ASSERT_TRUE(device);
    GetRenderDevice()->SetDevice(device.Get());
    for (const Case& c : cases)
    {
        CBorrowedDeviceApp app(device);
        app.m_Desktop.m_bRenderToDesktop = true;
        app.m_Desktop.m_pRenderToDesktop = new RenderToDesktop;
        app.m_Desktop.m_pDesktopTarget =
            new CManagedTexture(64, 64, 1, c.format, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT);
        app.m_Desktop.m_pDesktopTarget->AddRef();
        IDirect3DSurface9* pBackBuffer = nullptr;
        device->GetRenderTarget(0, &pBackBuffer);

        size_t nLogStart = g_MainLog.GetContents().size();
        EXPECT_EQ(app.Render3DEnvironment(), S_OK) << c.name;
        EXPECT_EQ(app.m_Desktop.m_bRenderToDesktop, c.bExpectedRenderToDesktop) << c.name;
        bool bLogged = g_MainLog.GetContents().find("Failed to set render target: ", nLogStart) != std::string::npos;
        EXPECT_EQ(bLogged, !c.bExpectedRenderToDesktop) << c.name;

        IDirect3DSurface9* pTarget = nullptr;
        device->GetRenderTarget(0, &pTarget);
        EXPECT_EQ(pTarget == pBackBuffer, !c.bExpectedRenderToDesktop) << c.name;
        pTarget->Release();
        device->SetRenderTarget(0, pBackBuffer);
        pBackBuffer->Release();
    }
    GetRenderDevice()->SetDevice(nullptr);
}
