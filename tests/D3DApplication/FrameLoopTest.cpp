// The loopback stand-in's sockets come before anything includes windows.h.
#include "TestSupport/LoopbackHttpRecorder.h"

#include "D3DApplication/ApplicationMain.h"
#include "Graphics/RenderToTexture.h"
#include "Render/DeviceObject.h"
#include "Platform/LogFile.h"
#include "Render/RenderDevice.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/LosableD3D.h"
#include "TestSupport/PixelReadback.h"
#include "Platform/Timer.h"
#include "Platform/RegistryTestKey.h"
#include "Telemetry/Analytics.h"
#include "Telemetry/ServiceEndpoints.h"

#include "FakeDirectDraw.h"
#include "RenderToDesktop.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
const D3DCOLOR kClearColor = D3DCOLOR_XRGB(0, 64, 128);

// Holds a default-pool texture, the kind of resource a device reset needs gone.
class CDefaultPoolTexture : public CDeviceObject
{
public:
    void OnLostDevice() override
    {
        ++m_nLost;
        if (m_pTexture)
            m_pTexture->Release();
        m_pTexture = nullptr;
    }
    IDirect3DTexture9* Get(IDirect3DDevice9* pDevice)
    {
        if (!m_pTexture && SUCCEEDED(pDevice->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8,
                                                            D3DPOOL_DEFAULT, &m_pTexture, nullptr)))
            ++m_nCreated;
        return m_pTexture;
    }
    ~CDefaultPoolTexture() override { OnLostDevice(); }

    int m_nLost = 0;
    int m_nCreated = 0;

private:
    IDirect3DTexture9* m_pTexture = nullptr;
};

// Clears every frame to a colour and closes itself after a number of frames.
class CClearApp : public CD3DApplication
{
public:
    explicit CClearApp(uint32_t nFrames) : CD3DApplication(""), m_nFramesToRender(nFrames)
    {
        m_nCreateWidth = 320;
        m_nCreateHeight = 240;
    }

    HRESULT InitDeviceObjects() override
    {
        m_bInitDeviceObjects = true;
        return S_OK;
    }
    HRESULT Render() override
    {
        m_pd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClearColor, 1.0f, 0);
        m_pd3dDevice->BeginScene();
        m_Texture.Get(m_pd3dDevice);
        m_pd3dDevice->EndScene();
        return S_OK;
    }
    void OnFrameRendered() override
    {
        m_CenterPixel = ReadCenterPixel();
        if (m_nRenderedFrames + 1 == m_nResetAtFrame)
            m_pd3dDevice->Reset(&m_PresentParams);
        if (m_nRenderedFrames + 1 == m_nFramesToRender)
            PostMessageA(m_hWnd, WM_CLOSE, 0, 0);
    }
    HRESULT RestoreDeviceObjects() override
    {
        ++m_nRestores;
        if (GetRenderDevice()->ResetDevice(&m_PresentParams))
            m_pGlobalTimer->Resume();
        return S_OK;
    }
    HRESULT FinalCleanup() override
    {
        m_bFinalCleanup = true;
        return S_OK;
    }

    // The back buffer's centre as the frame left it, before presenting.
    D3DCOLOR ReadCenterPixel()
    {
        return ReadBackBufferPixel(m_pd3dDevice, m_BackBufferDesc.Width / 2, m_BackBufferDesc.Height / 2);
    }

    uint32_t m_nFramesToRender;
    D3DCOLOR m_CenterPixel = 0;
    uint32_t m_nResetAtFrame = 0;
    bool m_bInitDeviceObjects = false;
    bool m_bFinalCleanup = false;
    int m_nRestores = 0;
    CDefaultPoolTexture m_Texture;
};
}

