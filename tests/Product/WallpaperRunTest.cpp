// The wallpaper as the runtime program runs it (/w), under the stand-in
// desktop shell on a desktop of the test's own, with the stand-in composition
// library (dwmapi.dll beside this program) reporting composition on: the
// window it draws in, the frames it draws, its pauses and its end.
//
// This Wine keeps the Direct3D output of a child window off the screen, so
// the frames are read back from the wallpaper's own device, and what lies in
// front where is asked of the window manager (WindowFromPoint).

#include "D3DApplication/ApplicationMain.h"
#include "D3DApplication/InstanceSignals.h"
#include "Audio/SoundDevice.h"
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
const DWORD kStepTimeoutMs = 20000;
// The pause side is looked at once a second.
const DWORD kSettleMs = 2500;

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
        ++m_nFrames;
    }

    void OnIdle() override
    {
        CVelunarsApp::OnIdle();
        m_hWindow = m_hWnd;
        m_bSoundOpen = GetDirectSound() != nullptr;
    }

    // The next frame drawn; empty when none comes.
    std::vector<D3DCOLOR> ReadFrame();

    std::atomic<uint32_t> m_nFrames{0};
    std::atomic<HWND> m_hWindow{nullptr};
    std::atomic<bool> m_bSoundOpen{false};
    std::atomic<bool> m_bEnded{false};

private:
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

bool WaitForFrames(CWallpaperApp& app, uint32_t nMore, DWORD nTimeoutMs = kStepTimeoutMs)
{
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
} // namespace

TEST(WallpaperRun, DrawsTheWorldBehindTheIconsOfEachDesktopLayout)
{
    struct Case
    {
        const char* name;
        bool bNewerLayout;
        DWORD nBuild;
    };
    const Case cases[] = {
        {"composited desktop", false, 19045},
        {"newer layout", true, 26100},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(RunOnOwnDesktop([&] {
            CDesktopShell shell(c.bNewerLayout);
            ASSERT_TRUE(shell) << c.name;
            CWallpaperApp app(c.nBuild);
            int nSpawnRequests = 0;
            int nWorkerPaints = 0;
            RunWallpaper(app, [&] {
                ASSERT_TRUE(WaitForFrames(app, 30, kStartTimeoutMs)) << c.name;
                HWND hWnd = app.m_hWindow;
                EXPECT_EQ(GetWindowLongA(hWnd, GWL_STYLE) & (WS_POPUP | WS_CHILD | WS_VISIBLE), WS_CHILD | WS_VISIBLE)
                    << c.name;
                const RECT rcScreen = VirtualScreen();
                RECT rcWindow = {};
                GetWindowRect(hWnd, &rcWindow);
                EXPECT_TRUE(EqualRect(&rcWindow, &rcScreen)) << c.name;

                HWND hIconView = shell.Window(kIconViewProperty);
                if (c.bNewerLayout)
                {
                    // A layered child of the program manager, fully opaque, right behind the icon view.
                    EXPECT_EQ(GetParent(hWnd), shell.ProgramManager()) << c.name;
                    EXPECT_TRUE(GetWindowLongA(hWnd, GWL_EXSTYLE) & WS_EX_LAYERED) << c.name;
                    BYTE nAlpha = 0;
                    DWORD dwFlags = 0;
                    EXPECT_TRUE(GetLayeredWindowAttributes(hWnd, nullptr, &nAlpha, &dwFlags)) << c.name;
                    EXPECT_EQ(nAlpha, 255) << c.name;
                    EXPECT_EQ(dwFlags, static_cast<DWORD>(LWA_ALPHA)) << c.name;
                    EXPECT_EQ(GetWindow(GetParent(hIconView), GW_HWNDNEXT), hWnd) << c.name;
                }
                else
                {
                    EXPECT_EQ(GetParent(hWnd), shell.Window(kWallpaperWorkerProperty)) << c.name;
                }

                // The icons in front of the wallpaper, the wallpaper around them.
                for (int i = 0; i < kDesktopIconCount; ++i)
                {
                    const RECT rcIcon = DesktopIconSquare(i);
                    EXPECT_EQ(ClassAt(rcScreen.left + (rcIcon.left + rcIcon.right) / 2,
                                      rcScreen.top + (rcIcon.top + rcIcon.bottom) / 2),
                              "SysListView32")
                        << c.name << ", " << kDesktopIcons[i].pszLabel;
                }
                EXPECT_EQ(WindowFromPoint({(rcScreen.left + rcScreen.right) / 2, (rcScreen.top + rcScreen.bottom) / 2}),
                          hWnd)
                    << c.name;

                // The world where the desktop colour was: thousands of colours.
                const std::vector<D3DCOLOR> frame = app.ReadFrame();
                ASSERT_FALSE(frame.empty()) << c.name;
                const COLORREF desktop = GetSysColor(COLOR_BACKGROUND);
                const D3DCOLOR desktopColor = D3DCOLOR_XRGB(GetRValue(desktop), GetGValue(desktop), GetBValue(desktop));
                const std::set<D3DCOLOR> colors(frame.begin(), frame.end());
                EXPECT_GT(colors.size(), 1000u) << c.name;
                EXPECT_LT(std::count(frame.begin(), frame.end(), desktopColor), static_cast<long>(frame.size() / 100))
                    << c.name;

                nSpawnRequests = shell.Count(kSpawnRequestsProperty);
                nWorkerPaints = shell.Count(kWorkerPaintsProperty);
            });
            // At its end the wallpaper asks the desktop to repaint its worker.
            EXPECT_EQ(shell.Count(kSpawnRequestsProperty), nSpawnRequests + 1) << c.name;
            EXPECT_GT(shell.Count(kWorkerPaintsProperty), nWorkerPaints) << c.name;
        }));
    }
}

TEST(WallpaperRun, DrawsNothingAndHoldsItsSoundWhilePausedOrStopped)
{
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
    };
    ASSERT_TRUE(RunOnOwnDesktop([&] {
        CDesktopShell shell;
        ASSERT_TRUE(shell);
        CWallpaperApp app(19045);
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
        });
    }));
}
