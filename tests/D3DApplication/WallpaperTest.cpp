#include "D3DApplication/D3DApplication.h"
#include "BorrowedDeviceApp.h"
#include "FakeDirectDraw.h"
#include "RenderToDesktop.h"
#include "StandInComposition.h"
#include "StandInDesktop.h"
#include "Graphics/ManagedTexture.h"
#include "TestSupport/D3DTestDevice.h"
#include "TestSupport/DesktopShell.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/OwnDesktop.h"
#include "Platform/LogFile.h"
#include "Render/RenderDevice.h"

#include <gtest/gtest.h>

#include <dwmapi.h>

#include <functional>
#include <string>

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

// The overlay's set-up turns the desktop's composition off. One that fails
// then ends the program with an error box that waits for the user:
// composition is back on before it, as the user had it, and left alone when
// the user had it off. The stand-in composition library records the
// switch's calls; these cases run beside it (test_D3DApplication.Composition).
TEST(WallpaperComposition, AFailedOverlaySetUpGivesCompositionBack)
{
    CStandInComposition switches;
    ASSERT_TRUE(switches) << "not beside the stand-in composition library";
    struct Case
    {
        const char* name;
        bool bCompositionBefore;
        bool bOverlays;
        // The switch's calls the set-up makes.
        const char* pszSwitches;
    };
    const Case cases[] = {
        {"composition on, no overlays", true, false, "off on "},
        {"composition off, no overlays", false, false, ""},
        {"composition on, overlays", true, true, "off "},
    };
    D3DTestDevice device;
    ASSERT_TRUE(device);
    for (const Case& c : cases)
    {
        CFakeDirectDraw driver;
        if (!c.bOverlays)
            driver.m_Caps.dwCaps = 0;
        CBorrowedDeviceApp app(device);
        DwmEnableComposition(c.bCompositionBefore ? DWM_EC_ENABLECOMPOSITION : DWM_EC_DISABLECOMPOSITION);
        switches.Take();
        const HRESULT hr = SetupOverlayWallpaper(app, driver, app.m_BackBufferDesc.Width, app.m_BackBufferDesc.Height);
        EXPECT_EQ(SUCCEEDED(hr), c.bOverlays) << c.name;
        EXPECT_EQ(switches.Take(), c.pszSwitches) << c.name;
        BOOL bComposition = FALSE;
        ASSERT_EQ(DwmIsCompositionEnabled(&bComposition), S_OK) << c.name;
        EXPECT_EQ(bComposition != FALSE, c.bCompositionBefore && !c.bOverlays) << c.name;
    }
    DwmEnableComposition(DWM_EC_ENABLECOMPOSITION);
}

TEST(Wallpaper, NoWorkerWindowBehindTheIconsLeavesNoParent)
{
    // A desktop without a shell, as this Wine's own.
    ASSERT_TRUE(RunOnOwnDesktop([] {
        CD3DApplication app("");
        app.m_Desktop.m_QueryVersion = StandInWindowsVersion(10, 0, 19045);
        app.FindDesktopWorkerWindow();
        EXPECT_EQ(app.m_Desktop.m_hWndDesktopParent, nullptr);
    }));
}

