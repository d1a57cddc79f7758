// The whole product through a lost device, as Windows loses one in a long
// run (another program's full screen, a display-driver reset, the secure
// desktop) and this Wine never does: a stand-in device
// (TestSupport/LosableD3D.h) is lost at the world's second frame, while the
// loading screen's splash still fades out, in the screensaver's windowed
// form and in the wallpaper behind the stand-in shell's icons. Meanwhile the
// program draws and shows nothing, waits between its checks and keeps the
// world's clock still; before the reset it releases every default-pool
// resource (the render device's objects, the glow's targets, the water's
// buffers and effect, the splash: the real reset fails while one is alive),
// it tries a failed reset again after a pause, and then it draws the world
// again. Lost while the world loads, the loading screen shows nothing until
// the device is reset, the load goes on meanwhile, and the world follows.
//
// The wallpaper's case belongs to the wallpaper's runs (test_Product.Wallpaper,
// beside the stand-in composition library).

#include "D3DApplication/ApplicationMain.h"
#include "Platform/Timer.h"
#include "Product/VelunarsApp.h"
#include "TestSupport/DesktopShell.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/LosableD3D.h"
#include "TestSupport/OwnDesktop.h"
#include "TestSupport/PixelReadback.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Early, while the loading screen's splash still fades out.
const uint32_t kFramesBeforeLoss = 2;
const uint32_t kFramesAfterReset = 20;
const int kLostChecks = 20;
// The world loads in well under a minute; a slow machine gets more.
const DWORD kRunTimeoutMs = 300000;

// The runtime program's application object at graphics quality 4 (the glow
// has render targets, the water its effect), on a device that is lost after
// kFramesBeforeLoss frames; it reads a frame back and ends itself once the
// splash has faded out, kFramesAfterReset frames on at the earliest, or when
// the time is up, as its user would end it.
class CLosingApp : public CVelunarsApp
{
public:
    // bWhileLoading: lost a third into the load instead, at the loading
    // screen's next present.
    explicit CLosingApp(const char* pszCommandLine, bool bWhileLoading = false)
        : CVelunarsApp(pszCommandLine), m_pLoss(std::make_shared<TDeviceLoss>()), m_bLoseWhileLoading(bWhileLoading)
    {
        m_pLoss->nLostChecks = kLostChecks;
        m_CreateDirect3D = LosableDirect3D(m_pLoss);
        if (m_bWallpaperMode)
            m_Desktop.m_QueryVersion = StandInWindowsVersion(10, 0, 19045);
    }

    HRESULT InitApplication() override
    {
        // The screensaver's windowed form, as the tuning value "Windowed" asks.
        *m_Tuning.GetValuePtrWithDefault("Windowed", 0.0f) = 1.0f;
        const HRESULT hr = CVelunarsApp::InitApplication();
        m_Settings.Get("GraphicsQuality") = NodeValue(4);
        return hr;
    }

    void DrawLoadingScreen(int nSteps) override
    {
        if (m_bLoseWhileLoading && !m_pLog && GetLoadingStep() * 3 >= GetExpectedLoadingSteps() &&
            GetExpectedLoadingSteps() > 0)
        {
            m_pLog = std::make_unique<LogCapture>();
            m_pLoss->Lose();
        }
        CVelunarsApp::DrawLoadingScreen(nSteps);
    }

    void OnFrameRendered() override
    {
        CVelunarsApp::OnFrameRendered();
        m_Frames.push_back({GetTickCount(), m_pGlobalTimer->GetTime()});
        if (m_Frames.size() == kFramesBeforeLoss && !m_bLoseWhileLoading)
        {
            m_bSplashAtLoss = m_Splash.m_pSplashTarget != nullptr;
            m_pLog = std::make_unique<LogCapture>();
            m_pLoss->Lose();
        }
        // The world once the splash has faded out.
        else if (m_Frames.size() >= kFramesBeforeLoss + kFramesAfterReset && !m_Splash.m_pSplashTarget &&
                 m_FrameAfterReset.empty())
        {
            m_FrameAfterReset = ReadBackBufferPixels(m_pd3dDevice);
            m_bWaterEffectAfterReset = m_Water.GetMaterial().GetEffect() != nullptr;
            End();
        }
    }

