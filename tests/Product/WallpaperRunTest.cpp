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
#include "Platform/Registry.h"
#include "TestSupport/DesktopShell.h"
#include "TestSupport/FileText.h"
#include "TestSupport/OwnDesktop.h"
#include "TestSupport/PixelReadback.h"
#include "TestSupport/ProgramBeside.h"
#include "TestSupport/SessionBacktrace.h"
#include "TestSupport/TempFolder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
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
// A tray command waits at most for the message to the shell under way.
const DWORD kTrayCommandMs = 2000;
// A new desktop that hangs before it answers.
const DWORD kNewShellHangMs = 10000;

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
// request, its window and its tray's, whether it runs (as an idle pass
// begins) and whether its sound device is open (as one ends), with or
// without its window, and when its clean-up begins.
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
        if (!m_hWnd)
            ++m_nFramesWithoutWindow;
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
        m_bRunning = m_bActive != 0;
        const TDesktopSearch before = m_Desktop.m_Search;
        CVelunarsApp::OnIdle();
        const TDesktopSearch& after = m_Desktop.m_Search;
        if (before.stage != TDesktopSearch::kIdle && after.stage == before.stage && after.hTried == before.hTried)
            ++m_nSearchPassesWithoutStep;
        m_hWindow = m_hWnd;
        m_hTray = m_hTrayWindow;
        m_bSoundOpen = GetDirectSound() != nullptr;
        if (!m_hWnd && m_bSoundOpen)
            m_bSoundWithoutWindow = true;
        ++m_nIdlePasses;
    }

    HRESULT DestroyDeviceObjects() override
    {
        m_bClosing = true;
        return CVelunarsApp::DestroyDeviceObjects();
    }

    // The next frame drawn; empty when none comes.
    std::vector<D3DCOLOR> ReadFrame();

    std::atomic<uint32_t> m_nFrames{0};
    // Frames drawn and sound heard while the shell had taken the window.
    std::atomic<uint32_t> m_nFramesWithoutWindow{0};
    std::atomic<bool> m_bSoundWithoutWindow{false};
    std::atomic<uint32_t> m_nIdlePasses{0};
    // Idle passes in which a search for the desktop under way took no step.
    std::atomic<uint32_t> m_nSearchPassesWithoutStep{0};
    std::atomic<HWND> m_hWindow{nullptr};
    // The window of the tray icon, to which the tray menu posts its commands.
    std::atomic<HWND> m_hTray{nullptr};
    std::atomic<bool> m_bRunning{false};
    std::atomic<bool> m_bSoundOpen{false};
    std::atomic<bool> m_bClosing{false};
    std::atomic<bool> m_bEnded{false};

private:
    static const uint32_t kTimedFrames = 10;
    std::atomic<DWORD> m_FrameTicks[kTimedFrames] = {};
    std::atomic<bool> m_bFrameWanted{false};
    std::mutex m_FrameMutex;
    bool m_bFrameRead = false;
    std::vector<D3DCOLOR> m_Frame;
};

// Polls the condition until it holds, the time is up or, given a stop flag,
// that flag is set.
bool WaitForCondition(const std::function<bool()>& condition, DWORD nTimeoutMs,
                      const std::atomic<bool>* pStop = nullptr)
{
    const DWORD nStart = GetTickCount();
    while (!condition())
    {
        if ((pStop && *pStop) || GetTickCount() - nStart > nTimeoutMs)
            return false;
        Sleep(50);
    }
    return true;
}

// The same until the run has ended.
bool WaitFor(const CWallpaperApp& app, const std::function<bool()>& condition, DWORD nTimeoutMs)
{
    return WaitForCondition(condition, nTimeoutMs, &app.m_bEnded);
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
            app, [&] { return app.m_hTray.load() != nullptr; }, kStartTimeoutMs);
        PostMessageA(app.m_hTray, WM_COMMAND, kTrayExit, 0);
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