TEST(FrameLoop, RendersPresentsAndShutsDownCleanly)
{
    CClearApp app(12);
    HWND hWnd = nullptr;
    ASSERT_EQ(app.Create(GetModuleHandleA(nullptr)), S_OK);
    hWnd = app.m_hWnd;
    EXPECT_TRUE(app.m_bReady);
    EXPECT_TRUE(app.m_bActive);
    EXPECT_TRUE(app.m_bInitDeviceObjects);
    EXPECT_TRUE(app.m_fMaxFrameRate == 25.0f || app.m_fMaxFrameRate == 30.0f);
    EXPECT_EQ(app.m_BackBufferDesc.Width, 320u);
    EXPECT_EQ(app.m_BackBufferDesc.Height, 240u);
    EXPECT_NE(std::string(app.m_szDeviceDescription).find("HAL"), std::string::npos);

    EXPECT_EQ(app.Run(), 0);
    EXPECT_EQ(app.m_nRenderedFrames, 12u);
    EXPECT_TRUE(app.m_bFinalCleanup);
    EXPECT_EQ(app.m_pd3dDevice, nullptr);
    EXPECT_EQ(app.m_pD3D, nullptr);
    // The render device no longer hands out the released device.
    EXPECT_EQ(GetRenderDevice()->GetDevice(), nullptr);
    EXPECT_FALSE(IsWindow(hWnd));
    app.ReleaseAtExit();

    std::string log = g_MainLog.GetContents();
    EXPECT_NE(log.find("Using device: HAL"), std::string::npos);
    EXPECT_NE(log.find("FinalCleanup\n"), std::string::npos);
}

TEST(FrameLoop, ADeviceThatNeedsAResetIsResetAndItsObjectsComeBack)
{
    CClearApp app(10);
    app.m_nResetAtFrame = 4;
    ASSERT_EQ(app.Create(GetModuleHandleA(nullptr)), S_OK);
    EXPECT_EQ(app.Run(), 0);

    // The texture held across the failed reset left the device waiting for
    // a reset: its owner released it, the reset went through and the next
    // frames created it again. It is lost once more when the device goes.
    EXPECT_EQ(app.m_nRestores, 1);
    EXPECT_EQ(app.m_Texture.m_nLost, 2);
    EXPECT_EQ(app.m_Texture.m_nCreated, 2);
    EXPECT_EQ(app.m_nRenderedFrames, 10u);
    app.ReleaseAtExit();
}

// A wallpaper's window can go with the desktop shell that holds it. Without
// a window the loop draws nothing, and a close posted to no window (it lands
// in the thread's queue) still ends the run through its clean-up.
TEST(FrameLoop, WithoutItsWindowTheLoopDrawsNothingAndStillCloses)
{
    const uint32_t kFramesWithWindow = 3;
    class CWindowlessApp : public CClearApp
    {
    public:
        CWindowlessApp() : CClearApp(1000) {}
        void OnFrameRendered() override
        {
            CClearApp::OnFrameRendered();
            if (m_nRenderedFrames + 1 == kFramesWithWindow)
            {
                DestroyWindow(m_hWnd);
                m_hWnd = nullptr;
            }
        }
        void OnIdle() override
        {
            if (m_hWnd)
                return;
            // A close that gets lost would leave the loop running: it ends after a while with 1.
            if (++m_nWindowlessPasses == 5)
                PostMessageA(m_hWnd, WM_CLOSE, 0, 0);
            else if (m_nWindowlessPasses == 100)
                PostQuitMessage(1);
        }
        int m_nWindowlessPasses = 0;
    };
    CWindowlessApp app;
    ASSERT_EQ(app.Create(GetModuleHandleA(nullptr)), S_OK);
    EXPECT_EQ(app.Run(), 0);
    EXPECT_EQ(app.m_nRenderedFrames, kFramesWithWindow);
    EXPECT_TRUE(app.m_bFinalCleanup);
    EXPECT_EQ(app.m_pd3dDevice, nullptr);
    app.ReleaseAtExit();
}

