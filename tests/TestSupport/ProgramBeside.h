#pragma once
// Starts a second program of a test: one that lies beside the running test
// program, with the given arguments (its process handle, which the caller
// closes, or null when it could not be started); or any program on the
// calling thread's desktop (RunOnOwnDesktop), where its window searches meet
// the windows made there.

#include <windows.h>

#include <string>

// The folder of the running test program, with its trailing backslash.
inline std::string TestProgramFolder()
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path);
    return folder.substr(0, folder.find_last_of('\\') + 1);
}

inline HANDLE StartProgramBeside(const std::string& file, const std::string& arguments)
{
    std::string program = TestProgramFolder() + file;
    std::string command = "\"" + program + "\" " + arguments;
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(program.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return nullptr;
    CloseHandle(process.hThread);
    return process.hProcess;
}

// The program, quoted, and the arguments as its command line; the caller
// closes both handles.
inline bool StartProgramOnThisDesktop(const std::string& program, const std::string& arguments,
                                      PROCESS_INFORMATION& process)
{
    char desktop[256] = {};
    DWORD nLength = 0;
    GetUserObjectInformationA(GetThreadDesktop(GetCurrentThreadId()), UOI_NAME, desktop, sizeof(desktop), &nLength);
    std::string command = "\"" + program + "\"" + (arguments.empty() ? std::string() : " " + arguments);
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    startup.lpDesktop = desktop;
    return CreateProcessA(program.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &process) != FALSE;
}
