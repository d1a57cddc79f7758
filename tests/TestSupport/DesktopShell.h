#pragma once
// Runs the stand-in desktop shell (tests/StandInDesktop, StandInShell.exe) on
// the calling thread's desktop while the object lives: the program manager
// with its icon view, and the worker windows once something sends 0x052C.
//
//   CDesktopShell shell;                 // or CDesktopShell shell(true): the newer layout
//   ASSERT_TRUE(shell);
//   ... FindWindowA("Progman", "Program Manager") == shell.ProgramManager() ...
//
// The program is looked for in pszFolder, relative to the running program's
// own folder: by default beside the test programs' folders (build/tests/*).

#include "StandInDesktop/StandInShell.h"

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
        char path[MAX_PATH] = {};
        GetModuleFileNameA(nullptr, path, MAX_PATH);
        std::string program = path;
        program.erase(program.find_last_of('\\') + 1);
        program += std::string(pszFolder) + "StandInShell.exe";
        std::string command = "\"" + program + "\"" + (bNewerLayout ? std::string(" ") + kNewerLayoutSwitch : "");

        // On the caller's desktop, where its searches look.
        char desktop[256] = {};
        DWORD nLength = 0;
        GetUserObjectInformationA(GetThreadDesktop(GetCurrentThreadId()), UOI_NAME, desktop, sizeof(desktop), &nLength);
        STARTUPINFOA startup = {};
        startup.cb = sizeof(startup);
        startup.lpDesktop = desktop;
        if (!CreateProcessA(program.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                            &m_Process))
            return;
        for (int i = 0; i < 200 && !m_hProgman; ++i)
        {
            if (WaitForSingleObject(m_Process.hProcess, 50) == WAIT_OBJECT_0)
                break;
            EnumWindows(FindOwnProgman, reinterpret_cast<LPARAM>(this));
        }
    }

    ~CDesktopShell()
    {
        if (!m_Process.hProcess)
            return;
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
    // One of the counts and windows of StandInShell.h.
    int Count(const char* pszProperty) const { return ReadShellCount(m_hProgman, pszProperty); }
    HWND Window(const char* pszProperty) const { return ReadShellWindow(m_hProgman, pszProperty); }

private:
    static BOOL CALLBACK FindOwnProgman(HWND hWnd, LPARAM lParam)
    {
        auto* pShell = reinterpret_cast<CDesktopShell*>(lParam);
        DWORD nProcess = 0;
        GetWindowThreadProcessId(hWnd, &nProcess);
        char name[64] = {};
        GetClassNameA(hWnd, name, sizeof(name));
        if (nProcess != pShell->m_Process.dwProcessId || std::string(name) != "Progman")
            return TRUE;
        pShell->m_hProgman = hWnd;
        return FALSE;
    }

    PROCESS_INFORMATION m_Process = {};
    HWND m_hProgman = nullptr;
};
