#pragma once
// Starts a second program of a test that lies beside the running test
// program, with the given arguments: its process handle (the caller closes
// it), or null when it could not be started.

#include <windows.h>

#include <string>

inline HANDLE StartProgramBeside(const std::string& file, const std::string& arguments)
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string program(path);
    program = program.substr(0, program.find_last_of('\\') + 1) + file;
    std::string command = "\"" + program + "\" " + arguments;
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(program.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return nullptr;
    CloseHandle(process.hThread);
    return process.hProcess;
}
