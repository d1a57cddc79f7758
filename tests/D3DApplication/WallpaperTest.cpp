#include "D3DApplication/D3DApplication.h"
#include "TestSupport/D3DTestDevice.h"
#include "Utils/LogFile.h"

#include <gtest/gtest.h>

namespace
{
// The application borrows a test device; it must not release it.
class CBorrowedDeviceApp : public CD3DApplication
{
public:
    explicit CBorrowedDeviceApp(D3DTestDevice& device) : CD3DApplication("")
    {
        m_pd3dDevice = device.Get();
        m_bWallpaperMode = true;
        IDirect3DSurface9* pBackBuffer = nullptr;
        device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &pBackBuffer);
        pBackBuffer->GetDesc(&m_BackBufferDesc);
        pBackBuffer->Release();
    }
    ~CBorrowedDeviceApp() override { m_pd3dDevice = nullptr; }
};
}

TEST(Wallpaper, ADesktopWithoutOverlaysGivesUpTheOverlayPathCleanly)
{
    D3DTestDevice device;
    ASSERT_TRUE(device);
    CBorrowedDeviceApp app(device);
    COLORREF color = GetSysColor(COLOR_BACKGROUND);

    HRESULT hr = app.SetupRenderToDesktop();
    if (SUCCEEDED(hr))
        GTEST_SKIP() << "this display has overlays";
    EXPECT_FALSE(app.m_bRenderToDesktop);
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
    if (app.m_bLayeredDesktopChild)
        GTEST_SKIP() << "this desktop takes the program manager as parent";
    EXPECT_EQ(app.m_hWndDesktopParent, nullptr);
}