TEST(Wallpaper, FindsTheWindowBehindTheIconsOfEachDesktopLayout)
{
    struct Case
    {
        const char* name;
        bool bNewerLayout;
        DWORD nMajor, nMinor, nBuild;
        bool bExpectedLayered;
        // The parent is the shell's wallpaper worker, else the program manager.
        bool bWorkerParent;
        bool bWorkerVisible;
    };
    const Case cases[] = {
        {"Windows 10", false, 10, 0, 19045, false, true, true},
        // No worker search: the desktop makes no top-level worker, and a
        // search would give up with no parent.
        {"Windows 11 24H2", true, 10, 0, 26100, true, false, true},
        // Windows 7 shows its wallpaper on the program manager.
        {"Windows 7", false, 6, 1, 7601, false, false, false},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(RunOnOwnDesktop([&] {
            CDesktopShell shell(c.bNewerLayout);
            ASSERT_TRUE(shell) << c.name;
            CD3DApplication app("");
            app.m_Desktop.m_QueryVersion = StandInWindowsVersion(c.nMajor, c.nMinor, c.nBuild);
            app.FindDesktopWorkerWindow();
            EXPECT_EQ(app.m_Desktop.m_bLayeredDesktopChild, c.bExpectedLayered) << c.name;
            EXPECT_EQ(shell.Count(kSpawnRequestsProperty), 1) << c.name;
            HWND hWorker = shell.Window(kWallpaperWorkerProperty);
            EXPECT_EQ(app.m_Desktop.m_hWndDesktopParent, c.bWorkerParent ? hWorker : shell.ProgramManager()) << c.name;
            // The shell hides its worker when it gets round to it.
            for (int i = 0; i < 100 && (IsWindowVisible(hWorker) != FALSE) != c.bWorkerVisible; ++i)
                Sleep(20);
            EXPECT_EQ(IsWindowVisible(hWorker) != FALSE, c.bWorkerVisible) << c.name;
        }));
    }
}

// Asked to repaint its worker, the desktop gets 0x052C (13, 1). A shell that
// does not answer holds each of the wallpaper's messages to it no longer than
// its time-out of a second, and none at all once the system counts the shell
// as hung (after about 5 s without a look at its messages). A Windows 7
// search still finds the worker made before the hang and hides it once the
// shell answers again.
TEST(Wallpaper, MessagesToTheShellAskForTheWorkerAndNeverWaitOnAHungShell)
{
    const DWORD kShellTimeoutMs = 1000;
    // What a loaded machine adds to a call; far below another second.
    const DWORD kSlackMs = 500;
    struct Case
    {
        const char* name;
        bool bHung;
        // A Windows 7 search (two messages), else a repaint (one).
        bool bSearch;
    };
    const Case cases[] = {
        {"repaint", false, false},
        {"repaint, hung shell", true, false},
        {"Windows 7 search, hung shell", true, true},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(RunOnOwnDesktop([&] {
            CDesktopShell shell;
            ASSERT_TRUE(shell) << c.name;
            // The workers of the composited desktop, as a first search leaves them.
            SendMessageA(shell.ProgramManager(), 0x052C, 13, 1);
            HWND hWorker = shell.Window(kWallpaperWorkerProperty);
            const int nSpawnRequests = shell.Count(kSpawnRequestsProperty);
            const int nWorkerPaints = shell.Count(kWorkerPaintsProperty);
            CD3DApplication app("");
            app.m_Desktop.m_QueryVersion = StandInWindowsVersion(6, 1, 7601);
            const DWORD nMessages = c.bSearch ? 2 : 1;
            auto call = [&] {
                if (c.bSearch)
                    app.FindDesktopWorkerWindow();
                else
                    app.RefreshDesktopWorker();
            };
            if (!c.bHung)
            {
                call();
                EXPECT_EQ(shell.Count(kSpawnRequestsProperty), nSpawnRequests + 1) << c.name;
                EXPECT_GT(shell.Count(kWorkerPaintsProperty), nWorkerPaints) << c.name;
                return;
            }

            shell.Hang();
            DWORD nStart = GetTickCount();
            call();
            const DWORD nJustHungMs = GetTickCount() - nStart;
            // Not counted as hung yet: each message waits out its time-out.
            EXPECT_GE(nJustHungMs + 100, nMessages * kShellTimeoutMs) << c.name;
            EXPECT_LE(nJustHungMs, nMessages * kShellTimeoutMs + kSlackMs) << c.name;

            for (int i = 0; i < 300 && !IsHungAppWindow(shell.ProgramManager()); ++i)
                Sleep(50);
            ASSERT_TRUE(IsHungAppWindow(shell.ProgramManager())) << c.name;
            nStart = GetTickCount();
            call();
            EXPECT_LE(GetTickCount() - nStart, kSlackMs) << c.name << ", counted as hung";

            EXPECT_TRUE(shell.IsHanging()) << c.name;
            shell.Wake();
            if (!c.bSearch)
                return;
            EXPECT_EQ(app.m_Desktop.m_hWndDesktopParent, shell.ProgramManager()) << c.name;
            for (int i = 0; i < 100 && IsWindowVisible(hWorker); ++i)
                Sleep(20);
            EXPECT_FALSE(IsWindowVisible(hWorker)) << c.name;
        }));
    }
}