    // The screensaver ends when it loses the activation, and the other test
    // programs of the session take it as they show their windows: this run
    // ends only as its user ends it here.
    LRESULT MsgProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override
    {
        if (uMsg == WM_ACTIVATEAPP && !wParam)
            return DefWindowProcA(hWnd, uMsg, wParam, lParam);
        return CVelunarsApp::MsgProc(hWnd, uMsg, wParam, lParam);
    }

    void OnIdle() override
    {
        CVelunarsApp::OnIdle();
        m_hWindow = m_hWnd;
    }

    // Runs the program as its entry point does; true when it ended by itself
    // before the time was up.
    bool RunUntilEnd(HINSTANCE hInstance)
    {
        HANDLE hEnded = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        bool bTimedOut = false;
        std::thread watchdog([&] {
            if (WaitForSingleObject(hEnded, kRunTimeoutMs) == WAIT_TIMEOUT)
            {
                bTimedOut = true;
                End();
            }
        });
        m_nResult = RunApplication(*this, hInstance);
        SetEvent(hEnded);
        watchdog.join();
        CloseHandle(hEnded);
        return !bTimedOut;
    }

    struct TFrame
    {
        DWORD nTime;
        double fSceneTime;
    };
    std::shared_ptr<TDeviceLoss> m_pLoss;
    const bool m_bLoseWhileLoading;
    std::vector<TFrame> m_Frames;
    std::vector<D3DCOLOR> m_FrameAfterReset;
    std::unique_ptr<LogCapture> m_pLog;
    bool m_bSplashAtLoss = false;
    bool m_bWaterEffectAfterReset = false;
    int m_nResult = -1;

private:
    // The wallpaper ends from its tray menu, the screensaver on a close.
    void End()
    {
        if (m_bWallpaperMode)
            PostMessageA(m_hWindow, WM_COMMAND, kTrayExit, 0);
        else
            PostMessageA(m_hWindow, WM_CLOSE, 0, 0);
    }

    std::atomic<HWND> m_hWindow{nullptr};
};

