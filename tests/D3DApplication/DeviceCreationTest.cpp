#include "D3DApplication/D3DApplication.h"
#include "Platform/LogFile.h"
#include "SceneGraph/MouseInput.h"

#include "TwoAdapterD3D.h"

#include <gtest/gtest.h>

namespace
{
class DeviceCreation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pReal = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(m_pReal, nullptr);
        m_pD3D.reset(new CTwoAdapterD3D(m_pReal));
        m_hWnd = CreateWindowA("STATIC", "", WS_POPUP, 0, 0, 320, 240, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_hWnd, nullptr);

        m_App.m_pD3D = m_pD3D.get();
        ASSERT_EQ(m_App.BuildDeviceList(), S_OK);
        m_App.BuildMonitorList();
        m_App.m_DeviceCaps = m_App.m_Adapters[0].devices[0].d3dCaps;
        m_App.m_hWnd = m_App.m_hWndFocus = m_hWnd;
        m_App.m_rcWindowClient = {0, 0, 320, 240};
        m_App.m_bShowBlackScreens = 0;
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

    IDirect3D9* m_pReal = nullptr;
    std::unique_ptr<CTwoAdapterD3D> m_pD3D;
    HWND m_hWnd = nullptr;
    CD3DApplication m_App{""};
};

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
    EXPECT_EQ(Attempts()[0].dwBehavior, static_cast<DWORD>(D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE));
}
