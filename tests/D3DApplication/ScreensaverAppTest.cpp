#include "D3DApplication/ScreensaverApp.h"
#include "D3DApplication/TrayMenu.h"
#include "Platform/Registry.h"
#include "Render/RenderDevice.h"
#include "SceneGraph/ControlledCamera.h"
#include "SceneGraph/Scene.h"
#include "TestSupport/D3DTestDevice.h"
#include "TestSupport/DesktopShell.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/OwnDesktop.h"

#include "DesktopColorOfItsOwn.h"
#include "DesktopRenderer.h"
#include "FakeDirectDraw.h"
#include "RenderToDesktop.h"
#include "SendChangeNotice.h"
#include "StandInComposition.h"

#include <gtest/gtest.h>

#include <dwmapi.h>
#include <windows.h>

#include <functional>
#include <optional>

namespace
{
const char* const kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const char* const kDesktopKey = "Control Panel\\Desktop";

class CTestHost : public CScreensaverApp
{
public:
    explicit CTestHost(const std::string& commandLine) : CScreensaverApp(commandLine) {}
    ~CTestHost() override { m_pd3dDevice = nullptr; }
    HRESULT AdvanceFrame() override { return S_OK; }
    void LoadScene() override {}
    void DeleteResources() override
    {
        if (m_OnDeleteResources)
            m_OnDeleteResources();
    }
    void RenderScene() override {}

    // What a case does when the clean-up deletes the product's resources.
    std::function<void()> m_OnDeleteResources;
};

// The interactive camera with its window in view; it writes no state file.
class CProbeCamera : public CControlledCamera
{
public:
    CProbeCamera() : CControlledCamera(false) {}
    HWND GetWindow() const { return m_hWnd; }
};

CTestHost* g_pHost = nullptr;

LRESULT CALLBACK HostWndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    return g_pHost ? g_pHost->MsgProc(hWnd, uMsg, wParam, lParam) : DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

// A host on a real window and a borrowed device; messages are sent to the window.
class HostWindow
{
public:
    explicit HostWindow(const std::string& commandLine) : m_Host(commandLine)
    {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = HostWndProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "HostWindowTest";
        RegisterClassA(&wc);
        m_Host.m_hWnd =
            CreateWindowA("HostWindowTest", "host", WS_POPUP, 0, 0, 64, 64, nullptr, nullptr, wc.hInstance, nullptr);
        m_Host.m_pd3dDevice = m_Device.Get();
        m_Host.m_bActive = 1;
        m_Host.m_bWindowed = 1;
        g_pHost = &m_Host;
    }
    ~HostWindow()
    {
        g_pHost = nullptr;
        DestroyWindow(m_Host.m_hWnd);
    }

    LRESULT Send(UINT uMsg, WPARAM wParam, LPARAM lParam) { return SendMessageA(m_Host.m_hWnd, uMsg, wParam, lParam); }
    // Whether the host asked its window to close since the last look.
    bool TakeClose()
    {
        MSG msg;
        return PeekMessageA(&msg, m_Host.m_hWnd, WM_CLOSE, WM_CLOSE, PM_REMOVE) != 0;
    }

    D3DTestDevice m_Device;
    CTestHost m_Host;
};

// A wallpaper host whose frames go to the stand-in driver's overlay
// presenter, over a back buffer of 64 x 48; the driver goes after the host.
class OverlayWallpaperWindow
{
public:
    OverlayWallpaperWindow() : m_Window("/w") { m_hrSetup = SetupOverlayWallpaper(m_Window.m_Host, m_Driver, 64, 48); }

    CFakeDirectDraw m_Driver;
    HostWindow m_Window;
    HRESULT m_hrSetup = E_FAIL;
};

// As the wallpaper's start and its second frame do: the background picture,
// stretched, on the overlay's key. What the desktop then shows.
CDesktopColorOfItsOwn::TDesktop ShowWallpaper(CTestHost& host)
{
    RenderToDesktop* pPresenter = host.m_Desktop.m_pRenderToDesktop;
    pPresenter->SetBackgroundWallpaper();
    pPresenter->ShowOverlay();
    return CDesktopColorOfItsOwn::Shown();
}
} // namespace

TEST(ScreensaverHost, CommandLineSwitchesAreFoundAnywhere)
{
    EXPECT_TRUE(CTestHost("/w").m_bWallpaperMode);
    EXPECT_TRUE(CTestHost("x /wallpaper").m_bWallpaperMode);
    EXPECT_FALSE(CTestHost("/W").m_bWallpaperMode);
    EXPECT_FALSE(CTestHost("").m_bWallpaperMode);
    EXPECT_TRUE(CTestHost("/s").m_bFpsLocked);
}

// The test program carries a hash resource as the build writes it: the
// text up to its terminating zero, read once and kept.
TEST(ScreensaverHost, BuildHashIsTheResourcesText)
{
    CTestHost host("");
    EXPECT_EQ(host.GetBuildHash(), "0123456789ab");
    EXPECT_EQ(host.GetBuildHash(), "0123456789ab");
}

TEST(ScreensaverHost, AnEmptyRegistryGivesTheDefaults)
{
    CTestHost host("");
    host.ReadSettings();
    const struct
    {
        const char* pszKey;
        int nValue;
    } kCases[] = {{"EnableMultiMonitorMode", 1}, {"ShowBlackScreens", 1},       {"ShowFPS", 0},
                  {"GammaControl", 50},          {"DisableOnMouseActivate", 1}, {"MonitorAspectRatio", 4},
                  {"WidescreenMode", 0},         {"HighQualityTextures", 1},    {"CurMonitor", 0}};
    for (const auto& c : kCases)
        EXPECT_EQ(host.GetIntSetting(c.pszKey), c.nValue) << c.pszKey;
    host.m_Settings.Get("DisableOnMouseActivate") = NodeValue(2.0f);
    EXPECT_EQ(host.GetIntSetting("DisableOnMouseActivate"), 0);
}

TEST(ScreensaverHost, KeysAndButtonsEndAScreensaverOnlyAfterTheFirstFrame)
{
    struct Case
    {
        const char* pszName;
        bool bWallpaper;
        bool bFirstFrame;
        UINT uMsg;
        WPARAM wParam;
        bool bCloses;
    };
    const Case kCases[] = {
        {"key before the first frame", false, false, WM_KEYDOWN, 'A', false},
        {"key", false, true, WM_KEYDOWN, 'A', true},
        {"left button", false, true, WM_LBUTTONDOWN, 0, true},
        {"right button", false, true, WM_RBUTTONDOWN, 0, true},
        {"middle button", false, true, WM_MBUTTONDOWN, 0, true},
        {"print screen", false, true, WM_KEYDOWN, VK_SNAPSHOT, false},
        {"wallpaper key", true, true, WM_KEYDOWN, 'A', false},
        {"wallpaper button", true, true, WM_LBUTTONDOWN, 0, false},
    };
    for (const Case& c : kCases)
    {
        HostWindow window(c.bWallpaper ? "/w" : "");
        window.m_Host.m_bFirstFrameRendered = c.bFirstFrame;
        window.Send(c.uMsg, c.wParam, 0);
        EXPECT_EQ(window.TakeClose(), c.bCloses) << c.pszName;
    }
}

