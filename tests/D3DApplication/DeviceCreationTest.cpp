#include "D3DApplication/D3DApplication.h"
#include "Platform/LogFile.h"
#include "Render/RenderDevice.h"
#include "SceneGraph/MouseInput.h"
#include "TestSupport/LosableD3D.h"

#include "TwoAdapterD3D.h"

#include <gtest/gtest.h>

namespace
{
// Resets a device that needs it as the screensaver host does.
class CResettingApp : public CD3DApplication
{
public:
    CResettingApp() : CD3DApplication("") {}
    HRESULT RestoreDeviceObjects() override
    {
        ResetDevice();
        return S_OK;
    }
};

// The two adapters' devices can be lost (m_pLoss).
class DeviceCreation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pReal = LosableDirect3D(m_pLoss)();
        ASSERT_NE(m_pReal, nullptr);
        m_pD3D.reset(new CTwoAdapterD3D(m_pReal));
        m_hWnd = CreateWindowA("STATIC", "", WS_POPUP, 0, 0, 320, 240, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_hWnd, nullptr);
        Prepare(m_App);
    }
    // Enumerated, with the test's window, not yet a device.
    void Prepare(CD3DApplication& app)
    {
        app.m_pD3D = m_pD3D.get();
        ASSERT_EQ(app.BuildDeviceList(), S_OK);
        app.BuildMonitorList();
        app.m_DeviceCaps = app.m_Adapters[0].devices[0].d3dCaps;
        app.m_hWnd = app.m_hWndFocus = m_hWnd;
        app.m_rcWindowClient = {0, 0, 320, 240};
        app.m_bShowBlackScreens = 0;
    }
    void TearDown() override
    {
        m_App.Cleanup3DEnvironment();
        m_App.m_pD3D = nullptr;
        if (m_pReal)
            m_pReal->Release();
        DestroyWindow(m_hWnd);
    }

    const std::vector<TCreateAttempt>& Attempts() const { return m_pD3D->m_Attempts; }

    std::shared_ptr<TDeviceLoss> m_pLoss = std::make_shared<TDeviceLoss>();
    IDirect3D9* m_pReal = nullptr;
    std::unique_ptr<CTwoAdapterD3D> m_pD3D;
    HWND m_hWnd = nullptr;
    CResettingApp m_App;
};

// The size of the device's depth/stencil surface; 0 x 0 without one.
SIZE DepthSurfaceSize(IDirect3DDevice9* pDevice)
{
    IDirect3DSurface9* pDepth = nullptr;
    D3DSURFACE_DESC desc = {};
    if (SUCCEEDED(pDevice->GetDepthStencilSurface(&pDepth)))
    {
        pDepth->GetDesc(&desc);
        pDepth->Release();
    }
    return {static_cast<LONG>(desc.Width), static_cast<LONG>(desc.Height)};
}

struct TExpectedAttempt
{
    BOOL bWindowed;
    UINT nWidth, nHeight;
    D3DFORMAT format;
    D3DSWAPEFFECT swapEffect;
};
}

TEST_F(DeviceCreation, FailedAttemptsFallBackStepByStep)
{
    struct Case
    {
        const char* name;
        BOOL bWindowed;
        std::vector<TExpectedAttempt> attempts;
    };
    const TAdapterInfo& adapter = m_App.m_Adapters[0];
    const TModeInfo& mode = adapter.devices[0].modes[adapter.devices[0].nCurrentMode];
    const D3DFORMAT desktop = adapter.d3ddmDesktop.Format;
    const Case cases[] = {
        // A windowed device goes straight to 640 x 480 x 16.
        {"windowed",
         TRUE,
         {{TRUE, 320, 240, desktop, D3DSWAPEFFECT_DISCARD}, {TRUE, 640, 480, D3DFMT_R5G6B5, D3DSWAPEFFECT_COPY}}},
        {"full screen",
         FALSE,
         {{FALSE, mode.nWidth, mode.nHeight, mode.Format, D3DSWAPEFFECT_DISCARD},
          {TRUE, mode.nWidth, mode.nHeight, mode.Format, D3DSWAPEFFECT_DISCARD},
          {TRUE, 640, 480, D3DFMT_R5G6B5, D3DSWAPEFFECT_COPY}}},
    };
    for (const Case& c : cases)
    {
        m_pD3D->m_Attempts.clear();
        m_pD3D->m_nFailCreates = -1;
        m_App.m_bWindowed = c.bWindowed;
        EXPECT_EQ(m_App.Initialize3DEnvironment(), D3DERR_NOTAVAILABLE) << c.name;
        EXPECT_EQ(m_App.m_pd3dDevice, nullptr) << c.name;
        ASSERT_EQ(Attempts().size(), c.attempts.size()) << c.name;
        for (size_t i = 0; i < c.attempts.size(); ++i)
        {
            const D3DPRESENT_PARAMETERS& params = Attempts()[i].params;
            const TExpectedAttempt& expected = c.attempts[i];
            EXPECT_EQ(params.Windowed, expected.bWindowed) << c.name << " attempt " << i;
            EXPECT_EQ(params.BackBufferWidth, expected.nWidth) << c.name << " attempt " << i;
            EXPECT_EQ(params.BackBufferHeight, expected.nHeight) << c.name << " attempt " << i;
            EXPECT_EQ(params.BackBufferFormat, expected.format) << c.name << " attempt " << i;
            EXPECT_EQ(params.SwapEffect, expected.swapEffect) << c.name << " attempt " << i;
        }
        // The last attempt uses the enumerated behaviour as it is.
        EXPECT_EQ(Attempts().back().dwBehavior & D3DCREATE_FPU_PRESERVE, 0u) << c.name;
    }
    EXPECT_NE(g_MainLog.GetContents().find("Can't CreateDevice: "), std::string::npos);
}

