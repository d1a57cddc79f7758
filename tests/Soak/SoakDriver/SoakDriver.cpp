// The desktop around the soak run (scripts/soak): a second program that makes
// the events of a real desktop happen to the running screensaver or wallpaper
// through the messages and calls a desktop uses. It reads one command a line
// from its input and answers each with one line. From its start to "quit" it
// also plays the outside screensaver manager, whose monitor-off event the
// screensaver opens when it starts.
//
//   find SECONDS        waits for a screensaver window of another process than
//                       the one followed so far and follows it: "ok PID", "none"
//   find-wallpaper SECONDS  the same for a wallpaper (its tray window)
//   desktop SECONDS     waits for the desktop shell's program manager: "ok",
//                       "none"
//   focus SECONDS       a window of ours takes the focus, is closed again after
//                       the followed program ended or SECONDS passed: "ended
//                       CODE", "running"
//   suspend, resume     sleep and wake: the power broadcasts, and the followed
//                       process held still in between: "ok"
//   freeze, thaw        the followed program's main thread (the one of its
//                       windows) held still and let go, its other threads (the
//                       sound's) running on: "ok"
//   monitors-off        the manager's monitor-off event is set: "ok"
//   monitors-on         the event is cleared and the mouse moves: "ok"
//   display             a display change: "changed to WxHxBITS and back" when
//                       the display offers and takes another mode, else only
//                       the message: "message WxHxBITS", with the mode the
//                       display refused
//   dialog SECONDS      waits for the settings dialog: "ok", "none"
//   reload QUALITY VOLUME  the open settings dialog stores the graphics
//                       quality and both volumes and is closed with OK: "ok",
//                       "no dialog", "dialog not answering", "dialog still open"
//   key SECONDS         a key press, then as wait-end
//   wait-end SECONDS    waits for the followed program to end: "ended CODE",
//                       "running"
//   cover SECONDS       waits for a screensaver window over the followed
//                       wallpaper: "ok PID", "none"
//   uncover SECONDS     a key press, then waits for that screensaver to end:
//                       "ended CODE", "running"
//   exit SECONDS        the wallpaper's tray menu "Exit", then as wait-end
//   count               "processes N windows M": screensaver processes and
//                       visible screensaver windows
//   memory              the followed program's own memory: its committed
//                       private bytes on the Windows side, "MB" (under Wine the
//                       working set is the whole resident set, Mesa's included)
//   clock               seconds on the clock of Wine's debug timestamps
//   quit                "ok", and the program ends

#include "Platform/ProcessMemory.h"
#include "Settings/SettingsResources.h"

#include <windows.h>

#include <commctrl.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