// The desktop window behind the icons covers the virtual desktop, whose
// origin is the top left of all monitors: a monitor's window lies in it
// shifted by minus that origin. A monitor list with a second monitor left of
// or above the primary one stands in for the monitors this Xvfb lacks.
TEST(Wallpaper, TheWindowLiesOverItsMonitorWithinTheVirtualDesktop)
{
    struct Case
    {
        const char* name;
        RECT rcOther;
        RECT rcExpected;
    };
    const RECT rcPrimary = {0, 0, 1024, 768};
    const Case cases[] = {
        {"one monitor", {}, {0, 0, 1024, 768}},
        {"second monitor on the left", {-1280, 0, 0, 1024}, {1280, 0, 2304, 768}},
        {"second monitor above", {0, -1024, 1280, 0}, {0, 1024, 1024, 1792}},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(RunOnOwnDesktop([&] {
            CDesktopShell shell;
            ASSERT_TRUE(shell) << c.name;
            CD3DApplication app("");
            app.m_Desktop.m_QueryVersion = StandInWindowsVersion(10, 0, 19045);
            app.m_Monitors[0].rcMonitor = rcPrimary;
            app.m_Monitors[1].rcMonitor = c.rcOther;
            app.m_Monitors[1].nAdapter = 1;
            app.m_nNumMonitors = IsRectEmpty(&c.rcOther) ? 1 : 2;

            app.FindDesktopWorkerWindow();
            HWND hWnd = app.CreateDesktopChildWindow(GetModuleHandleA(nullptr), rcPrimary, true);
            ASSERT_NE(hWnd, nullptr) << c.name;
            EXPECT_EQ(GetParent(hWnd), shell.Window(kWallpaperWorkerProperty)) << c.name;
            RECT rcWindow = {};
            GetWindowRect(hWnd, &rcWindow);
            MapWindowPoints(HWND_DESKTOP, GetParent(hWnd), reinterpret_cast<POINT*>(&rcWindow), 2);
            EXPECT_TRUE(EqualRect(&rcWindow, &c.rcExpected)) << c.name << ": " << rcWindow.left << "," << rcWindow.top
                                                             << "-" << rcWindow.right << "," << rcWindow.bottom;
            DestroyWindow(hWnd);
        }));
    }
}