TEST_F(DeviceCreation, AWindowedRetryThatWorksGivesAReadyDevice)
{
    m_pD3D->m_nFailCreates = 1;
    m_App.m_bWindowed = FALSE;
    ASSERT_EQ(m_App.Initialize3DEnvironment(), S_OK);
    EXPECT_NE(m_App.m_pd3dDevice, nullptr);
    EXPECT_TRUE(m_App.m_bActive);
    EXPECT_EQ(Attempts().size(), 2u);
    EXPECT_TRUE(m_App.m_PresentParams.Windowed);
    EXPECT_NE(g_MainLog.GetContents().find("       Trying to create device in windowed mode\n"), std::string::npos);
}

TEST_F(DeviceCreation, TheMouseIsAcquiredOnceTheDeviceExists)
{
    IDirectInputDevice8A* pMouse = GetMouseInput()->GetDevice();
    ASSERT_NE(pMouse, nullptr);
    pMouse->Unacquire();
    DIMOUSESTATE state;
    ASSERT_EQ(pMouse->GetDeviceState(sizeof(state), &state), DIERR_NOTACQUIRED);

    ASSERT_EQ(m_App.Initialize3DEnvironment(), S_OK);
    EXPECT_EQ(pMouse->GetDeviceState(sizeof(state), &state), DI_OK);
}

TEST_F(DeviceCreation, AFailedGroupDeviceFallsBackWithinItsParameterArray)
{
    // A group of one adapter while the system lists two: the fallback's
    // per-adapter work must stay inside the group's one entry.
    m_pD3D->m_bFailGroupDevice = true;
    m_App.m_bMultiMonitorMode = 1;
    m_App.m_DeviceCaps.NumberOfAdaptersInGroup = 1;
    ASSERT_EQ(m_App.Initialize3DEnvironment(), S_OK);
    ASSERT_EQ(Attempts().size(), 2u);
    EXPECT_TRUE(Attempts()[0].dwBehavior & D3DCREATE_ADAPTERGROUP_DEVICE);
    EXPECT_FALSE(Attempts()[1].dwBehavior & D3DCREATE_ADAPTERGROUP_DEVICE);
    EXPECT_TRUE(Attempts()[1].params.Windowed);
    EXPECT_NE(m_App.m_pd3dDevice, nullptr);
    EXPECT_EQ(m_App.m_nAdditionalSwapChains, 0u);
    EXPECT_FALSE(m_App.m_bVSync);
    EXPECT_NE(g_MainLog.GetContents().find("ERROR: Failed to create multihead device"), std::string::npos);
}

TEST_F(DeviceCreation, StartupCapsComeFromTheFirstUsableAdapterWhicheverMonitorIsChosen)
{
    // Adapter 0 reports pixel shaders 1.1, adapter 1 those of the real card.
    D3DCAPS9 realCaps = {};
    m_pReal->GetDeviceCaps(0, D3DDEVTYPE_HAL, &realCaps);
    struct Case
    {
        const char* name;
        uint32_t nMinPixelShaderVersion;
        uint32_t nCurMonitor;
        uint32_t nNumMonitors;
        DWORD expectedPixelShaders;
        uint32_t expectedCurMonitor;
    };
    const Case cases[] = {
        {"second monitor chosen", 0, 1, 2, D3DPS_VERSION(1, 1), 1},
        {"monitor beyond the list", 0, 5, 1, D3DPS_VERSION(1, 1), 0},
        {"first adapter unusable", 20, 0, 2, realCaps.PixelShaderVersion, 1},
    };
    for (const Case& c : cases)
    {
        m_App.m_nMinPixelShaderVersion = c.nMinPixelShaderVersion;
        ASSERT_EQ(m_App.BuildDeviceList(), S_OK) << c.name;
        m_App.m_nNumMonitors = c.nNumMonitors;
        m_App.m_nCurMonitor = c.nCurMonitor;
        m_App.SelectStartupAdapter();
        EXPECT_EQ(m_App.m_DeviceCaps.PixelShaderVersion, c.expectedPixelShaders) << c.name;
        EXPECT_EQ(m_App.m_nCurMonitor, c.expectedCurMonitor) << c.name;
    }
}