namespace
{
const char* const kRuntimeClass = "Direct3D Window";
const char* const kRuntimeTitle = "Velunars 3D Screensaver";
const char* const kRuntimeFile = "Velunars 3D Screensaver.exe";
// The wallpaper's hidden window that holds its tray icon; its menu's "Exit"
// is this command.
const char* const kWallpaperTrayClass = "Wallpaper Tray Window";
const UINT kTrayExitCommand = 1001;
const char* const kDesktopClass = "Progman";
const char* const kMonitorOffEvent = "Morquenta screensaver manager event monitor power off";
const char* const kDialogClass = "#32770";
const char* const kSettingsTitle = "Velunars 3D Screensaver";
const DWORD kBroadcastTimeoutMs = 10000;
const DWORD kDialogTimeoutMs = 10000;

typedef LONG(NTAPI* ProcessCall)(HANDLE);

struct TRuntime
{
    DWORD nProcess = 0;
    HANDLE hProcess = nullptr;
    // The thread of the window it was found by: the one that draws.
    DWORD nMainThread = 0;
};

struct TWindowSearch
{
    const char* pszClass;
    const char* pszTitle;
    bool bVisibleOnly;
    DWORD nSkippedProcess;
    HWND hFound;
    DWORD nProcess;
    int nCount;
};

bool StartsWith(const char* psz, const char* pszPrefix)
{
    return strncmp(psz, pszPrefix, strlen(pszPrefix)) == 0;
}

BOOL CALLBACK VisitWindow(HWND hWnd, LPARAM lParam)
{
    TWindowSearch& search = *reinterpret_cast<TWindowSearch*>(lParam);
    char name[256] = {};
    char title[256] = {};
    GetClassNameA(hWnd, name, sizeof(name));
    GetWindowTextA(hWnd, title, sizeof(title));
    if ((search.bVisibleOnly && !IsWindowVisible(hWnd)) || strcmp(name, search.pszClass) != 0 ||
        !StartsWith(title, search.pszTitle))
        return TRUE;
    DWORD nProcess = 0;
    GetWindowThreadProcessId(hWnd, &nProcess);
    if (nProcess == search.nSkippedProcess)
        return TRUE;
    ++search.nCount;
    if (!search.hFound)
    {
        search.hFound = hWnd;
        search.nProcess = nProcess;
    }
    return TRUE;
}

TWindowSearch FindWindows(const char* pszClass, const char* pszTitle, DWORD nSkippedProcess = 0,
                          bool bVisibleOnly = true)
{
    TWindowSearch search = {pszClass, pszTitle, bVisibleOnly, nSkippedProcess, nullptr, 0, 0};
    EnumWindows(VisitWindow, reinterpret_cast<LPARAM>(&search));
    return search;
}

// Keeps this thread's windows answering while it waits for a process.
bool WaitForProcess(HANDLE hProcess, DWORD dwMilliseconds)
{
    const DWORD start = GetTickCount();
    for (;;)
    {
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= dwMilliseconds)
            return WaitForSingleObject(hProcess, 0) == WAIT_OBJECT_0;
        const DWORD result = MsgWaitForMultipleObjects(1, &hProcess, FALSE, dwMilliseconds - elapsed, QS_ALLINPUT);
        if (result == WAIT_OBJECT_0)
            return true;
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
}

std::string WaitForEnd(const TRuntime& runtime, int nSeconds)
{
    if (!runtime.hProcess)
        return "none";
    if (!WaitForProcess(runtime.hProcess, static_cast<DWORD>(nSeconds) * 1000))
        return "running";
    DWORD code = 0;
    GetExitCodeProcess(runtime.hProcess, &code);
    return "ended " + std::to_string(code);
}

// Asks until the answer is yes or the seconds have passed.
template <typename Ask>
bool PollFor(int nSeconds, Ask ask)
{
    const DWORD start = GetTickCount();
    for (;;)
    {
        if (ask())
            return true;
        if (GetTickCount() - start >= static_cast<DWORD>(nSeconds) * 1000)
            return false;
        Sleep(250);
    }
}

// Follows the process of the first window of the class and title that does
// not belong to the process skipped; the screensaver's window is visible,
// the wallpaper's tray window hidden.
std::string Find(TRuntime& runtime, const char* pszClass, const char* pszTitle, DWORD nSkippedProcess,
                 bool bVisibleOnly, int nSeconds)
{
    const bool bFound = PollFor(nSeconds, [&]() {
        TWindowSearch search = FindWindows(pszClass, pszTitle, nSkippedProcess, bVisibleOnly);
        HANDLE hProcess =
            search.hFound
                ? OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | PROCESS_SUSPEND_RESUME, FALSE,
                              search.nProcess)
                : nullptr;
        if (!hProcess)
            return false;
        if (runtime.hProcess)
            CloseHandle(runtime.hProcess);
        runtime.hProcess = hProcess;
        runtime.nProcess = search.nProcess;
        runtime.nMainThread = GetWindowThreadProcessId(search.hFound, nullptr);
        return true;
    });
    return bFound ? "ok " + std::to_string(runtime.nProcess) : "none";
}

