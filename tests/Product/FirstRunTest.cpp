// The runtime program's first run, with no settings stored: the mode comes
// from the hardware and the screensaver covers the whole screen.

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

namespace
{
const char* const kSettingsKey = "Software\\Morquenta\\Velunars 3D Screensaver";
const char* const kWindowTitle = "Velunars 3D Screensaver (c) ";

std::string ProgramPath()
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder = path;
    folder.erase(folder.find_last_of('\\') + 1);
    return folder + "..\\..\\bin\\Velunars 3D Screensaver.exe";
}

struct TWindowSearch
{
    DWORD nProcess;
    HWND hWnd;
};

BOOL CALLBACK FindProgramWindow(HWND hWnd, LPARAM lParam)
{
    TWindowSearch* pSearch = reinterpret_cast<TWindowSearch*>(lParam);
    DWORD nProcess = 0;
    GetWindowThreadProcessId(hWnd, &nProcess);
    char title[256] = {};
    GetWindowTextA(hWnd, title, sizeof(title));
    if (nProcess == pSearch->nProcess && IsWindowVisible(hWnd) &&
        strncmp(title, kWindowTitle, strlen(kWindowTitle)) == 0)
    {
        pSearch->hWnd = hWnd;
        return FALSE;
    }
    return TRUE;
}

// The started program, ended on every way out of the test: a failed
// assertion must not leave a full-screen screensaver running for ever, which
// holds the test run until its time-out.
class CChildProcess
{
public:
    ~CChildProcess()
    {
        if (m_Info.hProcess)
        {
            if (WaitForSingleObject(m_Info.hProcess, 0) != WAIT_OBJECT_0)
                TerminateProcess(m_Info.hProcess, 1);
            CloseHandle(m_Info.hThread);
            CloseHandle(m_Info.hProcess);
        }
    }

    PROCESS_INFORMATION m_Info = {};
};

void ForgetSettings()
{
    HKEY hKey = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &hKey) == ERROR_SUCCESS)
    {
        RegDeleteTreeA(hKey, nullptr);
        RegCloseKey(hKey);
        RegDeleteKeyExA(HKEY_LOCAL_MACHINE, kSettingsKey, KEY_WOW64_64KEY, 0);
    }
}
} // namespace

TEST(FirstRun, TheScreensaverCoversTheWholeScreen)
{
    ForgetSettings();
    const std::string program = ProgramPath();
    std::string command = "\"" + program + "\" /s";
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    CChildProcess child;
    PROCESS_INFORMATION& process = child.m_Info;
    ASSERT_TRUE(
        CreateProcessA(program.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        << program;

    // The window shows once the device exists; the scene then loads behind it.
    TWindowSearch search = {process.dwProcessId, nullptr};
    for (int i = 0; i < 600 && !search.hWnd; ++i)
    {
        if (WaitForSingleObject(process.hProcess, 100) == WAIT_OBJECT_0)
            break;
        EnumWindows(FindProgramWindow, reinterpret_cast<LPARAM>(&search));
    }
    ASSERT_NE(search.hWnd, nullptr) << "no window of the screensaver";
    RECT window = {};
    GetWindowRect(search.hWnd, &window);
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoA(MonitorFromWindow(search.hWnd, MONITOR_DEFAULTTOPRIMARY), &monitor);
    EXPECT_EQ(window.left, monitor.rcMonitor.left);
    EXPECT_EQ(window.top, monitor.rcMonitor.top);
    EXPECT_EQ(window.right, monitor.rcMonitor.right);
    EXPECT_EQ(window.bottom, monitor.rcMonitor.bottom);

    PostMessageA(search.hWnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0) << "the screensaver did not close";
}
