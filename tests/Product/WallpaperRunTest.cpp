// The wallpaper as the runtime program runs it (/w), under the stand-in
// desktop shell on a desktop of the test's own, with the stand-in composition
// library reporting composition on (dwmapi.dll beside the copy of this
// program that runs these cases, build/tests/ProductWallpaper): the window it
// draws in, the frames it draws, its pauses, a shell that hangs or restarts,
// and its end.
//
// This Wine keeps the Direct3D output of a child window off the screen, so
// the frames are read back from the wallpaper's own device, and what lies in
// front where is asked of the window manager (WindowFromPoint).

#include "D3DApplication/ApplicationMain.h"
#include "D3DApplication/InstanceSignals.h"
#include "Audio/SoundDevice.h"
#include "Platform/LogFile.h"
#include "Product/VelunarsApp.h"
#include "TestSupport/DesktopShell.h"
#include "TestSupport/OwnDesktop.h"
#include "TestSupport/PixelReadback.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
// The world loads in well under a minute; a slow machine gets more.
const DWORD kStartTimeoutMs = 180000;
// The bounds of the steps where frames come fast; each wait adds room for
// the frames it needs at the rate drawn just before it (WithFrames).
const DWORD kStepTimeoutMs = 20000;
// A command, a quit or an Exit is taken within two passes of the loop, each
// of which may draw a frame.
const uint32_t kCommandFrames = 2;
// The pause side is looked at once a second.
const DWORD kSettleMs = 2500;
// A message to a hung shell waits a second at most.
const DWORD kHungShellMs = 2000;

struct TDesktopLayout
{
    const char* name;
    bool bNewerLayout;
    DWORD nBuild;
};
const TDesktopLayout kDesktopLayouts[] = {
    {"composited desktop", false, 19045},
    {"newer layout", true, 26100},
};

// The runtime program's application object in wallpaper mode, telling the
// test from its own thread what it does: frames drawn, a frame read back on
// request, its window and whether its sound device is open.
class CWallpaperApp : public CVelunarsApp
{
public:
    explicit CWallpaperApp(DWORD nBuild) : CVelunarsApp("/w")
    {
        m_Desktop.m_QueryVersion = StandInWindowsVersion(10, 0, nBuild);
    }

    void OnFrameRendered() override
    {
        CVelunarsApp::OnFrameRendered();
        if (m_bFrameWanted.exchange(false))
        {
            std::lock_guard<std::mutex> lock(m_FrameMutex);
            m_Frame = ReadBackBufferPixels(m_pd3dDevice);
            m_bFrameRead = true;
        }
        m_FrameTicks[m_nFrames % kTimedFrames] = GetTickCount();
        ++m_nFrames;
    }

    // Milliseconds a frame took over the last few (0 before them): a small
    // machine draws a frame or two a second at quality 4, a fast one dozens.
    DWORD FrameMs() const
    {
        const uint32_t nFrames = m_nFrames;
        if (nFrames < kTimedFrames)
            return 0;
        return (m_FrameTicks[(nFrames - 1) % kTimedFrames] - m_FrameTicks[nFrames % kTimedFrames]) / (kTimedFrames - 1);
    }

    void OnIdle() override
    {
        CVelunarsApp::OnIdle();
        m_hWindow = m_hWnd;
        m_bSoundOpen = GetDirectSound() != nullptr;
        ++m_nIdlePasses;
    }

    // The next frame drawn; empty when none comes.
    std::vector<D3DCOLOR> ReadFrame();

    std::atomic<uint32_t> m_nFrames{0};
    std::atomic<uint32_t> m_nIdlePasses{0};
    std::atomic<HWND> m_hWindow{nullptr};
    std::atomic<bool> m_bSoundOpen{false};
    std::atomic<bool> m_bEnded{false};

private:
    static const uint32_t kTimedFrames = 10;
    std::atomic<DWORD> m_FrameTicks[kTimedFrames] = {};
    std::atomic<bool> m_bFrameWanted{false};
    std::mutex m_FrameMutex;
    bool m_bFrameRead = false;
    std::vector<D3DCOLOR> m_Frame;
};