// Windows loses a device when another program takes the full screen, the
// display driver restarts or the secure desktop shows; here a stand-in
// device is lost after the third frame. Meanwhile the loop draws and shows
// nothing and waits between its checks, and the scene's clock stands still;
// before the reset it releases every default-pool resource (the real reset
// fails otherwise), tries a failed reset again after a pause, and then draws
// again with its resources made anew.
TEST(FrameLoop, ALostDeviceIsWaitedForThenResetAndDrawnAgain)
{
    const uint32_t kFramesBeforeLoss = 3;
    class CLosingApp : public CClearApp
    {
    public:
        explicit CLosingApp(std::shared_ptr<TDeviceLoss> pLoss) : CClearApp(kFramesBeforeLoss + 5), m_pLoss(pLoss)
        {
            m_CreateDirect3D = LosableDirect3D(pLoss);
        }
        void OnFrameRendered() override
        {
            CClearApp::OnFrameRendered();
            m_Frames.push_back({GetTickCount(), m_pGlobalTimer->GetTime()});
            if (m_Frames.size() == kFramesBeforeLoss)
                m_pLoss->Lose();
        }
        struct TFrame
        {
            DWORD nTime;
            double fSceneTime;
        };
        std::shared_ptr<TDeviceLoss> m_pLoss;
        std::vector<TFrame> m_Frames;
    };
    // The scene's clock on the real time source, whatever cases before set.
    const int nTimerMode = g_TimerMode;
    g_TimerMode = 0;
    DeleteGlobalTimer();
    auto pLoss = std::make_shared<TDeviceLoss>();
    pLoss->nLostChecks = 5;
    pLoss->nFailedResets = 1;
    {
        CLosingApp app(pLoss);
        ASSERT_EQ(app.Create(GetModuleHandleA(nullptr)), S_OK);
        EXPECT_EQ(app.Run(), 0);
        app.ReleaseAtExit();

        EXPECT_EQ(pLoss->nLosses, 1);
        EXPECT_EQ(pLoss->nDrawsWhileLost, 0) << "first: " << pLoss->firstDrawWhileLost;
        // Each check after a sleep, not in a busy loop.
        ASSERT_EQ(pLoss->lostChecks.size(), 5u);
        for (size_t i = 1; i < pLoss->lostChecks.size(); ++i)
            EXPECT_GE(pLoss->lostChecks[i] - pLoss->lostChecks[i - 1], 50u) << "check " << i;
        // The failed reset, then after a pause the real one, which any
        // default-pool resource still alive would have failed.
        ASSERT_EQ(pLoss->resets.size(), 2u);
        EXPECT_EQ(pLoss->resets[0].hr, D3DERR_DEVICELOST);
        EXPECT_EQ(pLoss->resets[1].hr, D3D_OK);
        EXPECT_GE(pLoss->resets[1].nTime - pLoss->resets[0].nTime, 250u);
        EXPECT_EQ(app.m_nRestores, 2);
        EXPECT_EQ(app.m_nRenderedFrames, kFramesBeforeLoss + 5);
        EXPECT_EQ(app.m_Texture.m_nCreated, 2);
        EXPECT_EQ(app.m_CenterPixel, kClearColor & 0xFFFFFF);

        // The scene's time moved on only while the device was there: across
        // the loss it stood still from the first check to the reset.
        ASSERT_EQ(app.m_Frames.size(), kFramesBeforeLoss + 5);
        const auto& before = app.m_Frames[kFramesBeforeLoss - 1];
        const auto& after = app.m_Frames[kFramesBeforeLoss];
        const double fStill = (pLoss->resets[1].nTime - pLoss->lostChecks[0]) / 1000.0;
        EXPECT_LT(after.fSceneTime - before.fSceneTime, (after.nTime - before.nTime) / 1000.0 - fStill + 0.1);
    }
    DeleteGlobalTimer();
    g_TimerMode = nTimerMode;
}