// A command posted as the tray menu posts it has been carried out once the
// loop has come round to its idle pass twice (the first may have begun
// before the post).
bool WaitForCommand(CWallpaperApp& app, UINT nCommand, DWORD nTimeoutMs)
{
    nTimeoutMs = WithFrames(app, nTimeoutMs, kCommandFrames);
    const uint32_t nPasses = app.m_nIdlePasses;
    PostMessageA(app.m_hTray, WM_COMMAND, nCommand, 0);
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

// The clean-up's closing lines in a log since nLogStart.
void ExpectEndedThroughItsCleanUp(const std::string& log, size_t nLogStart, const char* pszName)
{
    EXPECT_NE(log.find("Deleting resources completed", nLogStart), std::string::npos) << pszName;
    EXPECT_NE(log.find("FinalCleanup", nLogStart), std::string::npos) << pszName;
}

const char* const kMakerKey = "Software\\Morquenta";
// The program logs it as the world begins to load, and at its first frame,
// after the world has loaded.
const char* const kLoadingLine = "Loading scene...";
const char* const kFirstFrameLine = "Total video memory used";
// What a new instance that ends the running one by force gives it as its code.
const DWORD kEndedByForce = 9;
// The window's set-up, each step logged as it begins, up to the first frame:
// a log that stops names the step that holds the start.
const char* const kSetUpSteps[] = {"Monitor 0 found", "Searching for the desktop's worker window",
                                   "Creating the window", "Querying the video memory through WMI", kFirstFrameLine};

void ExpectSetUpStepsLogged(const std::string& log)
{
    size_t nAt = 0;
    for (const char* pszStep : kSetUpSteps)
    {
        nAt = log.find(pszStep, nAt);
        ASSERT_NE(nAt, std::string::npos) << pszStep << " is not logged in its order; the log:\n" << log;
    }
}

// The runtime program beside this test program and the stand-in composition
// library, started as its autorun entry starts it (/w) on the caller's
// desktop, with its log in a folder of its own ("LogsRootDir" names it for
// the program's start). A program still running when the object goes is
// ended, so that a failed check leaves no wallpaper behind.
class CWallpaperProcess
{
public:
    explicit CWallpaperProcess(const std::string& logFolder) : m_strLog(logFolder + "\\Velunars.log")
    {
        CreateDirectoryA(logFolder.c_str(), nullptr);
        WriteRegistryString(HKEY_LOCAL_MACHINE, kMakerKey, "LogsRootDir", logFolder + "\\", true);
        StartProgramOnThisDesktop(TestProgramFolder() + "Velunars 3D Screensaver.exe", "/w", m_Process);
    }
    ~CWallpaperProcess()
    {
        if (!m_Process.hProcess)
            return;
        if (WaitForSingleObject(m_Process.hProcess, 0) == WAIT_TIMEOUT)
            TerminateProcess(m_Process.hProcess, 1);
        CloseHandle(m_Process.hThread);
        CloseHandle(m_Process.hProcess);
    }
    CWallpaperProcess(const CWallpaperProcess&) = delete;
    CWallpaperProcess& operator=(const CWallpaperProcess&) = delete;

    DWORD Id() const { return m_Process.dwProcessId; }

    std::string Log() const
    {
        std::string text;
        ReadFileText(m_strLog, text);
        return text;
    }

    // Whether its log holds the text within the time; false at once when
    // the program has ended without it. A wait that runs out prints every
    // thread's backtrace of the session, so that a stall seen once tells
    // where it stood.
    bool WaitForLog(const char* pszText, DWORD nTimeoutMs) const
    {
        const DWORD nStart = GetTickCount();
        while (Log().find(pszText) == std::string::npos)
        {
            if (!m_Process.hProcess || WaitForSingleObject(m_Process.hProcess, 100) == WAIT_OBJECT_0)
                return Log().find(pszText) != std::string::npos;
            if (GetTickCount() - nStart > nTimeoutMs)
            {
                if (Log().find(pszText) != std::string::npos)
                    return true;
                std::printf("The wait for \"%s\" ran out; the session's threads:\n%s", pszText,
                            SessionBacktraces().c_str());
                std::fflush(stdout);
                return false;
            }
        }
        return true;
    }

    // Its exit code once it has ended within the time, else STILL_ACTIVE.
    DWORD WaitForExit(DWORD nTimeoutMs) const
    {
        DWORD nCode = STILL_ACTIVE;
        if (m_Process.hProcess && WaitForSingleObject(m_Process.hProcess, nTimeoutMs) == WAIT_OBJECT_0)
            GetExitCodeProcess(m_Process.hProcess, &nCode);
        return nCode;
    }

private:
    std::string m_strLog;
    PROCESS_INFORMATION m_Process = {};
};

// While the object lives, this Wine shows the runtime program Windows 10, as
// the other runs stand it in: the composited desktop's search for its window,
// not Windows 7's, which hides the worker it finds, and a hidden worker this
// Wine may raise in front of the icons' worker, where the next search fails.
class CProgramSeesWindows10
{
public:
    CProgramSeesWindows10()
    {
        HKEY hKey = nullptr;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &hKey, nullptr) !=
            ERROR_SUCCESS)
            return;
        RegSetValueExA(hKey, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>("win10"), sizeof("win10"));
        RegCloseKey(hKey);
    }
    ~CProgramSeesWindows10() { RegDeleteKeyA(HKEY_CURRENT_USER, kKey); }