TEST(ScreensaverHost, AHotkeyConsumesItsKeyUnlessControlIsHeld)
{
    HostWindow window("");
    window.m_Host.m_bFirstFrameRendered = true;
    window.m_Host.m_bFpsLocked = false;
    window.m_Host.RegisterHotkey(
        'F', 0, WM_KEYDOWN, "F", "Show FPS", [&](uintptr_t argument) { return window.m_Host.OnHotkey(argument); }, 'F');
    window.Send(WM_KEYDOWN, 'F', 0);
    EXPECT_FALSE(window.TakeClose());
    EXPECT_EQ(window.m_Host.m_nShowFPS, 1);

    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_LCONTROL] = keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    window.Send(WM_KEYDOWN, 'F', 0);
    keys[VK_LCONTROL] = keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
    EXPECT_TRUE(window.TakeClose());
    EXPECT_EQ(window.m_Host.m_nShowFPS, 1);
}

TEST(ScreensaverHost, HotkeysAnswerPerKey)
{
    struct Case
    {
        uintptr_t key;
        bool bFpsLocked;
        bool bResult;
    };
    const Case kCases[] = {{'F', false, true}, {'F', true, false},   {'M', false, true},   {'S', false, false},
                           {'W', false, true}, {VK_F1, false, true}, {VK_F9, false, true}, {'Q', false, false}};
    for (const Case& c : kCases)
    {
        CTestHost host("");
        host.m_bFpsLocked = c.bFpsLocked;
        EXPECT_EQ(host.OnHotkey(c.key), c.bResult) << static_cast<char>(c.key);
    }
    CTestHost host("");
    host.OnHotkey('S');
    EXPECT_TRUE(host.m_bSettingsRequested);
    EXPECT_TRUE(host.m_bResetDeviceOnExit);
    host.m_bLetterboxForced = true;
    EXPECT_FALSE(host.OnHotkey('W'));
}