// A desktop presenter whose surfaces are lost for good (the display mode
// changed under it; here a stand-in driver's back buffers that no restore
// brings back) shows no frame. The loop then takes the desktop as lost, as
// a window the shell took: it draws nothing until an idle pass returns to
// the desktop, which makes the presenter again over new surfaces. A remake
// that fails (here the overlay refused), or a presenter made again that
// fails at its first frame, makes the wait before the next remake twice as
// long, not the same each time; once a presenter shows its frames in the
// new overlay, the wait is the first again. The failure is logged once.
// The waits here are a quarter of the product's.
TEST(FrameLoop, ADesktopPresenterThatShowsNoFrameIsMadeAgainAtGrowingWaits)
{
    const uint32_t kFramesBeforeLoss = 3;
    const uint32_t kFrames = 10;
    const DWORD kFirstWaitMs = 250;
    class CPresenterApp : public CClearApp
    {
    public:
        explicit CPresenterApp(CFakeDirectDraw& driver) : CClearApp(kFrames), m_Driver(driver) {}
        void OnFrameRendered() override
        {
            CClearApp::OnFrameRendered();
            m_nFramesWhileLost += IsDesktopLost();
            if (m_nRenderedFrames + 1 == kFramesBeforeLoss)
            {
                CFakeSurface* pBackBuffer = m_Driver.Surface(2);
                pBackBuffer->m_bLost = true;
                pBackBuffer->m_bRestoreFails = true;
                m_Driver.m_Caps.dwCaps = 0;
            }
        }
        // The host's idle pass, which tries to return to the desktop at
        // every pass while it is lost: the first remake is refused the
        // overlay, the second one's back buffer is lost, the third stays.
        void OnIdle() override
        {
            if (!IsDesktopLost())
                return;
            if (!m_nLostAt)
                m_nLostAt = GetTickCount();
            const int nCreations = m_Driver.m_nCreations;
            m_bReturned = ReturnToDesktop(true);
            if (m_Driver.m_nCreations == nCreations)
                return;
            m_Remakes.push_back(GetTickCount());
            m_Driver.m_Caps.dwCaps = DDCAPS_OVERLAY | DDCAPS_OVERLAYSTRETCH;
            m_Driver.m_bBackBuffersLost = m_Remakes.size() == 1;
        }

        CFakeDirectDraw& m_Driver;
        int m_nFramesWhileLost = 0;
        DWORD m_nLostAt = 0;
        std::vector<DWORD> m_Remakes;
        bool m_bReturned = false;
    };
    CFakeDirectDraw driver;
    {
        CPresenterApp app(driver);
        ASSERT_EQ(app.Create(GetModuleHandleA(nullptr)), S_OK);
        // Made as a screensaver, which tells the system one runs: a
        // wallpaper would draw nothing under it.
        app.EndScreensaverRunning();
        app.m_bWallpaperMode = true;
        app.m_Desktop.m_CreateDirectDraw = driver.Use();
        app.m_Desktop.m_PresenterRetry = CRetryBackOff(kFirstWaitMs, 60000);
        ASSERT_EQ(app.SetupRenderToDesktop(), S_OK);
        LogCapture log;
        EXPECT_EQ(app.Run(), 0);

        EXPECT_EQ(app.m_nRenderedFrames, kFrames);
        EXPECT_EQ(app.m_nFramesWhileLost, 0);
        EXPECT_TRUE(app.m_bReturned);
        ASSERT_EQ(app.m_Remakes.size(), 3u);
        // The first wait from the idle pass that found the desktop lost,
        // a moment after the drop that began it.
        const DWORD nWaits[] = {app.m_Remakes[0] - app.m_nLostAt, app.m_Remakes[1] - app.m_Remakes[0],
                                app.m_Remakes[2] - app.m_Remakes[1]};
        for (int i = 0; i < 3; ++i)
            EXPECT_GE(nWaits[i], (kFirstWaitMs << i) * 9 / 10) << "before remake " << i + 1;
        EXPECT_EQ(app.m_Desktop.m_PresenterRetry.GetNextWaitMs(), kFirstWaitMs) << "after frames were shown";
        // The last overlay made, with its back buffer.
        CFakeSurface* pNewOverlay = nullptr;
        for (size_t i = 0; driver.Surface(i); ++i)
        {
            if (driver.Surface(i)->m_pBackBuffer)
                pNewOverlay = driver.Surface(i);
        }
        ASSERT_NE(pNewOverlay, driver.Surface(1));
        EXPECT_GE(pNewOverlay->m_nOverlayUpdates, 1) << "the new overlay was never shown";
        EXPECT_GE(pNewOverlay->m_nFlips, static_cast<int>(kFrames - kFramesBeforeLoss) - 2);
        int nLogged = 0;
        for (const std::string& line : log.Lines())
            nLogged += line.rfind("Wallpaper render error: ", 0) == 0;
        EXPECT_EQ(nLogged, 1) << log.Text();

        // The desktop's colour back from the overlay's key.
        app.m_Desktop.m_pRenderToDesktop->RestoreDesktopState();
        app.ReleaseAtExit();
    }
}