private:
    static constexpr const char* kKey = "Software\\Wine\\AppDefaults\\Velunars 3D Screensaver.exe";
};

// "LogsRootDir" as it was before the test, back when the object goes.
class CKeptLogsRootDir
{
public:
    CKeptLogsRootDir()
    {
        m_bHad = SUCCEEDED(ReadRegistryString(HKEY_LOCAL_MACHINE, kMakerKey, "LogsRootDir", m_strValue, true));
    }
    ~CKeptLogsRootDir()
    {
        if (m_bHad)
            WriteRegistryString(HKEY_LOCAL_MACHINE, kMakerKey, "LogsRootDir", m_strValue, true);
        else
            DeleteRegistryValue(HKEY_LOCAL_MACHINE, kMakerKey, "LogsRootDir", true);
    }

private:
    bool m_bHad = false;
    std::string m_strValue;
};

// The body on a desktop of its own under the stand-in shell, where the
// runtime program sees Windows 10, with a folder for the programs' logs
// ("LogsRootDir" back as it was afterwards).
void RunProgramsBesideTheShell(const std::function<void(CDesktopShell&, CTempFolder&)>& body)
{
    ASSERT_TRUE(RunOnOwnDesktop([&] {
        CDesktopShell shell;
        ASSERT_TRUE(shell);
        CKeptLogsRootDir keptLogsRootDir;
        CProgramSeesWindows10 windows10;
        CTempFolder logs;
        body(shell, logs);
    }));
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
            // The search went on every pass: back within a second of its
            // start, not a step a second.
            EXPECT_EQ(app.m_nSearchPassesWithoutStep, 0u) << layout.name;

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
        ExpectEndedThroughItsCleanUp(g_MainLog.GetContents(), nLogStart, layout.name);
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
            {"stopped from the tray menu", [](HWND hTray) { PostMessageA(hTray, WM_COMMAND, kTrayStop, 0); },
             [](HWND hTray) { PostMessageA(hTray, WM_COMMAND, kTrayStart, 0); }},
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
            HWND hTray = app.m_hTray;
            for (const Pause& pause : pauses)
            {
                pause.begin(hTray);
                EXPECT_TRUE(WaitFor(
                    app, [&] { return !app.m_bSoundOpen; }, kStepTimeoutMs))
                    << pause.name;
                Sleep(kSettleMs);
                EXPECT_EQ(FramesDrawnOver(app, 3000), 0u) << pause.name;
                EXPECT_FALSE(app.m_bSoundOpen) << pause.name;

                pause.end(hTray);
                EXPECT_TRUE(WaitForFrames(app, 10)) << pause.name;
                EXPECT_TRUE(app.m_bSoundOpen) << pause.name;
                EXPECT_TRUE(IsWindowVisible(hWnd)) << pause.name;
            }
            EXPECT_TRUE(shell.IsHanging());
            nLogStart = g_MainLog.GetContents().size();
            PostMessageA(hTray, WM_COMMAND, kTrayExit, 0);
            EXPECT_TRUE(WaitForEnd(app, kHungShellMs)) << "Exit";
            EXPECT_TRUE(shell.IsHanging());
        });
        ExpectEndedThroughItsCleanUp(g_MainLog.GetContents(), nLogStart, "under a hung shell");
    }));
}

