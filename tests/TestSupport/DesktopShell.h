#pragma once
// Runs the stand-in desktop shell (tests/StandInDesktop, StandInShell.exe) on
// the calling thread's desktop while the object lives: the program manager
// with its icon view, the worker windows once something sends 0x052C, and
// the notification area.
//
//   CDesktopShell shell;                 // or CDesktopShell shell(true): the newer layout
//   ASSERT_TRUE(shell);
//   ... FindWindowA("Progman", "Program Manager") == shell.ProgramManager() ...
//   shell.Hang(); ... shell.Wake();      // a desktop that does not answer
//   ASSERT_TRUE(shell.Restart());        // new windows, as after a crash
//   ASSERT_TRUE(shell.Restart(10000));   // and the new desktop hangs 10 s
//
// The program is looked for in pszFolder, relative to the running program's
// own folder: by default beside the test programs' folders (build/tests/*).

#include "StandInDesktop/StandInShell.h"
#include "TestSupport/ProgramBeside.h"

#include <windows.h>

#include <functional>
#include <string>

// A Windows version for the wallpaper's search for the desktop window to go
// by (CDesktopOutput::m_QueryVersion) in place of the one this Wine reports
// (Windows 7).
inline std::function<bool(OSVERSIONINFOEXA*)> StandInWindowsVersion(DWORD nMajor, DWORD nMinor, DWORD nBuild)
{
    return [=](OSVERSIONINFOEXA* pVersion) {
        pVersion->dwMajorVersion = nMajor;
        pVersion->dwMinorVersion = nMinor;
        pVersion->dwBuildNumber = nBuild;
        return true;
    };
}

class CDesktopShell
{
public:
    explicit CDesktopShell(bool bNewerLayout = false, const char* pszFolder = "..\\StandInDesktop\\")
    {
        // On the caller's desktop, where its searches look.
        if (!StartProgramOnThisDesktop(TestProgramFolder() + pszFolder + "StandInShell.exe",
                                       bNewerLayout ? kNewerLayoutSwitch : "", m_Process))
            return;
        for (int i = 0; i < 200 && !(m_hProgman && m_hTray); ++i)
        {
            if (WaitForSingleObject(m_Process.hProcess, 50) == WAIT_OBJECT_0)
                break;
            EnumWindows(FindOwnWindows, reinterpret_cast<LPARAM>(this));
        }
        if (!m_hTray)
            m_hProgman = nullptr;
    }

    ~CDesktopShell()
    {
        if (!m_Process.hProcess)
            return;
        if (IsHanging())
            Wake();
        if (m_hProgman)
            PostMessageA(m_hProgman, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(m_Process.hProcess, 10000) != WAIT_OBJECT_0)
            TerminateProcess(m_Process.hProcess, 1);
        CloseHandle(m_Process.hThread);
        CloseHandle(m_Process.hProcess);
    }

    CDesktopShell(const CDesktopShell&) = delete;
    CDesktopShell& operator=(const CDesktopShell&) = delete;

    explicit operator bool() const { return m_hProgman != nullptr; }
    HWND ProgramManager() const { return m_hProgman; }
    // One of the counts and windows of StandInShell.h: the program manager's,
    // and the notification area's.
    int Count(const char* pszProperty) const { return ReadShellCount(m_hProgman, pszProperty); }
    HWND Window(const char* pszProperty) const { return ReadShellWindow(m_hProgman, pszProperty); }
    int TrayCount(const char* pszProperty) const { return ReadShellCount(m_hTray, pszProperty); }
    HWND TrayWindow(const char* pszProperty) const { return ReadShellWindow(m_hTray, pszProperty); }

    // The desktop stops answering until Wake (at most a minute); back when it hangs.
    void Hang()
    {
        PostMessageA(m_hProgman, kStandInHangMessage, 60000, 0);
        WaitForProperty(kHangingProperty, 1);
    }
    void Wake()
    {
        PostMessageA(m_hTray, kStandInWakeMessage, 0, 0);
        WaitForProperty(kHangingProperty, 0);
    }
    bool IsHanging() const { return Count(kHangingProperty) != 0; }

    // The shell restarts; true once its new program manager is there, and
    // with nHangMs once the new desktop hangs for that long (Wake ends it).
    bool Restart(DWORD nHangMs = 0)
    {
        const HWND hOld = m_hProgman;
        PostMessageA(hOld, kStandInRestartMessage, nHangMs, 0);
        for (int i = 0; i < 600 && (!m_hProgman || m_hProgman == hOld || !IsWindow(m_hProgman)); ++i)
        {
            Sleep(50);
            m_hProgman = nullptr;
            EnumWindows(FindOwnWindows, reinterpret_cast<LPARAM>(this));
        }
        if (m_hProgman && nHangMs)
            WaitForProperty(kHangingProperty, 1);
        return m_hProgman && m_hProgman != hOld && (!nHangMs || IsHanging());
    }

private:
    static BOOL CALLBACK FindOwnWindows(HWND hWnd, LPARAM lParam)
    {
        auto* pShell = reinterpret_cast<CDesktopShell*>(lParam);
        DWORD nProcess = 0;
        GetWindowThreadProcessId(hWnd, &nProcess);
        char name[64] = {};
        GetClassNameA(hWnd, name, sizeof(name));
        if (nProcess != pShell->m_Process.dwProcessId)
            return TRUE;
        // The program manager takes its title once its desktop is whole.
        char title[64] = {};
        GetWindowTextA(hWnd, title, sizeof(title));
        if (std::string(name) == "Progman" && std::string(title) == "Program Manager")
            pShell->m_hProgman = hWnd;
        else if (std::string(name) == "Shell_TrayWnd")
            pShell->m_hTray = hWnd;
        return !pShell->m_hProgman || !pShell->m_hTray;
    }

    void WaitForProperty(const char* pszProperty, int nValue) const
    {
        for (int i = 0; i < 200 && Count(pszProperty) != nValue; ++i)
            Sleep(10);
    }

    PROCESS_INFORMATION m_Process = {};
    HWND m_hProgman = nullptr;
    HWND m_hTray = nullptr;
};