// Polls the condition until it holds, the time is up or the run has ended.
bool WaitFor(const CWallpaperApp& app, const std::function<bool()>& condition, DWORD nTimeoutMs)
{
    const DWORD nStart = GetTickCount();
    while (!condition())
    {
        if (app.m_bEnded || GetTickCount() - nStart > nTimeoutMs)
            return false;
        Sleep(50);
    }
    return true;
}

std::vector<D3DCOLOR> CWallpaperApp::ReadFrame()
{
    {
        std::lock_guard<std::mutex> lock(m_FrameMutex);
        m_bFrameRead = false;
    }
    m_bFrameWanted = true;
    WaitFor(
        *this,
        [this] {
            std::lock_guard<std::mutex> lock(m_FrameMutex);
            return m_bFrameRead;
        },
        kStepTimeoutMs);
    std::lock_guard<std::mutex> lock(m_FrameMutex);
    return m_bFrameRead ? m_Frame : std::vector<D3DCOLOR>();
}

// A step's bound where frames come fast, with room for nFrames more at
// twice the time a frame took just before.
DWORD WithFrames(const CWallpaperApp& app, DWORD nTimeoutMs, uint32_t nFrames)
{
    return nTimeoutMs + 2 * nFrames * app.FrameMs();
}

// Runs the wallpaper on the calling thread as the program's entry point does
// while the steps run on a second thread on the same desktop; the steps end
// with the tray menu's "Exit".
void RunWallpaper(CWallpaperApp& app, const std::function<void()>& steps)
{
    HDESK hDesktop = GetThreadDesktop(GetCurrentThreadId());
    std::thread observer([&] {
        SetThreadDesktop(hDesktop);
        steps();
        WaitFor(
            app, [&] { return app.m_hWindow.load() != nullptr; }, kStartTimeoutMs);
        PostMessageA(app.m_hWindow, WM_COMMAND, kTrayExit, 0);
    });
    RunApplication(app, GetModuleHandleA(nullptr));
    app.m_bEnded = true;
    observer.join();
}

bool WaitForEnd(const CWallpaperApp& app, DWORD nTimeoutMs)
{
    nTimeoutMs = WithFrames(app, nTimeoutMs, kCommandFrames);
    const DWORD nStart = GetTickCount();
    while (!app.m_bEnded && GetTickCount() - nStart <= nTimeoutMs)
        Sleep(20);
    return app.m_bEnded;
}

// A posted command has been carried out once the loop has come round to its
// idle pass twice (the first may have begun before the post).
bool WaitForCommand(CWallpaperApp& app, UINT nCommand, DWORD nTimeoutMs)
{
    nTimeoutMs = WithFrames(app, nTimeoutMs, kCommandFrames);
    const uint32_t nPasses = app.m_nIdlePasses;
    PostMessageA(app.m_hWindow, WM_COMMAND, nCommand, 0);
    return WaitFor(
        app, [&] { return app.m_nIdlePasses >= nPasses + 2; }, nTimeoutMs);
}

bool WaitForFrames(CWallpaperApp& app, uint32_t nMore, DWORD nTimeoutMs = kStepTimeoutMs)
{
    nTimeoutMs = WithFrames(app, nTimeoutMs, nMore);
    const uint32_t nTarget = app.m_nFrames + nMore;
    return WaitFor(
        app, [&] { return app.m_nFrames >= nTarget; }, nTimeoutMs);
}

// Frames drawn over a while: none while the wallpaper is paused or stopped.
uint32_t FramesDrawnOver(CWallpaperApp& app, DWORD nMs)
{
    const uint32_t nFrames = app.m_nFrames;
    Sleep(nMs);
    return app.m_nFrames - nFrames;
}