// A shell that restarts (a crash, an update) and whose new desktop then hangs
// before it answers: the wallpaper's window went with the old desktop, so
// meanwhile it draws nothing and holds its sound, and the tray's Stop and
// Start each come back while it searches for the new desktop; once the shell
// answers, the wallpaper is back behind its icons. Exit at such a time is
// taken as soon and ends the run through its clean-up.
TEST(WallpaperRun, ARestartedShellThatHangsHoldsNeitherTheTrayNorTheSound)
{
    ForEachDesktopLayout([](const TDesktopLayout& layout, CDesktopShell& shell, CWallpaperApp& app) {
        size_t nLogStart = 0;
        RunWallpaper(app, [&] {
            ASSERT_TRUE(WaitForFrames(app, 30, kStartTimeoutMs)) << layout.name;
            const HWND hTray = app.m_hTray;
            // The window goes with the old desktop; the new one hangs.
            auto restartHung = [&] {
                if (!shell.Restart(kNewShellHangMs))
                    return false;
                return WaitFor(
                    app, [&] { return app.m_hWindow.load() == nullptr; }, kStepTimeoutMs);
            };
            const HWND hOld = app.m_hWindow;
            ASSERT_TRUE(restartHung()) << layout.name;
            // Stop and Start in turn for as long as the new desktop hangs,
            // landing at every step of the wallpaper's search for it.
            bool bRunning = true;
            while (shell.IsHanging() || !bRunning)
            {
                bRunning = !bRunning;
                PostMessageA(hTray, WM_COMMAND, bRunning ? kTrayStart : kTrayStop, 0);
                const DWORD nStart = GetTickCount();
                ASSERT_TRUE(WaitFor(
                    app, [&] { return app.m_bRunning == bRunning; }, kStepTimeoutMs))
                    << layout.name;
                EXPECT_LE(GetTickCount() - nStart, kTrayCommandMs)
                    << layout.name << (bRunning ? ", Start" : ", Stop") << " while the shell hangs";
                Sleep(500);
            }

            ASSERT_TRUE(WaitFor(
                app,
                [&] {
                    HWND hWnd = app.m_hWindow;
                    return hWnd && hWnd != hOld;
                },
                kNewShellHangMs + kStepTimeoutMs))
                << layout.name << ", the shell answers";
            ASSERT_TRUE(WaitForFrames(app, 10)) << layout.name << ", the shell answers";
            ExpectBehindTheIcons(shell, app.m_hWindow, layout);
            ExpectTheWorld(app, layout.name);
            EXPECT_TRUE(app.m_bSoundOpen) << layout.name;
            EXPECT_EQ(app.m_nFramesWithoutWindow, 0u) << layout.name;
            EXPECT_FALSE(app.m_bSoundWithoutWindow) << layout.name;

            ASSERT_TRUE(restartHung()) << layout.name << ", again";
            // In the midst of the search for the new desktop, which begins
            // within a second of the window's loss.
            Sleep(1500);
            nLogStart = g_MainLog.GetContents().size();
            PostMessageA(hTray, WM_COMMAND, kTrayExit, 0);
            EXPECT_TRUE(WaitFor(
                app, [&] { return app.m_bClosing.load(); }, kTrayCommandMs))
                << layout.name << ", Exit";
            EXPECT_TRUE(WaitForEnd(app, kStepTimeoutMs)) << layout.name << ", Exit";
            EXPECT_TRUE(shell.IsHanging()) << layout.name;
        });
        ExpectEndedThroughItsCleanUp(g_MainLog.GetContents(), nLogStart, layout.name);
    });
}