TEST_F(DeviceCreation, APerfHUDAdapterTakesOverWithTheReferenceDevice)
{
    strcpy(m_App.m_Adapters[1].d3dAdapterIdentifier.Description, "NVIDIA PerfHUD");
    m_App.m_bWindowed = TRUE;
    m_App.Initialize3DEnvironment();
    ASSERT_FALSE(Attempts().empty());
    EXPECT_EQ(Attempts()[0].nAdapter, 1u);
    EXPECT_EQ(Attempts()[0].type, D3DDEVTYPE_REF);
    EXPECT_EQ(Attempts()[0].dwBehavior,
              static_cast<DWORD>(D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE));
}

// A multi-monitor device that was lost is reset only once the other monitors'
// swap chains and the depth/stencil surface made for it are gone (Windows
// refuses the reset while they live), and gets them back after the reset as
// the set-up made them: the adapter group's device, whose own depth buffer
// (and with it the depth test) the reset does not make, and the device of its
// own monitor that copies to the others through additional swap chains. The
// scene's monitor is the real display's (adapter 1): no other monitor has a
// window to make.
TEST_F(DeviceCreation, AMultiMonitorDeviceIsResetWithoutItsMonitorsTargetsAndGetsThemBack)
{
    const struct
    {
        const char* name;
        bool bFailGroupDevice;
        uint16_t nSwapChains;
    } cases[] = {{"adapter group", false, 0}, {"own monitor with a swap chain", true, 1}};
    for (const auto& c : cases)
    {
        CResettingApp app;
        Prepare(app);
        m_pD3D->m_bFailGroupDevice = c.bFailGroupDevice;
        app.m_bWindowed = TRUE;
        app.m_bMultiMonitorMode = 1;
        app.m_nCurMonitor = 1;
        app.m_DeviceCaps.NumberOfAdaptersInGroup = 2;
        ASSERT_EQ(app.Initialize3DEnvironment(), S_OK) << c.name;
        ASSERT_TRUE(app.m_bMultiMonitorMode) << c.name;
        ASSERT_EQ(app.m_nAdditionalSwapChains, c.nSwapChains) << c.name;
        const SIZE depth = DepthSurfaceSize(app.m_pd3dDevice);
        EXPECT_GT(depth.cx, 0) << c.name;

        m_pLoss->nLostChecks = 2;
        m_pLoss->nFailedResets = 1;
        m_pLoss->Lose();
        ASSERT_EQ(app.m_pd3dDevice->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST) << c.name;
        for (int i = 0; i < 8 && m_pLoss->bLost; ++i)
            EXPECT_EQ(app.Render3DEnvironment(), S_OK) << c.name;

        ASSERT_EQ(m_pLoss->resets.size(), 2u) << c.name;
        EXPECT_EQ(m_pLoss->resets[0].hr, D3DERR_DEVICELOST) << c.name;
        EXPECT_EQ(m_pLoss->resets[1].hr, D3D_OK)
            << c.name << ", alive: " << ::testing::PrintToString(m_pLoss->resets[1].alive);
        EXPECT_EQ(app.m_nAdditionalSwapChains, c.nSwapChains) << c.name;
        const SIZE depthAfter = DepthSurfaceSize(app.m_pd3dDevice);
        EXPECT_EQ(depthAfter.cx, depth.cx) << c.name;
        EXPECT_EQ(depthAfter.cy, depth.cy) << c.name;
        if (c.nSwapChains)
            EXPECT_EQ(app.CopyToOtherMonitors(), S_OK) << c.name;
        // The depth test as the render device's cache has it.
        DWORD dwDepthTest = 0;
        app.m_pd3dDevice->GetRenderState(D3DRS_ZENABLE, &dwDepthTest);
        EXPECT_EQ(dwDepthTest, GetRenderDevice()->GetRenderState(D3DRS_ZENABLE)) << c.name;
        app.Cleanup3DEnvironment();
    }
}