TEST(FrameLoop, TheSplashFadesOverTheFrameUntilTheProductHasFadedIn)
{
    struct Case
    {
        float fFade;
        D3DCOLOR expected;
    };
    // A white fade colour over the clear colour (0, 64, 128).
    const Case cases[] = {
        {1.0f, kClearColor},
        {0.0f, D3DCOLOR_XRGB(255, 255, 255)},
        {0.5f, D3DCOLOR_XRGB(128, 160, 191)},
    };
    for (const Case& c : cases)
    {
        CClearApp app(2);
        ASSERT_EQ(app.Create(GetModuleHandleA(nullptr)), S_OK);
        app.m_Splash.m_SplashColor = D3DXCOLOR(1.0f, 1.0f, 1.0f, 0.0f);
        app.m_Splash.m_fSplashFade = c.fFade;
        // An empty splash target: drawn as the fade colour, deleted once faded in.
        app.m_Splash.m_pSplashTarget = new CRenderToTexture;
        app.Run();
        for (int channel = 0; channel < 3; ++channel)
        {
            int actual = (app.m_CenterPixel >> (channel * 8)) & 0xFF;
            int expected = (c.expected >> (channel * 8)) & 0xFF;
            EXPECT_NEAR(actual, expected, 2) << "fade " << c.fFade << " channel " << channel;
        }
        EXPECT_EQ(app.m_Splash.m_pSplashTarget == nullptr, c.fFade >= 1.0f) << "fade " << c.fFade;
        delete app.m_Splash.m_pSplashTarget;
        app.m_Splash.m_pSplashTarget = nullptr;
        app.ReleaseAtExit();
    }
}

TEST(FrameLoop, TheWallpaperPresentsOnlyWhileItsMonitorIsOnAndNoScreensaverRuns)
{
    struct Case
    {
        const char* name;
        bool bWallpaper;
        bool bMonitorOn;
        BOOL bScreensaverRunning;
        bool expected;
    };
    const Case cases[] = {
        {"screensaver with the monitor reported off", false, false, FALSE, true},
        {"wallpaper", true, true, FALSE, true},
        {"wallpaper with the monitor off", true, false, FALSE, false},
        {"wallpaper under a running screensaver", true, true, TRUE, false},
    };
    for (const Case& c : cases)
    {
        SystemParametersInfoA(SPI_SETSCREENSAVERRUNNING, c.bScreensaverRunning, nullptr, 0);
        BOOL bRunning = FALSE;
        SystemParametersInfoA(SPI_GETSCREENSAVERRUNNING, 0, &bRunning, 0);
        if (bRunning != c.bScreensaverRunning)
            continue; // this system does not keep the flag
        CD3DApplication app("");
        app.m_bWallpaperMode = c.bWallpaper;
        app.m_Power.m_bMonitorOn = c.bMonitorOn;
        EXPECT_EQ(app.CanRender(), c.expected) << c.name;
    }
    SystemParametersInfoA(SPI_SETSCREENSAVERRUNNING, FALSE, nullptr, 0);
}

