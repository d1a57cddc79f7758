// What a run costs while nobody can see it: the runtime program's
// application object runs its own loop in a child process, once per case,
// while a watcher thread counts the frames it draws and the process's CPU
// time over 10 s of normal running and of the paused states: the monitors
// switched off through the screensaver manager's event, and the wallpaper
// paused under a starting screensaver or stopped from its tray menu. The
// wallpaper runs under the stand-in desktop shell (tests/StandInDesktop),
// with the stand-in composition library beside this program.
//
//   PausedRunBench.exe          every case, one child process each
//   PausedRunBench.exe CASE     one case (0 .. kCases - 1), in this process

#include "Product/VelunarsApp.h"
#include "TestSupport/DesktopShell.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace
{
const DWORD kMeasureMs = 10000;
// The fade-in is over and the loop runs at its pace.
const DWORD kSettleMs = 4000;
const DWORD kStartTimeoutMs = 120000;
// The monitor time-out that the manager's event stands for; Wine reports none.
const int32_t kMonitorTimeoutSeconds = 600;

enum ECase
{
    kScreensaverRunning,
    kScreensaverMonitorOff,
    kScreensaverMonitorOffSilent,
    kWallpaperRunning,
    kWallpaperUnderScreensaver,
    kWallpaperStopped,
    kCases
};

const char* const kCaseNames[kCases] = {
    "screensaver, running", "screensaver, monitors off (manager's event)", "the same without sound and music",
    "wallpaper, running",   "wallpaper, paused under a screensaver",       "wallpaper, stopped from its tray menu",
};

bool IsWallpaperCase(int nCase)
{
    return nCase >= kWallpaperRunning;
}

double ProcessCpuSeconds()
{
    FILETIME created, ended, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user);
    const auto seconds = [](const FILETIME& t) {
        return (static_cast<double>(t.dwHighDateTime) * 4294967296.0 + t.dwLowDateTime) * 1e-7;
    };
    return seconds(kernel) + seconds(user);
}

struct TWatch
{
    CVelunarsApp* pApp = nullptr;
    ECase nCase = kScreensaverRunning;
    HANDLE hMonitorOffEvent = nullptr;
};

void Report(const char* pszState, uint32_t nFrames, double fCpu)
{
    printf("  %-46s %5u frames in %.0f s, CPU %6.2f %% of a core\n", pszState, nFrames, kMeasureMs / 1000.0,
           fCpu / (kMeasureMs / 1000.0) * 100.0);
    fflush(stdout);
}

// Waits for the world, measures the case, then ends the run.
DWORD WINAPI Watch(void* pParam)
{
    TWatch& watch = *static_cast<TWatch*>(pParam);
    CVelunarsApp& app = *watch.pApp;
    const DWORD start = GetTickCount();
    while (app.m_nRenderedFrames < 30 && GetTickCount() - start < kStartTimeoutMs)
        Sleep(50);
    if (app.m_nRenderedFrames < 30)
    {
        printf("  %-46s the world did not start\n", kCaseNames[watch.nCase]);
        PostMessageA(app.m_hWnd, WM_CLOSE, 0, 0);
        return 0;
    }
    Sleep(kSettleMs);

    // A starting screensaver: its mutex, then the wallpaper's pause event.
    HANDLE hScreensaverMutex = nullptr;
    switch (watch.nCase)
    {
    case kScreensaverMonitorOff:
    case kScreensaverMonitorOffSilent:
        SetEvent(watch.hMonitorOffEvent);
        break;
    case kWallpaperUnderScreensaver:
        hScreensaverMutex = CreateMutexA(nullptr, FALSE, CInstanceSignals::MutexName(false));
        if (HANDLE hPause = OpenEventA(EVENT_MODIFY_STATE, FALSE, CInstanceSignals::kPauseEventName))
        {
            SetEvent(hPause);
            CloseHandle(hPause);
        }
        break;
    case kWallpaperStopped:
        PostMessageA(app.m_hWnd, WM_COMMAND, kTrayStop, 0);
        break;
    default:
        break;
    }
    // The monitors go off in the next pass of the loop; the wallpaper looks
    // at its pause event once a second.
    Sleep(2500);

    const uint32_t nFrames = app.m_nRenderedFrames;
    const double fCpu = ProcessCpuSeconds();
    Sleep(kMeasureMs);
    Report(kCaseNames[watch.nCase], app.m_nRenderedFrames - nFrames, ProcessCpuSeconds() - fCpu);

    if (hScreensaverMutex)
        CloseHandle(hScreensaverMutex);
    PostMessageA(app.m_hWnd, WM_CLOSE, 0, 0);
    return 0;
}

