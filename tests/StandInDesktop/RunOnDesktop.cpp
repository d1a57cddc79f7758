// Starts a program on a named desktop, waits for it and ends with its exit
// code (1 when it cannot start). make run-wallpaper puts the stand-in desktop
// shell and the wallpaper on the Wine session's virtual desktop ("shell"),
// where Wine keeps their windows in order behind each other.
//
//   RunOnDesktop.exe DESKTOP PROGRAM [ARGUMENTS...]

#include <windows.h>

#include <string>

int main(int argc, char** argv)
{
    if (argc < 3)
        return 1;
    // The session's explorer makes the desktop as it starts.
    for (int i = 0; i < 100; ++i)
    {
        if (HDESK hDesktop = OpenDesktopA(argv[1], 0, FALSE, GENERIC_READ))
        {
            CloseDesktop(hDesktop);
            break;
        }
        Sleep(100);
    }
    std::string command;
    for (int i = 2; i < argc; ++i)
        command += (i > 2 ? " \"" : "\"") + std::string(argv[i]) + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    startup.lpDesktop = argv[1];
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(argv[2], &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return 1;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD nExitCode = 1;
    GetExitCodeProcess(process.hProcess, &nExitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(nExitCode);
}