namespace
{
// Answers the limiter's and the present gate's questions from a script, one
// letter per pass: 'P' due and presented, 'R' due but refused, '-' not due.
// A leading presenting pass settles the process-wide pending frame left by
// earlier runs; frames are counted from the pass after it. The application
// closes itself after the last pass.
class CScriptedLimiterApp : public CClearApp
{
public:
    explicit CScriptedLimiterApp(const std::string& script) : CClearApp(0), m_Script("P" + script) {}
    bool IsFrameDue() override
    {
        if (m_nPass == 0)
            m_nFramesBeforeScript = m_nRenderedFrames;
        m_bPresentAllowed = m_nPass < m_Script.size() && m_Script[m_nPass] == 'P';
        bool bDue = m_nPass < m_Script.size() && m_Script[m_nPass] != '-';
        if (++m_nPass == m_Script.size())
            PostMessageA(m_hWnd, WM_CLOSE, 0, 0);
        return bDue;
    }
    bool CanRender() override { return m_bPresentAllowed; }
    uint32_t ScriptFrames() const { return m_nRenderedFrames - m_nFramesBeforeScript; }

private:
    std::string m_Script;
    size_t m_nPass = 0;
    bool m_bPresentAllowed = false;
    uint32_t m_nFramesBeforeScript = 0;
};
}

TEST(FrameLoop, ANewFrameIsRenderedOnlyAfterThePreviousOneWasPresented)
{
    struct Case
    {
        const char* script;
        uint32_t expectedFrames;
    };
    const Case cases[] = {
        {"PPPP", 4},
        // The frame rendered in the second pass waits until the fourth shows it.
        {"P--P", 2},
        {"P-R-", 2},
        {"RRRP", 1},
    };
    for (const Case& c : cases)
    {
        CScriptedLimiterApp app(c.script);
        ASSERT_EQ(app.Create(GetModuleHandleA(nullptr)), S_OK) << c.script;
        EXPECT_EQ(app.Run(), 0) << c.script;
        EXPECT_EQ(app.ScriptFrames(), c.expectedFrames) << c.script;
        app.ReleaseAtExit();
    }
}

// "DisableAnalytics" under the analytics key stops every hit of the run; without
// it the start-up describes the run to the service (here a stand-in).
TEST(FrameLoop, AnalyticsStartUnlessDisabled)
{
    CLoopbackHttpRecorder recorder;
    ASSERT_NE(recorder.Port(), 0);
    SetAnalyticsEndpoint({"127.0.0.1", recorder.Port(), false});
    const std::string productKey = AnalyticsKey();
    for (const bool bDisabled : {true, false})
    {
        CRegistryTestKey key(HKEY_LOCAL_MACHINE, "FrameLoopAnalytics", KEY_WOW64_64KEY);
        if (bDisabled)
            key.Set("DisableAnalytics", REG_SZ, std::string("1") + '\0');
        SetAnalyticsKey(key.Path());
        {
            CClearApp app(2);
            ASSERT_EQ(app.Create(GetModuleHandleA(nullptr)), S_OK);
            EXPECT_EQ(app.m_pAnalytics == nullptr, bDisabled);
            app.Run();
            app.ReleaseAtExit();
        }
        // The start-up's timing, page view and screen view, and the "end".
        const std::vector<std::string> hits = recorder.Wait(bDisabled ? 1 : 4, bDisabled ? 2000 : 30000);
        EXPECT_EQ(hits.size(), bDisabled ? 0u : 4u) << (bDisabled ? "disabled" : "enabled");
    }
    SetAnalyticsKey(productKey);
}