// A second wallpaper, started as the program is (/w), asks the running one to
// quit and waits for it: the running one ends through its own clean-up and is
// never ended by force, also when the shell has just hung and each of its
// last messages to the shell waits out its time-out.
TEST(WallpaperRun, ASecondInstanceEndsTheRunningOneThroughItsCleanUp)
{
    RunProgramsBesideTheShell([](CDesktopShell& shell, CTempFolder& logs) {
        auto running = std::make_unique<CWallpaperProcess>(logs.PathOf("first"));
        ASSERT_TRUE(running->WaitForLog(kFirstFrameLine, kStartTimeoutMs)) << "its log:\n" << running->Log();
        ExpectSetUpStepsLogged(running->Log());
        const struct
        {
            const char* name;
            bool bHung;
        } cases[] = {{"the shell answers", false}, {"the shell has just hung", true}};
        for (const auto& c : cases)
        {
            if (c.bHung)
                shell.Hang();
            auto next = std::make_unique<CWallpaperProcess>(logs.PathOf(c.name));
            const DWORD nCode = running->WaitForExit(kStepTimeoutMs);
            EXPECT_NE(nCode, kEndedByForce) << c.name << ": ended by force";
            EXPECT_EQ(nCode, 0u) << c.name;
            ExpectEndedThroughItsCleanUp(running->Log(), 0, c.name);
            EXPECT_TRUE(next->WaitForLog("Installation directory", kStepTimeoutMs)) << c.name << ": no start";
            if (!c.bHung)
                ASSERT_TRUE(next->WaitForLog(kFirstFrameLine, kStartTimeoutMs)) << c.name << ", its log:\n"
                                                                                << next->Log();
            else
                EXPECT_TRUE(shell.IsHanging());
            running = std::move(next);
        }

        // The last one ends from its tray menu, loading or not.
        shell.Wake();
        ASSERT_TRUE(WaitForCondition(
            [&] {
                DWORD nProcess = 0;
                GetWindowThreadProcessId(shell.TrayWindow(kTrayIconWindowProperty), &nProcess);
                return nProcess == running->Id();
            },
            kStartTimeoutMs));
        PostMessageA(shell.TrayWindow(kTrayIconWindowProperty), WM_COMMAND, kTrayExit, 0);
        EXPECT_NE(running->WaitForExit(kStepTimeoutMs), STILL_ACTIVE);
    });
}

// A second wallpaper started while the running one still loads its world,
// which takes up to a minute on a busy machine, longer than the new one waits
// before it ends the running one by force: the loading one answers the quit
// at its next loading step and ends through its clean-up, its tray icon
// taken away, and the new one runs in its place.
TEST(WallpaperRun, ASecondInstanceEndsOneThatStillLoadsThroughItsCleanUp)
{
    RunProgramsBesideTheShell([](CDesktopShell& shell, CTempFolder& logs) {
        CWallpaperProcess loading(logs.PathOf("loading"));
        ASSERT_TRUE(loading.WaitForLog(kLoadingLine, kStartTimeoutMs)) << "its log:\n" << loading.Log();
        CWallpaperProcess next(logs.PathOf("next"));
        const DWORD nCode = loading.WaitForExit(kStepTimeoutMs);
        EXPECT_NE(nCode, kEndedByForce) << "ended by force";
        EXPECT_NE(nCode, STILL_ACTIVE);
        const std::string log = loading.Log();
        EXPECT_EQ(log.find(kFirstFrameLine), std::string::npos) << "it had loaded";
        const size_t nQuit = log.find("Quit signal while loading");
        ASSERT_NE(nQuit, std::string::npos) << "its log:\n" << log;
        EXPECT_NE(log.find("Release m_pd3dDevice", nQuit), std::string::npos);

        ASSERT_TRUE(next.WaitForLog(kFirstFrameLine, kStartTimeoutMs)) << "its log:\n" << next.Log();
        EXPECT_EQ(shell.TrayCount(kTrayIconsProperty), 1);
        PostMessageA(shell.TrayWindow(kTrayIconWindowProperty), WM_COMMAND, kTrayExit, 0);
        EXPECT_EQ(next.WaitForExit(kStepTimeoutMs), 0u);
    });
}