TEST(ScreensaverHost, OnlyMovementAwayFromTheFirstPositionEndsTheRun)
{
    HostWindow window("");
    window.m_Host.m_bFirstFrameRendered = true;
    window.m_Host.ReadSettings();
    window.Send(WM_MOUSEMOVE, 0, MAKELPARAM(10, 20));
    EXPECT_FALSE(window.TakeClose()) << "ignored by default";

    window.m_Host.m_Settings.Get("DisableOnMouseActivate") = NodeValue(0);
    window.Send(WM_MOUSEMOVE, 0, MAKELPARAM(10, 20));
    window.Send(WM_MOUSEMOVE, 0, MAKELPARAM(10, 20));
    EXPECT_FALSE(window.TakeClose());
    window.Send(WM_MOUSEMOVE, 0, MAKELPARAM(11, 20));
    EXPECT_TRUE(window.TakeClose());

    HostWindow wallpaper("/w");
    wallpaper.m_Host.m_bFirstFrameRendered = true;
    wallpaper.m_Host.m_Settings.Get("DisableOnMouseActivate") = NodeValue(0);
    wallpaper.Send(WM_MOUSEMOVE, 0, MAKELPARAM(1, 1));
    wallpaper.Send(WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    EXPECT_FALSE(wallpaper.TakeClose());
}

TEST(ScreensaverHost, LosingActivationEndsAScreensaver)
{
    HostWindow window("");
    window.Send(WM_ACTIVATEAPP, 0, 0);
    EXPECT_TRUE(window.TakeClose());
    EXPECT_EQ(window.Send(WM_SETCURSOR, 0, 0), TRUE);
}

TEST(ScreensaverHost, TheAutorunEntryIsWrittenComparedAndCleared)
{
    HostWindow window("/w");
    CTestHost& host = window.m_Host;
    host.m_Desktop.m_bRenderToDesktop = true;
    std::string value;

    window.Send(WM_COMMAND, kTrayAutorun, 0);
    ASSERT_TRUE(SUCCEEDED(ReadRegistryString(HKEY_CURRENT_USER, kRunKey, "MorquentaAnimatedWallpaper", value, true)));
    EXPECT_EQ(value, host.GetAutorunCommand());
    EXPECT_EQ(value.front(), '"');
    EXPECT_EQ(value.substr(value.size() - 4), "\" /w");

    host.m_bAutorunEnabled = false;
    CharUpperA(&value[0]);
    WriteRegistryString(HKEY_CURRENT_USER, kRunKey, "MorquentaAnimatedWallpaper", value, true);
    host.ReadAutorunState();
    EXPECT_TRUE(host.IsAutorunEnabled()) << "letter case does not matter";

    WriteRegistryString(HKEY_CURRENT_USER, kRunKey, "MorquentaAnimatedWallpaper", "\"C:\\other.exe\" /w", true);
    host.ReadAutorunState();
    EXPECT_FALSE(host.IsAutorunEnabled());

    host.m_bAutorunEnabled = true;
    window.Send(WM_COMMAND, kTrayAutorun, 0);
    value.clear();
    ASSERT_TRUE(SUCCEEDED(ReadRegistryString(HKEY_CURRENT_USER, kRunKey, "MorquentaAnimatedWallpaper", value, true)));
    EXPECT_EQ(value, "") << "disabled keeps the value, empty";
    DeleteRegistryValue(HKEY_CURRENT_USER, kRunKey, "MorquentaAnimatedWallpaper", true);
}

// The settings program may change the entry while the wallpaper runs: the
// end of the run writes it only when the run itself changed it.
TEST(ScreensaverHost, TheEndOfARunLeavesAnUnchangedAutorunEntryAlone)
{
    struct Case
    {
        const char* pszName;
        bool bOursAtStart;
        bool bToggled;
        bool bOursFromSettings;
        bool bOursAtEnd;
    };
    const Case kCases[] = {
        {"enabled, then cleared by the settings program", true, false, false, false},
        {"disabled, then set by the settings program", false, false, true, true},
        {"switched off from the tray, then set by the settings program", true, true, true, false},
    };
    for (const Case& c : kCases)
    {
        HostWindow window("/w");
        CTestHost& host = window.m_Host;
        host.m_Desktop.m_bRenderToDesktop = true;
        const std::string ours = host.GetAutorunCommand();
        WriteRegistryString(HKEY_CURRENT_USER, kRunKey, "MorquentaAnimatedWallpaper", c.bOursAtStart ? ours : "", true);
        host.ReadAutorunState();
        ASSERT_EQ(host.IsAutorunEnabled(), c.bOursAtStart) << c.pszName;
        if (c.bToggled)
            window.Send(WM_COMMAND, kTrayAutorun, 0);
        WriteRegistryString(HKEY_CURRENT_USER, kRunKey, "MorquentaAnimatedWallpaper", c.bOursFromSettings ? ours : "",
                            true);

        host.TidyUpWallpaper();
        std::string value;
        ASSERT_TRUE(
            SUCCEEDED(ReadRegistryString(HKEY_CURRENT_USER, kRunKey, "MorquentaAnimatedWallpaper", value, true)));
        EXPECT_EQ(value, c.bOursAtEnd ? ours : "") << c.pszName;
    }
    DeleteRegistryValue(HKEY_CURRENT_USER, kRunKey, "MorquentaAnimatedWallpaper", true);
}

TEST(ScreensaverHost, TrayCommandsArriveAsPostedMessages)
{
    HostWindow window("/w");
    window.m_Host.m_Desktop.m_bRenderToDesktop = true;
    PostMessageA(window.m_Host.m_hWnd, WM_COMMAND, kTrayStop, 0);
    PostMessageA(window.m_Host.m_hWnd, WM_COMMAND, 0, 0);
    MSG msg;
    while (PeekMessageA(&msg, window.m_Host.m_hWnd, WM_COMMAND, WM_COMMAND, PM_REMOVE))
        DispatchMessageA(&msg);
    EXPECT_FALSE(window.m_Host.m_bActive);
    EXPECT_FALSE(window.TakeClose());

    PostMessageA(window.m_Host.m_hWnd, WM_COMMAND, kTrayStart, 0);
    while (PeekMessageA(&msg, window.m_Host.m_hWnd, WM_COMMAND, WM_COMMAND, PM_REMOVE))
        DispatchMessageA(&msg);
    EXPECT_TRUE(window.m_Host.m_bActive);

    PostMessageA(window.m_Host.m_hWnd, WM_COMMAND, kTrayExit, 0);
    while (PeekMessageA(&msg, window.m_Host.m_hWnd, WM_COMMAND, WM_COMMAND, PM_REMOVE))
        DispatchMessageA(&msg);
    EXPECT_TRUE(window.TakeClose());
}

// A shell that restarts takes the wallpaper's window with its own. A new
// instance's quit signal, or the tray's Exit through the tray's own window,
// that comes after the window went, in the idle pass that finds it gone or
// in a later one, still ends the run: the close waits in the thread's queue,
// which the frame loop reads, and not in the gone window's.
TEST(ScreensaverHost, AQuitOrAnExitAfterTheShellTookTheWindowStillEndsTheRun)
{
    struct Case
    {
        const char* name;
        bool bExit;
        bool bGoneSeen;
    };
    const Case kCases[] = {
        {"quit in the pass that finds the window gone", false, false},
        {"quit in a later pass", false, true},
        {"Exit before the pass that finds the window gone", true, false},
        {"Exit after it", true, true},
    };
    for (const Case& c : kCases)
    {
        HostWindow window("/w");
        CTestHost& host = window.m_Host;
        host.m_Desktop.m_bDesktopChildWindow = true;
        host.m_Desktop.m_bRenderToDesktop = true;
        ASSERT_TRUE(host.m_Instance.Acquire(true)) << c.name;
        HWND hTray = host.GetTrayWindow();
        // The first pass only starts the wallpaper's clock.
        host.OnIdle();
        DestroyWindow(host.m_hWnd);
        if (c.bGoneSeen)
            host.OnIdle();
        if (c.bExit)
        {
            PostMessageA(hTray, WM_COMMAND, kTrayExit, 0);
            MSG msg;
            while (PeekMessageA(&msg, hTray, 0, 0, PM_REMOVE))
                DispatchMessageA(&msg);
        }
        else
        {
            HANDLE hQuit = OpenEventA(EVENT_MODIFY_STATE, FALSE, CInstanceSignals::QuitEventName(true));
            SetEvent(hQuit);
            CloseHandle(hQuit);
            host.OnIdle();
        }
        EXPECT_FALSE(host.m_bActive) << c.name;
        MSG msg;
        EXPECT_TRUE(PeekMessageA(&msg, reinterpret_cast<HWND>(-1), WM_CLOSE, WM_CLOSE, PM_REMOVE)) << c.name;
        host.DestroyTrayWindow();
    }
}

// A desktop presenter dropped after a frame it could not show is made again
// by the idle pass that begins the next search for the desktop, within a
// second or so, as a window the shell took is.
TEST(ScreensaverHost, TheIdlePassesMakeADroppedDesktopPresenterAgain)
{
    CFakeDirectDraw driver;
    {
        HostWindow window("/w");
        CTestHost& host = window.m_Host;
        ASSERT_EQ(SetupOverlayWallpaper(host, driver, 64, 48), S_OK);
        // The first pass only starts the wallpaper's clock.
        host.OnIdle();
        host.DropDesktopPresenter();
        ASSERT_TRUE(host.IsDesktopLost());
        LogCapture log;
        const DWORD nStart = GetTickCount();
        while (host.IsDesktopLost() && GetTickCount() - nStart < 5000)
        {
            host.OnIdle();
            Sleep(20);
        }
        EXPECT_FALSE(host.IsDesktopLost());
        EXPECT_NE(driver.Surface(3), nullptr) << "no new DirectDraw surfaces";
        EXPECT_TRUE(log.Contains("Back behind the desktop icons")) << log.Text();
    }
}

// The tray's Stop and Start on a desktop presenter dropped after a frame it
// could not show, before the idle passes make it again: Stop gives the
// desktop its colour and picture back from the overlay's key and the
// wallpaper's background, as with a presenter that shows; Start puts the
// wallpaper's background back for the presenter the idle passes make again.
TEST(ScreensaverHost, TheTrayStopsAndStartsADroppedDesktopPresenter)
{
    CDesktopColorOfItsOwn desktop;
    {
        OverlayWallpaperWindow wallpaper;
        HostWindow& window = wallpaper.m_Window;
        CTestHost& host = window.m_Host;
        ASSERT_EQ(wallpaper.m_hrSetup, S_OK);
        const std::string ourPicture = std::get<1>(ShowWallpaper(host));
        ASSERT_NE(ourPicture, desktop.GetPicture());
        ASSERT_EQ(GetSysColor(COLOR_BACKGROUND), DesktopRenderer::kKeyColor);
        host.DropDesktopPresenter();
        ASSERT_TRUE(host.IsDesktopLost());

        window.Send(WM_COMMAND, kTrayStop, 0);
        EXPECT_FALSE(host.m_bActive);
        EXPECT_EQ(GetSysColor(COLOR_BACKGROUND), CDesktopColorOfItsOwn::COLOR) << "after Stop";
        EXPECT_EQ(CDesktopColorOfItsOwn::CurrentPicture(), desktop.GetPicture()) << "after Stop";

        window.Send(WM_COMMAND, kTrayStart, 0);
        EXPECT_TRUE(host.m_bActive);
        EXPECT_EQ(CDesktopColorOfItsOwn::CurrentPicture(), ourPicture) << "after Start";
        host.TidyUpWallpaper();
    }
}

// The session's end gives the desktop back at once, as the process may be
// ended any moment after, and the wallpaper draws no more, also while the
// device is gone (between its release and its remake); a session that goes
// on keeps the wallpaper.
TEST(ScreensaverHost, TheSessionsEndGivesTheDesktopBack)
{
    struct Case
    {
        const char* name;
        UINT uMsg;
        WPARAM wParam;
        bool bDeviceGone;
        bool bGivenBack;
    };
    const Case kCases[] = {
        {"the session ends", WM_ENDSESSION, TRUE, false, true},
        {"the session ends, the device gone", WM_ENDSESSION, TRUE, true, true},
        {"its end called off", WM_ENDSESSION, FALSE, false, false},
        {"asked whether it may end", WM_QUERYENDSESSION, 0, false, false},
    };
    for (const Case& c : kCases)
    {
        CDesktopColorOfItsOwn desktop;
        OverlayWallpaperWindow wallpaper;
        CTestHost& host = wallpaper.m_Window.m_Host;
        ASSERT_EQ(wallpaper.m_hrSetup, S_OK) << c.name;
        const CDesktopColorOfItsOwn::TDesktop shown = ShowWallpaper(host);
        ASSERT_NE(shown, desktop.Own()) << c.name;
        if (c.bDeviceGone)
            host.m_pd3dDevice = nullptr;
        wallpaper.m_Window.Send(c.uMsg, c.wParam, 0);
        EXPECT_EQ(CDesktopColorOfItsOwn::Shown(), c.bGivenBack ? desktop.Own() : shown) << c.name;
        EXPECT_EQ(host.m_bActive == 0, c.bGivenBack) << c.name;
    }
}

// What the user chooses after the tray's Stop stays at the wallpaper's end,
// whether the wallpaper was started again or not: the end gives back only
// what the wallpaper changed since, the desktop of the latest Start. A
// stretched picture of the user's, the wallpaper's own background included,
// keeps its style "2".
TEST(ScreensaverHost, WhatTheUserChoosesAfterAStopStaysAtTheEnd)
{
    const COLORREF kNewColor = RGB(0x2A, 0x3B, 0x4C);
    struct Case
    {
        const char* name;
        const char* pszNewPicture; // null: the wallpaper's background
        bool bStartedAgain;
        UINT uEnd; // WM_ENDSESSION, or 0 for the tray's Exit
    };
    const Case kCases[] = {
        {"a stretched photo, then Exit", "C:\\users\\new.bmp", false, 0},
        {"the background stretched, then the session's end", nullptr, false, WM_ENDSESSION},
        {"a stretched photo, Start, then Exit", "C:\\users\\new.bmp", true, 0},
    };
    for (const Case& c : kCases)
    {
        CDesktopColorOfItsOwn desktop;
        OverlayWallpaperWindow wallpaper;
        HostWindow& window = wallpaper.m_Window;
        CTestHost& host = window.m_Host;
        ASSERT_EQ(wallpaper.m_hrSetup, S_OK) << c.name;
        const std::string background = std::get<1>(ShowWallpaper(host));
        window.Send(WM_COMMAND, kTrayStop, 0);
        ASSERT_EQ(CDesktopColorOfItsOwn::Shown(), desktop.Own()) << c.name;

        const CDesktopColorOfItsOwn::TDesktop chosen(kNewColor, c.pszNewPicture ? c.pszNewPicture : background, "2");
        INT element = COLOR_BACKGROUND;
        SetSysColors(1, &element, &kNewColor);
        SystemParametersInfoA(SPI_SETDESKWALLPAPER, 0, const_cast<char*>(std::get<1>(chosen).c_str()), 0);
        WriteRegistryString(HKEY_CURRENT_USER, kDesktopKey, "WallpaperStyle", "2", false);
        ASSERT_EQ(CDesktopColorOfItsOwn::Shown(), chosen) << c.name;
        if (c.bStartedAgain)
        {
            window.Send(WM_COMMAND, kTrayStart, 0);
            ASSERT_NE(ShowWallpaper(host), chosen) << c.name;
        }
        if (c.uEnd)
            window.Send(c.uEnd, TRUE, 0);
        else
            host.TidyUpWallpaper();
        EXPECT_EQ(CDesktopColorOfItsOwn::Shown(), chosen) << c.name;
    }
}

// The overlay's set-up turns composition off, the tray's Stop turns it on
// again and Start off, each telling every top-level window of the change,
// the wallpaper's own included: the wallpaper goes on after its own
// switches, and the end gives composition back. A user who had it off keeps
// it off throughout. These cases run beside the stand-in composition library
// (test_D3DApplication.Composition).
TEST(WallpaperComposition, TheWallpaperGoesOnAfterItsOwnSwitchesAndSwitchesOnlyWhatItTurnedOff)
{
    struct Case
    {
        const char* name;
        bool bCompositionBefore;
        // The switch's calls at the set-up, Stop, Start and the end.
        const char* pszSwitches[4];
    };
    const Case kCases[] = {
        {"composition on", true, {"off ", "on ", "off ", "on "}},
        {"composition off", false, {"", "", "", ""}},
    };
    CStandInComposition switches;
    ASSERT_TRUE(switches) << "not beside the stand-in composition library";
    for (const Case& c : kCases)
    {
        DwmEnableComposition(c.bCompositionBefore ? DWM_EC_ENABLECOMPOSITION : DWM_EC_DISABLECOMPOSITION);
        CStandInComposition::TakeNotices();
        switches.Take();
        CDesktopColorOfItsOwn desktop;
        OverlayWallpaperWindow wallpaper;
        HostWindow& window = wallpaper.m_Window;
        CTestHost& host = window.m_Host;
        ASSERT_EQ(wallpaper.m_hrSetup, S_OK) << c.name;
        EXPECT_EQ(switches.Take(), c.pszSwitches[0]) << c.name << ": set-up";
        const CDesktopColorOfItsOwn::TDesktop shown = ShowWallpaper(host);
        CStandInComposition::TakeNotices();
        window.Send(WM_COMMAND, kTrayStop, 0);
        EXPECT_EQ(switches.Take(), c.pszSwitches[1]) << c.name << ": Stop";
        CStandInComposition::TakeNotices();
        window.Send(WM_COMMAND, kTrayStart, 0);
        EXPECT_EQ(switches.Take(), c.pszSwitches[2]) << c.name << ": Start";
        CStandInComposition::TakeNotices();
        EXPECT_TRUE(host.m_bActive) << c.name;
        EXPECT_EQ(CDesktopColorOfItsOwn::Shown(), shown) << c.name;
        host.TidyUpWallpaper();
        EXPECT_EQ(switches.Take(), c.pszSwitches[3]) << c.name << ": the end";
        BOOL bComposition = FALSE;
        ASSERT_EQ(DwmIsCompositionEnabled(&bComposition), S_OK) << c.name;
        EXPECT_EQ(bComposition != FALSE, c.bCompositionBefore) << c.name;
    }
    DwmEnableComposition(DWM_EC_ENABLECOMPOSITION);
    CStandInComposition::TakeNotices();
}

// Composition turned on by another program under the overlay stops the
// wallpaper and gives the desktop back: also for a user who had it off, and
// after a Start that found it turned off by another while stopped. The end
// turns on only what the run turned off and nobody turned on since: a user
// who turns composition off after another's switch keeps it off.
TEST(WallpaperComposition, AnothersSwitchStopsTheOverlayAndGivesTheDesktopBack)
{
    struct Case
    {
        const char* name;
        bool bCompositionBefore;
        bool bOffWhileStopped; // Stop, another turns composition off, Start
        bool bUserTurnsOffAfter;
    };
    const Case kCases[] = {
        {"composition on", true, false, false},
        {"composition off", false, false, false},
        {"turned off by another while stopped", true, true, false},
        {"turned off by the user after the stop", true, false, true},
    };
    CStandInComposition switches;
    ASSERT_TRUE(switches) << "not beside the stand-in composition library";
    for (const Case& c : kCases)
    {
        DwmEnableComposition(c.bCompositionBefore ? DWM_EC_ENABLECOMPOSITION : DWM_EC_DISABLECOMPOSITION);
        CStandInComposition::TakeNotices();
        CDesktopColorOfItsOwn desktop;
        OverlayWallpaperWindow wallpaper;
        HostWindow& window = wallpaper.m_Window;
        CTestHost& host = window.m_Host;
        ASSERT_EQ(wallpaper.m_hrSetup, S_OK) << c.name;
        ASSERT_NE(ShowWallpaper(host), desktop.Own()) << c.name;
        CStandInComposition::TakeNotices();
        if (c.bOffWhileStopped)
        {
            window.Send(WM_COMMAND, kTrayStop, 0);
            CStandInComposition::TakeNotices();
            DwmEnableComposition(DWM_EC_DISABLECOMPOSITION);
            CStandInComposition::TakeNotices();
            window.Send(WM_COMMAND, kTrayStart, 0);
            ASSERT_NE(ShowWallpaper(host), desktop.Own()) << c.name;
            CStandInComposition::TakeNotices();
        }
        ASSERT_TRUE(host.m_bActive) << c.name;
        DwmEnableComposition(DWM_EC_ENABLECOMPOSITION);
        CStandInComposition::TakeNotices();
        EXPECT_FALSE(host.m_bActive) << c.name;
        EXPECT_EQ(CDesktopColorOfItsOwn::Shown(), desktop.Own()) << c.name;
        if (c.bUserTurnsOffAfter)
        {
            DwmEnableComposition(DWM_EC_DISABLECOMPOSITION);
            CStandInComposition::TakeNotices();
        }
        switches.Take();
        host.TidyUpWallpaper();
        EXPECT_EQ(switches.Take(), "") << c.name << ": the end";
        BOOL bComposition = FALSE;
        ASSERT_EQ(DwmIsCompositionEnabled(&bComposition), S_OK) << c.name;
        EXPECT_EQ(bComposition != FALSE, !c.bUserTurnsOffAfter) << c.name;
    }
    DwmEnableComposition(DWM_EC_ENABLECOMPOSITION);
    CStandInComposition::TakeNotices();
}

// A close gives the desktop back before the rest of its clean-up, which a
// new instance cuts short when the run has not ended within its wait.
TEST(ScreensaverHost, ACloseGivesTheDesktopBackBeforeTheCleanUp)
{
    CDesktopColorOfItsOwn desktop;
    OverlayWallpaperWindow wallpaper;
    ASSERT_EQ(wallpaper.m_hrSetup, S_OK);
    ASSERT_NE(ShowWallpaper(wallpaper.m_Window.m_Host), desktop.Own());
    bool bCleanedUp = false;
    CDesktopColorOfItsOwn::TDesktop atCleanUp;
    wallpaper.m_Window.m_Host.m_OnDeleteResources = [&] {
        bCleanedUp = true;
        atCleanUp = CDesktopColorOfItsOwn::Shown();
    };
    // The clean-up releases the device it was given and ends the message loop.
    wallpaper.m_Window.m_Device->AddRef();
    wallpaper.m_Window.Send(WM_CLOSE, 0, 0);
    MSG msg;
    EXPECT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    ASSERT_TRUE(bCleanedUp);
    EXPECT_EQ(atCleanUp, desktop.Own());
}

// A run ended by force (by a new instance after its wait, or by a crash)
// leaves the desktop as the wallpaper set it, and the user's own kept
// aside: the next run gives the user's back at its end, not the
// wallpaper's colour, picture and style, also when the run was stopped and
// started again from the tray before, when it ended while its loading
// screen showed (its picture and style set, the colour not yet keyed), after
// a new session has brought back all but the style, and when the next run
// ends before it changed the desktop itself; what the user changed since
// stays the user's. A user's own stretched style "2" stays.
TEST(ScreensaverHost, TheRunAfterOneEndedByForceGivesTheUsersDesktopBack)
{
    const COLORREF kNewColor = RGB(0x2A, 0x3B, 0x4C);
    enum EEndedRun
    {
        kNone,
        kWhileLoading,
        kWhileShowing,
        kAfterStopAndStart,
    };
    struct Case
    {
        const char* name;
        const char* pszUserStyle;
        EEndedRun endedRun;
        bool bNewSession;
        // What the user changes after the end: the colour, a picture, a style (null: none).
        bool bNewColor;
        const char* pszNewPicture;
        const char* pszNewStyle;
        bool bNextShows;
    };
    const char* const kNewPicture = "C:\\users\\new.bmp";
    const Case kCases[] = {
        {"ended by force", "0", kWhileShowing, false, false, nullptr, nullptr, true},
        {"ended by force while loading", "0", kWhileLoading, false, false, nullptr, nullptr, true},
        {"stopped and started, ended by force", "0", kAfterStopAndStart, false, false, nullptr, nullptr, true},
        {"ended by force, a new session since", "0", kWhileShowing, true, false, nullptr, nullptr, true},
        {"ended by force, the next run ended before it showed", "0", kWhileShowing, false, false, nullptr, nullptr,
         false},
        {"ended by force, a colour of the user's since", "0", kWhileShowing, false, true, nullptr, nullptr, true},
        {"ended by force, a picture and its style of the user's since", "0", kWhileShowing, false, false, kNewPicture,
         "1", true},
        {"ended by force, a style of the user's since", "0", kWhileShowing, false, false, nullptr, "1", true},
        {"ended by force, a stretched picture of the user's since", "0", kWhileShowing, false, false, kNewPicture, "2",
         true},
        {"ended by force, the user's style stretched", "2", kWhileShowing, false, false, nullptr, nullptr, true},
        {"the user's style stretched", "2", kNone, false, false, nullptr, nullptr, true},
    };
    for (const Case& c : kCases)
    {
        CDesktopColorOfItsOwn desktop(c.pszUserStyle);
        CDesktopColorOfItsOwn::TDesktop expected = desktop.Own();
        if (c.endedRun != kNone)
        {
            OverlayWallpaperWindow ended;
            ASSERT_EQ(ended.m_hrSetup, S_OK) << c.name;
            if (c.endedRun == kWhileLoading)
                ended.m_Window.m_Host.m_Desktop.m_pRenderToDesktop->SetBackgroundWallpaper();
            else
                ShowWallpaper(ended.m_Window.m_Host);
            ASSERT_NE(CDesktopColorOfItsOwn::Shown(), expected) << c.name;
            if (c.endedRun == kAfterStopAndStart)
            {
                ended.m_Window.Send(WM_COMMAND, kTrayStop, 0);
                ended.m_Window.Send(WM_COMMAND, kTrayStart, 0);
                ASSERT_NE(ShowWallpaper(ended.m_Window.m_Host), expected) << c.name;
            }
        }
        INT element = COLOR_BACKGROUND;
        if (c.bNewSession)
        {
            // The colour and the picture were the session's only.
            SetSysColors(1, &element, &CDesktopColorOfItsOwn::COLOR);
            SystemParametersInfoA(SPI_SETDESKWALLPAPER, 0, const_cast<char*>(desktop.GetPicture().c_str()), 0);
        }
        if (c.bNewColor)
        {
            SetSysColors(1, &element, &kNewColor);
            std::get<0>(expected) = kNewColor;
        }
        if (c.pszNewPicture)
        {
            SystemParametersInfoA(SPI_SETDESKWALLPAPER, 0, const_cast<char*>(c.pszNewPicture), 0);
            std::get<1>(expected) = c.pszNewPicture;
        }
        if (c.pszNewStyle)
        {
            WriteRegistryString(HKEY_CURRENT_USER, kDesktopKey, "WallpaperStyle", c.pszNewStyle, false);
            std::get<2>(expected) = c.pszNewStyle;
        }
        OverlayWallpaperWindow next;
        ASSERT_EQ(next.m_hrSetup, S_OK) << c.name;
        if (c.bNextShows)
            ShowWallpaper(next.m_Window.m_Host);
        next.m_Window.m_Host.TidyUpWallpaper();
        EXPECT_EQ(CDesktopColorOfItsOwn::Shown(), expected) << c.name;
    }
}

// Without its window (the shell took it) the wallpaper has nothing to hide
// and nothing of its own for the desktop to repaint: the tray's Stop sends
// the shell nothing, and a shell that has just hung does not hold it.
TEST(ScreensaverHost, WithoutItsWindowTheWallpaperStopsWithoutTheShell)
{
    ASSERT_TRUE(RunOnOwnDesktop([&] {
        CDesktopShell shell;
        ASSERT_TRUE(shell);
        HostWindow window("/w");
        CTestHost& host = window.m_Host;
        host.m_Desktop.m_bDesktopChildWindow = true;
        host.m_Desktop.m_bRenderToDesktop = true;
        DestroyWindow(host.m_hWnd);
        ASSERT_TRUE(host.DropLostDesktopWindow());
        shell.Hang();
        const DWORD nStart = GetTickCount();
        SendMessageA(host.GetTrayWindow(), WM_COMMAND, kTrayStop, 0);
        EXPECT_LT(GetTickCount() - nStart, 500u);
        EXPECT_FALSE(host.m_bActive);
        EXPECT_TRUE(shell.IsHanging());
        host.DestroyTrayWindow();
    }));
}

TEST(ScreensaverHost, TheTrayMenuFollowsItsFourStates)
{
    for (int bits = 0; bits < 16; ++bits)
    {
        TTrayMenuState state = {(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0};
        std::vector<TTrayMenuItem> items = BuildTrayMenu(state);
        std::vector<UINT> ids;
        for (const TTrayMenuItem& item : items)
            ids.push_back(item.nId);
        ASSERT_EQ(ids, (std::vector<UINT>{1002, 1003, 0, 1007, 0, 1008, 1009, 0, 1004, 0, 1006, 0, 1001}));
        const UINT kGrayed = MF_GRAYED | MF_DISABLED;
        EXPECT_EQ(items[0].nFlags & kGrayed, state.bActive ? kGrayed : 0u);
        EXPECT_EQ(items[1].nFlags & kGrayed, state.bActive ? 0u : kGrayed);
        EXPECT_EQ((items[5].nFlags & MF_CHECKED) != 0, state.bSounds);
        EXPECT_EQ((items[6].nFlags & MF_CHECKED) != 0, state.bMusic);
        EXPECT_EQ((items[10].nFlags & MF_CHECKED) != 0, state.bAutorun);
        EXPECT_EQ(items[2].nFlags, static_cast<UINT>(MF_SEPARATOR));
        EXPECT_STREQ(items[12].pszText, "Exit");
    }
}

TEST(ScreensaverHost, TheTrayIconIsAddedRestoredAndRemoved)
{
    HostWindow window("/w");
    CTestHost& host = window.m_Host;
    host.m_Desktop.m_bRenderToDesktop = true;
    host.AddTrayIcon();
    NOTIFYICONDATAA probe = host.m_TrayIcon;
    if (!Shell_NotifyIconA(NIM_MODIFY, &probe))
        GTEST_SKIP() << "no notification area on this display";
    Shell_NotifyIconA(NIM_DELETE, &probe);
    window.Send(host.m_nTaskbarCreatedMessage, 0, 0);
    EXPECT_TRUE(Shell_NotifyIconA(NIM_MODIFY, &probe)) << "added again after the taskbar came back";
    host.RemoveTrayIcon();
    EXPECT_FALSE(Shell_NotifyIconA(NIM_MODIFY, &probe));
}

TEST(ScreensaverHost, TheDesktopPictureWatchFiresOnARealChange)
{
    std::string original;
    bool bHadPicture = SUCCEEDED(ReadRegistryString(HKEY_CURRENT_USER, kDesktopKey, "WallPaper", original, false));
    CTestHost host("/w");
    host.ArmDesktopPictureWatch();
    EXPECT_FALSE(host.HasDesktopPictureChanged());

    WriteRegistryString(HKEY_CURRENT_USER, kDesktopKey, "WallPaper", original + "other.bmp", false);
    Sleep(200);
    EXPECT_TRUE(host.HasDesktopPictureChanged());
    EXPECT_FALSE(host.HasDesktopPictureChanged());

    WriteRegistryString(HKEY_CURRENT_USER, kDesktopKey, "WallPaper", original + "other.bmp", false);
    Sleep(200);
    EXPECT_FALSE(host.HasDesktopPictureChanged()) << "the same text is no change";

    if (bHadPicture)
        WriteRegistryString(HKEY_CURRENT_USER, kDesktopKey, "WallPaper", original, false);
    else
        DeleteRegistryValue(HKEY_CURRENT_USER, kDesktopKey, "WallPaper", false);
}

namespace
{
// The profile's desktop picture, which Display Properties writes: one of
// the case's own (not what an earlier run left), back as it was when the
// object goes.
class CProfilePicture
{
public:
    CProfilePicture()
        : m_bHad(SUCCEEDED(ReadRegistryString(HKEY_CURRENT_USER, kDesktopKey, kValue, m_strBefore, false)))
    {
        Write("C:\\users\\rocks.bmp");
    }
    ~CProfilePicture()
    {
        if (m_bHad)
            Write(m_strBefore);
        else
            DeleteRegistryValue(HKEY_CURRENT_USER, kDesktopKey, kValue, false);
    }
    CProfilePicture(const CProfilePicture&) = delete;
    CProfilePicture& operator=(const CProfilePicture&) = delete;

    static void Write(const std::string& picture)
    {
        WriteRegistryString(HKEY_CURRENT_USER, kDesktopKey, kValue, picture, false);
    }

private:
    static constexpr const char* kValue = "Wallpaper";
    std::string m_strBefore;
    bool m_bHad;
};

// As the user chooses in Display Properties: a colour, and a picture
// stretched, written to the profile and shown.
void ChooseInDisplayProperties(const CDesktopColorOfItsOwn::TDesktop& chosen)
{
    INT element = COLOR_BACKGROUND;
    SetSysColors(1, &element, &std::get<0>(chosen));
    WriteRegistryString(HKEY_CURRENT_USER, kDesktopKey, "WallpaperStyle", std::get<2>(chosen), false);
    CProfilePicture::Write(std::get<1>(chosen));
    SystemParametersInfoA(SPI_SETDESKWALLPAPER, 0, const_cast<char*>(std::get<1>(chosen).c_str()), 0);
}

// The host's frame on its window's device, which the process's render
// device holds for the frame only.
void RenderFrame(HostWindow& window)
{
    GetRenderDevice()->SetDevice(window.m_Device.Get());
    window.m_Host.Render();
    GetRenderDevice()->SetDevice(nullptr);
}

// The host keeps the user's desktop aside to give it back.
bool HasDesktopRecord(CTestHost& host)
{
    std::string color;
    return SUCCEEDED(
        ReadRegistryString(HKEY_CURRENT_USER, host.GetDesktopRecordKey().c_str(), "UserDesktopColor", color, true));
}
} // namespace

// A picture the user chose in Display Properties while the wallpaper was
// stopped is the user's: Start takes it for the desktop to give back, not
// for a change under the running wallpaper, whether the notice of Start's
// own picture comes to the program's windows within the call (as Windows
// sends it) or not at all (as this Wine). A picture chosen while Start sets
// the desktop stops the wallpaper there, and nothing of the wallpaper's is
// left on the desktop; the next Start saves the desktop anew.
TEST(ScreensaverHost, APictureChosenWhileStoppedIsTheUsersAtStart)
{
    const COLORREF kLaterColor = RGB(0x4C, 0x3B, 0x2A);
    struct Case
    {
        const char* name;
        bool bNoticeWithinTheCall;
        const char* pszChosenMeanwhile; // while Start sets the desktop
    };
    const Case kCases[] = {
        {"no notice, as under this Wine", false, nullptr},
        {"the notice within the call, as Windows sends it", true, nullptr},
        {"another picture chosen as Start sets the desktop", true, "C:\\users\\weed.bmp"},
    };
    for (const Case& c : kCases)
    {
        CDesktopColorOfItsOwn desktop;
        CProfilePicture profile;
        OverlayWallpaperWindow wallpaper;
        HostWindow& window = wallpaper.m_Window;
        CTestHost& host = window.m_Host;
        ASSERT_EQ(wallpaper.m_hrSetup, S_OK) << c.name;
        host.ArmDesktopPictureWatch();
        const CDesktopColorOfItsOwn::TDesktop shown = ShowWallpaper(host);
        window.Send(WM_COMMAND, kTrayStop, 0);
        CDesktopColorOfItsOwn::TDesktop chosen(RGB(0x2A, 0x3B, 0x4C), "C:\\users\\velunars.bmp", "2");
        ChooseInDisplayProperties(chosen);
        ASSERT_EQ(CDesktopColorOfItsOwn::Shown(), chosen) << c.name;

        std::optional<CSendChangeNotice> notice;
        if (c.bNoticeWithinTheCall)
            notice.emplace();
        if (c.pszChosenMeanwhile)
            notice->m_BeforeNotice = [&] { CProfilePicture::Write(c.pszChosenMeanwhile); };
        window.Send(WM_COMMAND, kTrayStart, 0);
        RenderFrame(window);
        const bool bStopped = c.pszChosenMeanwhile != nullptr;
        EXPECT_EQ(host.m_bActive != 0, !bStopped) << c.name;
        EXPECT_EQ(CDesktopColorOfItsOwn::Shown(), bStopped ? chosen : shown) << c.name;
        EXPECT_EQ(HasDesktopRecord(host), !bStopped) << c.name;
        if (bStopped)
        {
            std::get<0>(chosen) = kLaterColor;
            ChooseInDisplayProperties(chosen);
            window.Send(WM_COMMAND, kTrayStart, 0);
            RenderFrame(window);
            EXPECT_TRUE(host.m_bActive) << c.name << ", started again";
        }
        host.TidyUpWallpaper();
        EXPECT_EQ(CDesktopColorOfItsOwn::Shown(), chosen) << c.name;
    }
}

TEST(ScreensaverHost, TheMonitorAspectRatioSetting)
{
    CTestHost host("");
    host.m_Adapters[0].d3ddmDesktop.Width = 2560;
    host.m_Adapters[0].d3ddmDesktop.Height = 1080;
    host.m_fMonitorAspectRatio = 1.5f;
    const struct
    {
        int nSetting;
        float fRatio;
    } kCases[] = {{0, 1.25f},       {1, 4.0f / 3.0f}, {2, 16.0f / 9.0f}, {3, 1.6f}, {4, 2560.0f / 1080.0f},
                  {5, 7.0f / 3.0f}, {6, 1.5f},        {-1, 1.5f}};
    for (const auto& c : kCases)
    {
        host.m_Settings.Get("MonitorAspectRatio") = NodeValue(c.nSetting);
        EXPECT_FLOAT_EQ(host.GetMonitorAspectRatio(), c.fRatio) << c.nSetting;
    }
    host.m_Settings.Get("MonitorAspectRatio") = NodeValue(2.0f);
    EXPECT_FLOAT_EQ(host.GetMonitorAspectRatio(), 1.25f) << "another kind reads as 0";
}

TEST(ScreensaverHost, TextWidthFactorsByBackBufferWidth)
{
    const float kFactors[4] = {1.5f, 1.35f, 1.2f, 1.1f};
    const struct
    {
        UINT nWidth;
        float fFactor;
    } kCases[] = {{640, 1.5f}, {641, 1.35f}, {800, 1.35f}, {1024, 1.2f}, {1280, 1.1f}, {1281, 1.0f}};
    for (const auto& c : kCases)
        EXPECT_FLOAT_EQ(TextWidthFactorFor(kFactors, c.nWidth), c.fFactor) << c.nWidth;
}

TEST(ScreensaverHost, TheParentProcessIsExplorerOnlyWhenItsIdMatches)
{
    const DWORD kOwn = 50;
    const struct
    {
        const char* pszName;
        std::vector<TProcessEntry> snapshot;
        bool bExplorer;
    } kCases[] = {
        {"explorer before us", {{10, 0, "EXPLORER.EXE"}, {kOwn, 10, "s.exe"}}, true},
        {"the latest explorer before us counts",
         {{10, 0, "explorer.exe"}, {11, 0, "explorer.exe"}, {kOwn, 10, "s.exe"}},
         false},
        {"explorer after us", {{kOwn, 70, "s.exe"}, {70, 0, "explorer.exe"}}, true},
        {"another parent", {{kOwn, 3, "s.exe"}, {70, 0, "explorer.exe"}}, false},
        {"no explorer", {{kOwn, 3, "s.exe"}}, false},
        {"we are missing", {{70, 0, "explorer.exe"}}, false},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(IsParentExplorer(c.snapshot, kOwn), c.bExplorer) << c.pszName;
}

TEST(ScreensaverHost, TheSettingsProgramIsFoundUnderEitherSpelling)
{
    auto underscoredExists = [](const std::string& path) { return path.find('_') != std::string::npos; };
    auto nothingExists = [](const std::string&) { return false; };
    EXPECT_EQ(ChooseSettingsProgramPath("C:\\sys", "Velunars 3D Screensaver", true, underscoredExists),
              "C:\\sys\\Velunars_3D_Screensaver.scr");
    EXPECT_EQ(ChooseSettingsProgramPath("C:\\sys", "Velunars 3D Screensaver", false, underscoredExists),
              "C:\\sys\\Velunars 3D Screensaver.scr");
    EXPECT_EQ(ChooseSettingsProgramPath("C:\\sys", "Velunars 3D Screensaver", true, nothingExists),
              "C:\\sys\\Velunars 3D Screensaver.scr");
}

TEST(ScreensaverHost, TraySoundSwitchesWriteTheSettingEachTime)
{
    const char* const kSettingsKey = "Software\\Morquenta\\Simple 3D Screensaver";
    HostWindow window("/w");
    CTestHost& host = window.m_Host;
    host.m_Desktop.m_bRenderToDesktop = true;
    host.m_bActive = 0;
    host.m_Settings.Get("SoundsInWallpaper") = NodeValue(1);
    for (const char* pszExpected : {"2: 0", "2: 1"})
    {
        window.Send(WM_COMMAND, kTraySounds, 0);
        std::string value;
        ASSERT_EQ(ReadRegistryString(HKEY_LOCAL_MACHINE, kSettingsKey, "SoundsInWallpaper", value, true), S_OK);
        EXPECT_EQ(value, pszExpected);
    }
    EXPECT_EQ(host.GetIntSetting("SoundsInWallpaper"), 1);
    DeleteRegistryValue(HKEY_LOCAL_MACHINE, kSettingsKey, "SoundsInWallpaper", true);
}

TEST(ScreensaverHost, AChangedDisplayModeIsSeenAgainstTheEnumeratedOne)
{
    CTestHost host("");
    host.m_pD3D = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(host.m_pD3D, nullptr);
    host.m_pD3D->GetAdapterDisplayMode(0, &host.m_Adapters[0].d3ddmDesktop);
    EXPECT_FALSE(host.HasDesktopModeChanged(0));
    host.m_Adapters[0].d3ddmDesktop.RefreshRate += 1;
    EXPECT_FALSE(host.HasDesktopModeChanged(0)) << "the refresh rate plays no part";
    host.m_Adapters[0].d3ddmDesktop.Width += 1;
    EXPECT_TRUE(host.HasDesktopModeChanged(0));
    host.m_pD3D->Release();
    host.m_pD3D = nullptr;
}

TEST(ScreensaverHost, TheTuningEditorTakesKeysOnlyWhileItsControlIsOn)
{
    HostWindow window("");
    CTestHost& host = window.m_Host;
    HWND hWnd = host.m_hWnd;
    EXPECT_FALSE(host.OnTuningEditorKey(hWnd, WM_KEYDOWN, VK_DOWN, 0));

    *host.m_Tuning.GetValuePtrWithDefault("EnableControl", 0.0f) = 1.0f;
    EXPECT_TRUE(host.OnTuningEditorKey(hWnd, WM_KEYUP, VK_DOWN, 0)) << "other messages are consumed";
    EXPECT_TRUE(host.OnTuningEditorKey(hWnd, WM_KEYDOWN, VK_DOWN, 0));
    EXPECT_FALSE(window.TakeClose());
    EXPECT_TRUE(host.OnTuningEditorKey(hWnd, WM_KEYDOWN, VK_ESCAPE, 0));
    EXPECT_TRUE(window.TakeClose()) << "Escape ends the run";
}

TEST(ScreensaverHost, CameraKeysSwitchCamerasAndTheInteractiveCameraKeepsItsKeys)
{
    HostWindow window("");
    CTestHost& host = window.m_Host;
    HWND hWnd = host.m_hWnd;
    host.m_bFirstFrameRendered = true;
    Scene scene(window.m_Device.Get());
    auto* pSceneCamera = new Camera("Camera01");
    ASSERT_TRUE(scene.AddObject(pSceneCamera));
    scene.SetCurrentCamera(pSceneCamera);
    auto* pFree = new CProbeCamera;
    CControlledCamera::SetInstance(pFree);
    EXPECT_FALSE(host.OnCameraKey(hWnd, WM_KEYDOWN, VK_F2, 0)) << "no scene, no switch";
    host.m_pMainScene = &scene;

    EXPECT_FALSE(host.OnCameraKey(hWnd, WM_KEYUP, VK_F2, 0));
    EXPECT_FALSE(host.OnCameraKey(hWnd, WM_KEYDOWN, VK_F3, 0));
    window.Send(WM_KEYDOWN, VK_LEFT, 0);
    EXPECT_TRUE(window.TakeClose()) << "the scene camera takes no keys";

    EXPECT_TRUE(host.OnCameraKey(hWnd, WM_KEYDOWN, VK_F2, 0));
    EXPECT_EQ(scene.GetCurrentCamera(), pFree);
    EXPECT_EQ(pFree->GetWindow(), hWnd);
    const struct
    {
        UINT uMsg;
        WPARAM wParam;
        bool bCloses;
    } kCases[] = {
        {WM_KEYDOWN, VK_LEFT, false}, {WM_KEYDOWN, '3', false}, {WM_LBUTTONDOWN, MK_LBUTTON, false},
        {WM_KEYDOWN, 'Q', true},      {WM_KEYDOWN, 'W', true},  {WM_RBUTTONDOWN, MK_RBUTTON, false},
    };
    for (const auto& c : kCases)
    {
        window.Send(c.uMsg, c.wParam, 0);
        EXPECT_EQ(window.TakeClose(), c.bCloses) << c.uMsg << " " << c.wParam;
    }

    EXPECT_TRUE(host.OnCameraKey(hWnd, WM_KEYDOWN, VK_F1, 0));
    EXPECT_EQ(scene.GetCurrentCamera(), pSceneCamera);
    window.Send(WM_KEYDOWN, VK_LEFT, 0);
    EXPECT_TRUE(window.TakeClose());

    // A scene camera that only carries the interactive camera's name takes no keys.
    auto* pNamesake = new Camera("ControlledCamera");
    ASSERT_TRUE(scene.AddObject(pNamesake));
    scene.SetCurrentCamera(pNamesake);
    window.Send(WM_KEYDOWN, VK_LEFT, 0);
    EXPECT_TRUE(window.TakeClose());

    host.m_pMainScene = nullptr;
    CControlledCamera::SetInstance(nullptr);
}