// A frozen main thread over sound that plays on: what the soak's checks after
// each event must tell from a running program.
std::string HoldMainThread(const TRuntime& runtime, bool bHold)
{
    HANDLE hThread = runtime.nMainThread ? OpenThread(THREAD_SUSPEND_RESUME, FALSE, runtime.nMainThread) : nullptr;
    if (!hThread)
        return "failed";
    const DWORD nCount = bHold ? SuspendThread(hThread) : ResumeThread(hThread);
    CloseHandle(hThread);
    return nCount == static_cast<DWORD>(-1) ? "failed" : "ok";
}

// The tray menu's "Exit", as the menu posts it to the wallpaper's tray window.
std::string ExitWallpaper(const TRuntime& runtime, int nSeconds)
{
    TWindowSearch search = FindWindows(kWallpaperTrayClass, "", 0, false);
    if (!search.hFound || search.nProcess != runtime.nProcess)
        return "no tray window";
    PostMessageA(search.hFound, WM_COMMAND, kTrayExitCommand, 0);
    return WaitForEnd(runtime, nSeconds);
}

LRESULT CALLBACK OtherWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

// Another program's window comes to the front, as a message box or a
// program started by the task scheduler would.
std::string TakeFocus(const TRuntime& runtime, int nSeconds)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = OtherWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = "SoakOtherWindow";
    RegisterClassA(&wc);
    HWND hWnd = CreateWindowA(wc.lpszClassName, "Another program", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 320, 200,
                              nullptr, nullptr, wc.hInstance, nullptr);
    SetForegroundWindow(hWnd);
    std::string answer = WaitForEnd(runtime, nSeconds);
    DestroyWindow(hWnd);
    return answer;
}

void BroadcastPower(WPARAM event)
{
    DWORD_PTR result = 0;
    SendMessageTimeoutA(HWND_BROADCAST, WM_POWERBROADCAST, event, 0, SMTO_ABORTIFHUNG, kBroadcastTimeoutMs, &result);
}

// The machine's sleep: every program hears of it first, then stands still
// until the wake-up, which it hears of after.
std::string Suspend(const TRuntime& runtime)
{
    BroadcastPower(PBT_APMSUSPEND);
    auto suspend = reinterpret_cast<ProcessCall>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtSuspendProcess")));
    return suspend && runtime.hProcess && suspend(runtime.hProcess) == 0 ? "ok" : "failed";
}

std::string Resume(const TRuntime& runtime)
{
    auto resume = reinterpret_cast<ProcessCall>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtResumeProcess")));
    const bool bResumed = resume && runtime.hProcess && resume(runtime.hProcess) == 0;
    BroadcastPower(PBT_APMRESUMEAUTOMATIC);
    BroadcastPower(PBT_APMRESUMESUSPEND);
    return bResumed ? "ok" : "failed";
}

// The user's hand on the mouse: a few pixels, back and forth.
void MoveMouse()
{
    static LONG s_nStep = 5;
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dx = s_nStep;
    input.mi.dy = s_nStep;
    input.mi.dwFlags = MOUSEEVENTF_MOVE;
    SendInput(1, &input, sizeof(input));
    s_nStep = -s_nStep;
}

std::string PressKey(const TRuntime& runtime, int nSeconds)
{
    INPUT input[2] = {};
    input[0].type = INPUT_KEYBOARD;
    input[0].ki.wVk = VK_SPACE;
    input[1] = input[0];
    input[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, input, sizeof(INPUT));
    return WaitForEnd(runtime, nSeconds);
}

std::string ModeText(const DEVMODEA& mode)
{
    std::ostringstream text;
    text << mode.dmPelsWidth << "x" << mode.dmPelsHeight << "x" << mode.dmBitsPerPel;
    return text.str();
}