int RunCase(ECase nCase)
{
    TWatch watch;
    watch.nCase = nCase;
    // The outside screensaver manager's event exists before the program
    // starts, as with a running manager.
    if (nCase == kScreensaverMonitorOff || nCase == kScreensaverMonitorOffSilent)
        watch.hMonitorOffEvent =
            CreateEventA(nullptr, TRUE, FALSE, "Morquenta screensaver manager event monitor power off");
    auto pApp = std::make_unique<CVelunarsApp>(IsWallpaperCase(nCase) ? "/w" : "");
    // The composited desktop of Windows 10: on the Windows 7 this Wine
    // reports, the first case would hide the worker that the next one looks
    // for behind the icons.
    if (IsWallpaperCase(nCase))
        pApp->m_Desktop.m_QueryVersion = StandInWindowsVersion(10, 0, 19045);
    if (FAILED(pApp->Create(GetModuleHandleA(nullptr))))
    {
        printf("  %-46s the program did not start\n", kCaseNames[nCase]);
        return 1;
    }
    if (watch.hMonitorOffEvent)
        pApp->SetPowerTimeouts(kMonitorTimeoutSeconds, 0, 0.0f);
    watch.pApp = pApp.get();
    HANDLE hWatch = CreateThread(nullptr, 0, Watch, &watch, 0, nullptr);
    pApp->Run();
    WaitForSingleObject(hWatch, INFINITE);
    CloseHandle(hWatch);
    pApp->ReleaseAtExit();
    pApp.reset();
    if (watch.hMonitorOffEvent)
        CloseHandle(watch.hMonitorOffEvent);
    return 0;
}
// A stored setting, which the program reads at its start; gives the previous
// text (empty when there was none).
std::string StoreSetting(const char* pszName, const std::string& text)
{
    const char* const pszKey = "Software\\Morquenta\\Velunars 3D Screensaver";
    std::string previous;
    HKEY hKey = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, pszKey, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_WOW64_64KEY,
                        nullptr, &hKey, nullptr) != ERROR_SUCCESS)
        return previous;
    char value[64] = {};
    DWORD size = sizeof(value) - 1;
    if (RegQueryValueExA(hKey, pszName, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS)
        previous.assign(value, size);
    if (text.empty())
        RegDeleteValueA(hKey, pszName);
    else
        RegSetValueExA(hKey, pszName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                       static_cast<DWORD>(text.size()));
    RegCloseKey(hKey);
    return previous;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc > 1)
        return RunCase(static_cast<ECase>(atoi(argv[1]) % kCases));

    printf("\nFrames drawn and CPU time over %.0f s of each state at quality 4 (the program's own process)\n",
           kMeasureMs / 1000.0);
    fflush(stdout);
    const std::string previousQuality = StoreSetting("GraphicsQuality", "2: 4");
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::unique_ptr<CDesktopShell> pShell;
    for (int i = 0; i < kCases; ++i)
    {
        if (IsWallpaperCase(i) && !pShell)
            pShell = std::make_unique<CDesktopShell>(false, "..\\tests\\StandInDesktop\\");
        const bool bSilent = i == kScreensaverMonitorOffSilent;
        const std::string previousSound = bSilent ? StoreSetting("DisableSound", "2: 1") : std::string();
        const std::string previousMusic = bSilent ? StoreSetting("DisableMusic", "2: 1") : std::string();
        std::string command = "\"" + std::string(path) + "\" " + std::to_string(i);
        STARTUPINFOA startup = {};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process = {};
        if (CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
        {
            WaitForSingleObject(process.hProcess, INFINITE);
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        }
        else
        {
            printf("  cannot start case %d (%lu)\n", i, GetLastError());
        }
        if (bSilent)
        {
            StoreSetting("DisableSound", previousSound);
            StoreSetting("DisableMusic", previousMusic);
        }
    }
    StoreSetting("GraphicsQuality", previousQuality);
    return 0;
}
