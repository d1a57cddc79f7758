#pragma once
// Every thread's backtrace of the Wine session this program runs in, the
// project's own frames with their source lines (scripts/session-backtrace),
// for a test whose wait for a started program ran out: a stall seen once
// tells where each thread stood. A note instead when the script is not at
// hand or does not finish in time.

#include "TestSupport/FileText.h"
#include "TestSupport/TempFolder.h"

#include <windows.h>

#include <string>

inline std::string SessionBacktraces()
{
    // A whole session's backtraces take tens of seconds on a loaded machine.
    const DWORD kBacktraceMs = 150000;
    char script[MAX_PATH] = {};
    if (!GetEnvironmentVariableA("VELUNARS_SESSION_BACKTRACE", script, MAX_PATH))
        return "No session backtrace: not run by scripts/wine-session.\n";
    CTempFolder folder;
    const std::string out = folder.PathOf("backtraces.txt");
    std::string program = std::string("Z:") + script;
    for (char& c : program)
        c = c == '/' ? '\\' : c;
    std::string command = "\"" + program + "\" \"" + out + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return "No session backtrace: " + program + " did not start.\n";
    // Wine starts a Unix program without a handle to wait on: the script's
    // file appears once it is whole.
    if (process.hProcess)
    {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    std::string text;
    for (const DWORD nStart = GetTickCount(); GetTickCount() - nStart < kBacktraceMs; Sleep(500))
    {
        if (ReadFileText(out, text))
            return text;
    }
    return "No session backtrace within " + std::to_string(kBacktraceMs / 1000) + " s.\n";
}