// Another mode of the display when it offers one, set and set back as a
// game or a projector would: the largest smaller size at the same depth, else
// another depth. Otherwise, or when the display refuses it, the message that
// follows a change, to every window.
std::string ChangeDisplay()
{
    DEVMODEA current = {};
    current.dmSize = sizeof(current);
    EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &current);
    const auto area = [](const DEVMODEA& m) { return m.dmPelsWidth * m.dmPelsHeight; };
    DEVMODEA other = {};
    bool bFound = false;
    DEVMODEA mode = {};
    mode.dmSize = sizeof(mode);
    for (DWORD i = 0; EnumDisplaySettingsA(nullptr, i, &mode); ++i)
    {
        const bool bSmaller = mode.dmBitsPerPel == current.dmBitsPerPel && area(mode) < area(current);
        const bool bOtherDepth = mode.dmBitsPerPel != current.dmBitsPerPel && area(mode) == area(current);
        const bool bOtherIsSmaller = bFound && other.dmBitsPerPel == current.dmBitsPerPel;
        if ((bSmaller && (!bOtherIsSmaller || area(mode) > area(other))) || (bOtherDepth && !bFound))
        {
            other = mode;
            bFound = true;
        }
    }
    std::string refused;
    if (bFound)
    {
        const LONG result = ChangeDisplaySettingsExA(nullptr, &other, nullptr, CDS_FULLSCREEN, nullptr);
        if (result == DISP_CHANGE_SUCCESSFUL)
        {
            Sleep(2000);
            ChangeDisplaySettingsExA(nullptr, nullptr, nullptr, 0, nullptr);
            return "changed to " + ModeText(other) + " and back";
        }
        refused = " (" + ModeText(other) + " refused: " + std::to_string(result) + ")";
    }
    DWORD_PTR result = 0;
    SendMessageTimeoutA(HWND_BROADCAST, WM_DISPLAYCHANGE, current.dmBitsPerPel,
                        MAKELPARAM(current.dmPelsWidth, current.dmPelsHeight), SMTO_ABORTIFHUNG, kBroadcastTimeoutMs,
                        &result);
    return "message " + ModeText(current) + refused;
}

std::string WaitForWindow(const char* pszClass, const char* pszTitle, int nSeconds)
{
    return PollFor(nSeconds, [=]() { return FindWindows(pszClass, pszTitle).hFound != nullptr; }) ? "ok" : "none";
}

// Moves a slider of the dialog as a drag of the user's would end; false when
// the dialog does not answer.
bool SetSlider(HWND hDialog, int nId, int nValue)
{
    HWND hSlider = GetDlgItem(hDialog, nId);
    DWORD_PTR result = 0;
    return SendMessageTimeoutA(hSlider, TBM_SETPOS, TRUE, nValue, SMTO_ABORTIFHUNG, kDialogTimeoutMs, &result) &&
           SendMessageTimeoutA(hDialog, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, nValue),
                               reinterpret_cast<LPARAM>(hSlider), SMTO_ABORTIFHUNG, kDialogTimeoutMs, &result);
}

// The settings dialog left open behind the screensaver: new values, then OK,
// which stores them and sends the reload notice.
std::string Reload(int nQuality, int nVolume)
{
    TWindowSearch search = FindWindows(kDialogClass, kSettingsTitle);
    if (!search.hFound)
        return "no dialog";
    HWND hDialog = search.hFound;
    if (!SetSlider(hDialog, IDC_QUALITY, nQuality) || !SetSlider(hDialog, IDC_SOUNDS_VOLUME, nVolume) ||
        !SetSlider(hDialog, IDC_MUSIC_VOLUME, nVolume))
        return "dialog not answering";
    HANDLE hProcess = OpenProcess(SYNCHRONIZE, FALSE, search.nProcess);
    PostMessageA(hDialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(hDialog, IDOK)));
    const bool bClosed = hProcess && WaitForProcess(hProcess, 30000);
    if (hProcess)
        CloseHandle(hProcess);
    return bClosed ? "ok" : "dialog still open";
}