// A frame that cannot be bound to the desktop's render target is not drawn,
// whatever the failure: the presenter is dropped and its remake waits, as
// after a frame it did not show, and the run stays a wallpaper (its tray
// commands, its end). The failure is logged with its error.
TEST(Wallpaper, AFrameThatCannotBindTheDesktopTargetIsNotDrawn)
{
    struct Case
    {
        const char* name;
        D3DFORMAT format;
        DWORD usage;
        // The bind's error as logged; null for a bind that works.
        const char* pszError;
    };
    // A format no device renders to: no texture at all; a texture made
    // without render-target use: the device refuses it as a target.
    const Case cases[] = {
        {"usable target", D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET, nullptr},
        {"unusable format", D3DFMT_UNKNOWN, D3DUSAGE_RENDERTARGET, "E_FAIL"},
        {"no render-target use", D3DFMT_X8R8G8B8, 0, "D3DERR_INVALIDCALL"},
    };
    D3DTestDevice device;
    ASSERT_TRUE(device);
    GetRenderDevice()->SetDevice(device.Get());
    for (const Case& c : cases)
    {
        CFakeDirectDraw driver;
        CBorrowedDeviceApp app(device);
        app.m_Desktop.m_bRenderToDesktop = true;
        app.m_Desktop.m_pRenderToDesktop = new RenderToDesktop(driver.Use());
        ASSERT_EQ(app.m_Desktop.m_pRenderToDesktop->InitOverlay(64, 64), S_OK) << c.name;
        app.m_Desktop.m_pDesktopTarget = new CManagedTexture(64, 64, 1, c.format, c.usage, D3DPOOL_DEFAULT);
        app.m_Desktop.m_pDesktopTarget->AddRef();
        IDirect3DSurface9* pBackBuffer = nullptr;
        device->GetRenderTarget(0, &pBackBuffer);

        const bool bBound = !c.pszError;
        LogCapture log;
        EXPECT_EQ(app.Render3DEnvironment(), S_OK) << c.name;
        EXPECT_TRUE(app.m_Desktop.m_bRenderToDesktop) << c.name;
        EXPECT_EQ(app.m_bFrameRendered, bBound) << c.name;
        EXPECT_EQ(app.IsDesktopLost(), !bBound) << c.name;
        EXPECT_EQ(app.m_Desktop.m_PresenterRetry.IsDue(GetTickCount()), bBound) << c.name;
        if (bBound)
            EXPECT_FALSE(log.Contains("Failed to set render target")) << c.name << ": " << log.Text();
        else
            EXPECT_TRUE(log.Contains(std::string("Failed to set render target: ") + c.pszError))
                << c.name << ": " << log.Text();

        IDirect3DSurface9* pTarget = nullptr;
        device->GetRenderTarget(0, &pTarget);
        EXPECT_EQ(pTarget == pBackBuffer, !bBound) << c.name;
        pTarget->Release();
        device->SetRenderTarget(0, pBackBuffer);
        pBackBuffer->Release();
    }
    GetRenderDevice()->SetDevice(nullptr);
}

// A frame the desktop presenter could not show (here its icon view went with
// the shell) fails the present with the presenter's error, logged once a run.
TEST(Wallpaper, AFrameThePresenterCouldNotShowFailsThePresent)
{
    ASSERT_TRUE(RunOnOwnDesktop([] {
        const int kWidth = CStandInDesktop::WIDTH;
        const int kHeight = CStandInDesktop::HEIGHT;
        D3DTestDevice device(kWidth, kHeight);
        ASSERT_TRUE(device);
        CBorrowedDeviceApp app(device);
        app.m_Desktop.m_bRenderToDesktop = true;
        ASSERT_EQ(device->CreateTexture(kWidth, kHeight, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM,
                                        &app.m_Desktop.m_pDesktopReadback, nullptr),
                  D3D_OK);
        app.m_Desktop.m_pRenderToDesktop = new RenderToDesktop;
        LogCapture log;
        {
            CStandInDesktop desktop;
            ASSERT_EQ(app.m_Desktop.m_pRenderToDesktop->InitBitBlt(kWidth, kHeight), S_OK);
            device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00336699, 1.0f, 0);
            EXPECT_EQ(app.PresentToDesktop(), S_OK);
            EXPECT_EQ(desktop.Pixel(30, 30), RGB(0x33, 0x66, 0x99));
        }
        for (const char* pszFrame : {"first frame", "next frame"})
            EXPECT_EQ(app.PresentToDesktop(), HRESULT_FROM_WIN32(ERROR_INVALID_WINDOW_HANDLE)) << pszFrame;
        int nLogged = 0;
        for (const std::string& line : log.Lines())
            nLogged += line.rfind("Wallpaper render error: ", 0) == 0;
        EXPECT_EQ(nLogged, 1) << log.Text();
    }));
}