RECT VirtualScreen()
{
    const int x = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int y = GetSystemMetrics(SM_YVIRTUALSCREEN);
    return {x, y, x + GetSystemMetrics(SM_CXVIRTUALSCREEN), y + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

std::string ClassAt(LONG x, LONG y)
{
    char name[64] = {};
    GetClassNameA(WindowFromPoint({x, y}), name, sizeof(name));
    return name;
}

bool IsOverAnIcon(POINT point)
{
    for (int i = 0; i < kDesktopIconCount; ++i)
    {
        const RECT rcSquare = DesktopIconSquare(i);
        const RECT rcLabel = DesktopIconLabel(i);
        if (PtInRect(&rcSquare, point) || PtInRect(&rcLabel, point))
            return true;
    }
    return false;
}

// The wallpaper's window in its place behind the icons of the shell's desktop:
// a visible child over the whole screen, in the worker behind the icon view,
// or on the newer layout a fully opaque layered child of the program manager
// right behind the icon view. Across the screen every point shows an icon
// (in front) or the wallpaper: the desktop's own windows show nowhere.
void ExpectBehindTheIcons(const CDesktopShell& shell, HWND hWnd, const TDesktopLayout& layout)
{
    EXPECT_EQ(GetWindowLongA(hWnd, GWL_STYLE) & (WS_POPUP | WS_CHILD | WS_VISIBLE), WS_CHILD | WS_VISIBLE)
        << layout.name;
    const RECT rcScreen = VirtualScreen();
    RECT rcWindow = {};
    GetWindowRect(hWnd, &rcWindow);
    EXPECT_TRUE(EqualRect(&rcWindow, &rcScreen)) << layout.name;

    HWND hIconView = shell.Window(kIconViewProperty);
    if (layout.bNewerLayout)
    {
        EXPECT_EQ(GetParent(hWnd), shell.ProgramManager()) << layout.name;
        EXPECT_TRUE(GetWindowLongA(hWnd, GWL_EXSTYLE) & WS_EX_LAYERED) << layout.name;
        BYTE nAlpha = 0;
        DWORD dwFlags = 0;
        EXPECT_TRUE(GetLayeredWindowAttributes(hWnd, nullptr, &nAlpha, &dwFlags)) << layout.name;
        EXPECT_EQ(nAlpha, 255) << layout.name;
        EXPECT_EQ(dwFlags, static_cast<DWORD>(LWA_ALPHA)) << layout.name;
        EXPECT_EQ(GetWindow(GetParent(hIconView), GW_HWNDNEXT), hWnd) << layout.name;
    }
    else
    {
        EXPECT_EQ(GetParent(hWnd), shell.Window(kWallpaperWorkerProperty)) << layout.name;
    }

    // Grid points away from the icons' edges.
    int nWrong = 0;
    std::string firstWrong;
    for (LONG y = 8; y < rcScreen.bottom - rcScreen.top; y += 48)
    {
        for (LONG x = 10; x < rcScreen.right - rcScreen.left; x += 64)
        {
            HWND hFound = WindowFromPoint({rcScreen.left + x, rcScreen.top + y});
            const bool bRight = IsOverAnIcon({x, y}) ? hFound == hIconView : hFound == hWnd;
            if (!bRight && nWrong++ == 0)
                firstWrong = std::to_string(x) + "," + std::to_string(y) + " shows " +
                             ClassAt(rcScreen.left + x, rcScreen.top + y);
        }
    }
    EXPECT_EQ(nWrong, 0) << layout.name << ", first at " << firstWrong;
}

// The body on a desktop of its own under the stand-in shell of each layout,
// with the wallpaper's application object for it (not yet run).
void ForEachDesktopLayout(const std::function<void(const TDesktopLayout&, CDesktopShell&, CWallpaperApp&)>& body)
{
    for (const TDesktopLayout& layout : kDesktopLayouts)
    {
        ASSERT_TRUE(RunOnOwnDesktop([&] {
            CDesktopShell shell(layout.bNewerLayout);
            ASSERT_TRUE(shell) << layout.name;
            CWallpaperApp app(layout.nBuild);
            body(layout, shell, app);
        }));
    }
}

// The clean-up's closing lines in the log since nLogStart.
void ExpectEndedThroughItsCleanUp(size_t nLogStart, const char* pszName)
{
    const std::string log = g_MainLog.GetContents();
    EXPECT_NE(log.find("Deleting resources completed", nLogStart), std::string::npos) << pszName;
    EXPECT_NE(log.find("FinalCleanup", nLogStart), std::string::npos) << pszName;
}

// Thousands of colours: the world, not a cleared or stalled target.
void ExpectTheWorld(CWallpaperApp& app, const char* pszName)
{
    const std::vector<D3DCOLOR> frame = app.ReadFrame();
    ASSERT_FALSE(frame.empty()) << pszName;
    const std::set<D3DCOLOR> colors(frame.begin(), frame.end());
    EXPECT_GT(colors.size(), 1000u) << pszName;
}
} // namespace

// The world behind the icons of each layout, and again after the shell
// restarts (a crash, an update): the wallpaper finds the new desktop, draws
// behind its icons and adds its tray icon again. A new instance's quit signal
// then ends it through its own clean-up.
TEST(WallpaperRun, DrawsTheWorldBehindTheIconsOfEachDesktopLayout)
{
    ForEachDesktopLayout([](const TDesktopLayout& layout, CDesktopShell& shell, CWallpaperApp& app) {
        int nSpawnRequests = 0;
        int nWorkerPaints = 0;
        size_t nLogStart = 0;
        RunWallpaper(app, [&] {
            ASSERT_TRUE(WaitForFrames(app, 30, kStartTimeoutMs)) << layout.name;
            ExpectBehindTheIcons(shell, app.m_hWindow, layout);
            ExpectTheWorld(app, layout.name);
            EXPECT_EQ(shell.TrayCount(kTrayIconsProperty), 1) << layout.name;
            const HWND hOld = app.m_hWindow;
            const int nIconAdds = shell.TrayCount(kTrayIconAddsProperty);

            ASSERT_TRUE(shell.Restart()) << layout.name;
            ASSERT_TRUE(WaitFor(
                app,
                [&] {
                    HWND hWnd = app.m_hWindow;
                    return hWnd && hWnd != hOld;
                },
                kStepTimeoutMs))
                << layout.name << ", restarted";
            ASSERT_TRUE(WaitForFrames(app, 10)) << layout.name << ", restarted";
            ExpectBehindTheIcons(shell, app.m_hWindow, layout);
            ExpectTheWorld(app, layout.name);

            // The icon again, on a window of ours that outlives the shell's.
            EXPECT_TRUE(WaitFor(
                app, [&] { return shell.TrayCount(kTrayIconsProperty) == 1; }, kStepTimeoutMs))
                << layout.name;
            EXPECT_EQ(shell.TrayCount(kTrayIconAddsProperty), nIconAdds + 1) << layout.name;
            HWND hIconWindow = shell.TrayWindow(kTrayIconWindowProperty);
            DWORD nProcess = 0;
            GetWindowThreadProcessId(hIconWindow, &nProcess);
            EXPECT_EQ(nProcess, GetCurrentProcessId()) << layout.name;
            EXPECT_EQ(GetAncestor(hIconWindow, GA_PARENT), GetDesktopWindow()) << layout.name;

            nSpawnRequests = shell.Count(kSpawnRequestsProperty);
            nWorkerPaints = shell.Count(kWorkerPaintsProperty);
            nLogStart = g_MainLog.GetContents().size();
            HANDLE hQuit = OpenEventA(EVENT_MODIFY_STATE, FALSE, CInstanceSignals::QuitEventName(true));
            ASSERT_NE(hQuit, nullptr) << layout.name;
            SetEvent(hQuit);
            CloseHandle(hQuit);
            EXPECT_TRUE(WaitForEnd(app, kStepTimeoutMs)) << layout.name;
        });
        // At its end the wallpaper asks the desktop to repaint its worker and
        // takes its tray icon away.
        EXPECT_EQ(shell.Count(kSpawnRequestsProperty), nSpawnRequests + 1) << layout.name;
        EXPECT_GT(shell.Count(kWorkerPaintsProperty), nWorkerPaints) << layout.name;
        EXPECT_EQ(shell.TrayCount(kTrayIconsProperty), 0) << layout.name;
        ExpectEndedThroughItsCleanUp(nLogStart, layout.name);
    });
}

// Paused or stopped, the wallpaper draws nothing and closes its sound device;
// a shell that does not answer costs "Stop", "Start" and "Exit" at most a
// message's time-out each, and the run still ends through its own clean-up.
TEST(WallpaperRun, DrawsNothingAndHoldsItsSoundWhilePausedOrStopped)
{
    ASSERT_TRUE(RunOnOwnDesktop([&] {
        CDesktopShell shell;
        ASSERT_TRUE(shell);
        CWallpaperApp app(19045);
        HANDLE hScreensaverMutex = nullptr;
        struct Pause
        {
            const char* name;
            std::function<void(HWND)> begin;
            std::function<void(HWND)> end;
        };
        const Pause pauses[] = {
            // A starting screensaver holds its mutex and sets the wallpaper's pause event.
            {"under a screensaver",
             [&](HWND) {
                 hScreensaverMutex = CreateMutexA(nullptr, FALSE, CInstanceSignals::MutexName(false));
                 HANDLE hPause = OpenEventA(EVENT_MODIFY_STATE, FALSE, CInstanceSignals::kPauseEventName);
                 SetEvent(hPause);
                 CloseHandle(hPause);
             },
             [&](HWND) { CloseHandle(hScreensaverMutex); }},
            {"stopped from the tray menu", [](HWND hWnd) { PostMessageA(hWnd, WM_COMMAND, kTrayStop, 0); },
             [](HWND hWnd) { PostMessageA(hWnd, WM_COMMAND, kTrayStart, 0); }},
            // The shell hangs from here to the end.
            {"stopped from the tray menu of a hung shell",
             [&](HWND) {
                 shell.Hang();
                 EXPECT_TRUE(WaitForCommand(app, kTrayStop, kHungShellMs)) << "Stop";
             },
             [&](HWND) { EXPECT_TRUE(WaitForCommand(app, kTrayStart, kHungShellMs)) << "Start"; }},
        };
        size_t nLogStart = 0;
        RunWallpaper(app, [&] {
            ASSERT_TRUE(WaitForFrames(app, 30, kStartTimeoutMs));
            ASSERT_TRUE(app.m_bSoundOpen);
            HWND hWnd = app.m_hWindow;
            for (const Pause& pause : pauses)
            {
                pause.begin(hWnd);
                EXPECT_TRUE(WaitFor(
                    app, [&] { return !app.m_bSoundOpen; }, kStepTimeoutMs))
                    << pause.name;
                Sleep(kSettleMs);
                EXPECT_EQ(FramesDrawnOver(app, 3000), 0u) << pause.name;
                EXPECT_FALSE(app.m_bSoundOpen) << pause.name;

                pause.end(hWnd);
                EXPECT_TRUE(WaitForFrames(app, 10)) << pause.name;
                EXPECT_TRUE(app.m_bSoundOpen) << pause.name;
                EXPECT_TRUE(IsWindowVisible(hWnd)) << pause.name;
            }
            EXPECT_TRUE(shell.IsHanging());
            nLogStart = g_MainLog.GetContents().size();
            PostMessageA(hWnd, WM_COMMAND, kTrayExit, 0);
            EXPECT_TRUE(WaitForEnd(app, kHungShellMs)) << "Exit";
            EXPECT_TRUE(shell.IsHanging());
        });
        ExpectEndedThroughItsCleanUp(nLogStart, "under a hung shell");
    }));
}