// What the run did across its loss: see the top of the file.
void ExpectDrawnAgainAfterTheReset(CLosingApp& app, bool bEnded)
{
    const TDeviceLoss& loss = *app.m_pLoss;
    ASSERT_TRUE(bEnded) << app.m_Frames.size() << " frames, lost " << loss.nLosses << " times, " << loss.resets.size()
                        << " resets, alive at the last: "
                        << ::testing::PrintToString(loss.resets.empty() ? std::vector<std::string>()
                                                                        : loss.resets.back().alive);
    EXPECT_EQ(app.m_nResult, 0);
    EXPECT_EQ(loss.nLosses, 1);
    EXPECT_EQ(loss.nDrawsWhileLost, 0) << "first: " << loss.firstDrawWhileLost;
    ASSERT_EQ(loss.lostChecks.size(), static_cast<size_t>(kLostChecks));
    // The failed reset, then after a pause the real one.
    ASSERT_EQ(loss.resets.size(), 2u);
    EXPECT_EQ(loss.resets[0].hr, D3DERR_DEVICELOST);
    EXPECT_EQ(loss.resets[1].hr, D3D_OK) << "alive: " << ::testing::PrintToString(loss.resets[1].alive);
    EXPECT_GE(loss.resets[1].nTime - loss.resets[0].nTime, 250u);
    ASSERT_GE(app.m_Frames.size(), kFramesBeforeLoss + kFramesAfterReset);

    // Default-pool resources of every kind took part: the glow's targets, the
    // water's buffers and its effect, which was made again.
    const bool bShaders = app.m_DeviceCaps.PixelShaderVersion >= D3DPS_VERSION(2, 0);
    EXPECT_EQ(app.m_bGlow, bShaders);
    EXPECT_EQ(app.m_bWaterEffectAfterReset, bShaders);

    if (app.m_bLoseWhileLoading)
    {
        // The load went on between the checks, and the device was back
        // before the world's first frame.
        EXPECT_LT(static_cast<int32_t>(loss.resets[1].nTime - app.m_Frames.front().nTime), 0);
    }
    else
    {
        // Each check after a sleep, not in a busy loop.
        for (size_t i = 1; i < loss.lostChecks.size(); ++i)
            EXPECT_GE(loss.lostChecks[i] - loss.lostChecks[i - 1], 50u) << "check " << i;
        // The loading screen's splash took part too.
        EXPECT_TRUE(app.m_bSplashAtLoss);
        // The world's clock stood still from the first check to the reset.
        const CLosingApp::TFrame& before = app.m_Frames[kFramesBeforeLoss - 1];
        const CLosingApp::TFrame& after = app.m_Frames[kFramesBeforeLoss];
        const double fStill = (loss.resets[1].nTime - loss.lostChecks[0]) / 1000.0;
        EXPECT_LT(after.fSceneTime - before.fSceneTime, (after.nTime - before.nTime) / 1000.0 - fStill + 0.1);
    }

    // Thousands of colours: the world, not a cleared or stalled target.
    const std::set<D3DCOLOR> colors(app.m_FrameAfterReset.begin(), app.m_FrameAfterReset.end());
    EXPECT_GT(colors.size(), 1000u);

    // Nothing failed since the loss but the reset that was made to fail and,
    // while loading, the loading frames left out and the lines of the rest of
    // a normal start that read like failures (no music library, the fish
    // set-up's end at the first model missing, no power plan in this Wine).
    std::set<std::string> expected = {"FAILED to reset device: D3DERR_DEVICELOST"};
    if (app.m_bLoseWhileLoading)
        expected.insert({"DrawLoadingScreen FAILED: D3DERR_DEVICELOST",
                         "DrawLoadingScreen FAILED: D3DERR_DEVICENOTRESET", "Loading bass library FAILED!",
                         "Error while generating boids. no instance with name 'Fish10'.",
                         "PM: GetCurrentPowerPolicies call failed! Error code: 1439"});
    ASSERT_TRUE(app.m_pLog);
    std::vector<std::string> failures;
    for (const std::string& line : app.m_pLog->Lines())
        if ((line.find("FAILED") != std::string::npos || line.find("rror") != std::string::npos) &&
            !expected.count(line))
            failures.push_back(line);
    EXPECT_TRUE(failures.empty()) << ::testing::PrintToString(failures);
}

// Each case's own global timer, on the real clock.
void UseRealTimer()
{
    DeleteGlobalTimer();
    g_TimerMode = 0;
}
} // namespace

TEST(LostDeviceRun, TheScreensaverDrawsTheWorldAgainAfterItsDeviceIsReset)
{
    UseRealTimer();
    ASSERT_TRUE(RunOnOwnDesktop([] {
        CLosingApp app("");
        const bool bEnded = app.RunUntilEnd(GetModuleHandleA(nullptr));
        EXPECT_TRUE(app.m_bWindowed);
        ExpectDrawnAgainAfterTheReset(app, bEnded);
    }));
}

TEST(LostDeviceRun, TheLoadingScreenShowsNothingUntilItsDeviceIsResetAndTheWorldFollows)
{
    UseRealTimer();
    ASSERT_TRUE(RunOnOwnDesktop([] {
        CLosingApp app("", true);
        const bool bEnded = app.RunUntilEnd(GetModuleHandleA(nullptr));
        ExpectDrawnAgainAfterTheReset(app, bEnded);
    }));
}

TEST(WallpaperRun, DrawsTheWorldAgainAfterItsDeviceIsLostAndReset)
{
    UseRealTimer();
    ASSERT_TRUE(RunOnOwnDesktop([] {
        CDesktopShell shell;
        ASSERT_TRUE(shell);
        CLosingApp app("/w");
        const bool bEnded = app.RunUntilEnd(GetModuleHandleA(nullptr));
        EXPECT_TRUE(app.m_Desktop.m_bDesktopChildWindow);
        ExpectDrawnAgainAfterTheReset(app, bEnded);
    }));
}