std::string Count()
{
    int nProcesses = 0;
    HANDLE hSnapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL bMore = Process32First(hSnapshot, &entry); bMore; bMore = Process32Next(hSnapshot, &entry))
        nProcesses += _stricmp(entry.szExeFile, kRuntimeFile) == 0;
    CloseHandle(hSnapshot);
    const int nWindows = FindWindows(kRuntimeClass, kRuntimeTitle).nCount;
    return "processes " + std::to_string(nProcesses) + " windows " + std::to_string(nWindows);
}

std::string PrivateMemory(const TRuntime& runtime)
{
    TProcessMemory memory;
    if (!runtime.hProcess || !MeasureProcessMemory(runtime.hProcess, memory))
        return "unknown";
    char text[32];
    snprintf(text, sizeof(text), "%.1f", memory.nPrivate / (1024.0 * 1024.0));
    return text;
}

std::string Clock()
{
    char text[32];
    snprintf(text, sizeof(text), "%.3f", GetTickCount64() / 1000.0);
    return text;
}

// The followed program, and a screensaver started over the followed wallpaper.
struct TFollowed
{
    TRuntime runtime;
    TRuntime cover;
};

std::string Answer(const std::string& line, TFollowed& followed, HANDLE hMonitorOff)
{
    TRuntime& runtime = followed.runtime;
    std::istringstream words(line);
    std::string command;
    int nFirst = 0, nSecond = 0;
    words >> command >> nFirst >> nSecond;
    if (command == "find")
        return Find(runtime, kRuntimeClass, kRuntimeTitle, runtime.nProcess, true, nFirst);
    if (command == "find-wallpaper")
        return Find(runtime, kWallpaperTrayClass, "", runtime.nProcess, false, nFirst);
    if (command == "desktop")
        return WaitForWindow(kDesktopClass, "Program Manager", nFirst);
    if (command == "focus")
        return TakeFocus(runtime, nFirst);
    if (command == "suspend")
        return Suspend(runtime);
    if (command == "resume")
        return Resume(runtime);
    if (command == "freeze" || command == "thaw")
        return HoldMainThread(runtime, command == "freeze");
    if (command == "monitors-off")
        return SetEvent(hMonitorOff) ? "ok" : "failed";
    if (command == "monitors-on")
    {
        ResetEvent(hMonitorOff);
        MoveMouse();
        return "ok";
    }
    if (command == "display")
        return ChangeDisplay();
    if (command == "dialog")
        return WaitForWindow(kDialogClass, kSettingsTitle, nFirst);
    if (command == "reload")
        return Reload(nFirst, nSecond);
    if (command == "key")
        return PressKey(runtime, nFirst);
    if (command == "wait-end")
        return WaitForEnd(runtime, nFirst);
    if (command == "cover")
        return Find(followed.cover, kRuntimeClass, kRuntimeTitle, runtime.nProcess, true, nFirst);
    if (command == "uncover")
        return PressKey(followed.cover, nFirst);
    if (command == "exit")
        return ExitWallpaper(runtime, nFirst);
    if (command == "count")
        return Count();
    if (command == "memory")
        return PrivateMemory(runtime);
    if (command == "clock")
        return Clock();
    return "unknown command: " + line;
}
} // namespace

int main()
{
    // Manual reset: the monitors stay off until the manager says otherwise.
    HANDLE hMonitorOff = CreateEventA(nullptr, TRUE, FALSE, kMonitorOffEvent);
    TFollowed followed;
    char line[256];
    while (fgets(line, sizeof(line), stdin))
    {
        line[strcspn(line, "\r\n")] = '\0';
        const bool bQuit = strcmp(line, "quit") == 0;
        const std::string answer = bQuit ? "ok" : Answer(line, followed, hMonitorOff);
        printf("%s\n", answer.c_str());
        fflush(stdout);
        if (bQuit)
            break;
    }
    for (HANDLE hProcess : {followed.runtime.hProcess, followed.cover.hProcess})
    {
        if (hProcess)
            CloseHandle(hProcess);
    }
    CloseHandle(hMonitorOff);
    return 0;
}
