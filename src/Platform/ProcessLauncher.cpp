/*
 * Starts a program by one of three routes. When the user's screen saver is set as secure, an
 * export of a library in the system folder is tried first. Otherwise, or if that fails, the
 * program is started through ShellExecuteA when bShell is set, or through CreateProcessA when it
 * is not. No route waits for the program, and CreateProcessA's handles are closed at once.
 */
#include "Platform/ProcessLauncher.h"

#include "Platform/Registry.h"

#include <windows.h>

#include <shellapi.h>

#include <vector>

namespace
{
// The outside library's export: path, argument text, shell flag; non-zero
// when it started the program.
typedef int(__cdecl* ECreateProcessFunction)(const char* path, const char* arguments, int bShell);

// True only when the registry read succeeds and the value equals "1". A missing value counts as
// false.
bool IsScreensaverSecure()
{
    std::string secure;
    return SUCCEEDED(ReadRegistryString(HKEY_CURRENT_USER, "Control Panel\\Desktop", "ScreenSaverIsSecure", secure, true)) &&
           secure == "1";
}

bool LaunchThroughLibrary(const std::string& path, const std::string& arguments, bool bShell)
{
    char systemFolder[MAX_PATH] = {};
    if (!GetSystemDirectoryA(systemFolder, MAX_PATH))
        return false;
    // Loaded by full path from the system folder. A missing library or export returns false, so
    // the caller falls back to the other routes.
    HMODULE hLibrary = LoadLibraryA((std::string(systemFolder) + "\\Kelvorn.dll").c_str());
    if (!hLibrary)
        return false;
    auto eCreateProcess = reinterpret_cast<ECreateProcessFunction>(reinterpret_cast<void*>(GetProcAddress(hLibrary, "eCreateProcess")));
    // The library is freed right after the call, so the export must not need it loaded once it
    // returns.
    const bool started = eCreateProcess && eCreateProcess(path.c_str(), arguments.c_str(), bShell ? 1 : 0) != 0;
    FreeLibrary(hLibrary);
    return started;
}

const char* NullWhenEmpty(const std::string& text)
{
    return text.empty() ? nullptr : text.c_str();
}

bool LaunchThroughShell(const std::string& path, const std::string& arguments)
{
    HINSTANCE result = ShellExecuteA(nullptr, nullptr, path.c_str(), NullWhenEmpty(arguments), nullptr, SW_SHOWNORMAL);
    // ShellExecuteA reports success with a value above 32. Lower values are error codes.
    return reinterpret_cast<INT_PTR>(result) > 32;
}

bool LaunchDirectly(const std::string& path, const std::string& arguments)
{
    // CreateProcessA may write into its command line.
    std::vector<char> commandLine(arguments.begin(), arguments.end());
    commandLine.push_back('\0');
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION process = {};
    // An empty path passes null, so the program is taken from the command line. An empty argument
    // string passes a null command line.
    if (!CreateProcessA(NullWhenEmpty(path), arguments.empty() ? nullptr : commandLine.data(), nullptr, nullptr, FALSE, 0,
                        nullptr, nullptr, &startup, &process))
        return false;
    // Closing the handles does not end the process; the launcher simply keeps no hold on it.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}
}

bool LaunchProcess(const std::string& path, const std::string& arguments, bool bShell)
{
    // A failed library launch falls through to the ordinary route, so the program may still start
    // from there.
    if (IsScreensaverSecure() && LaunchThroughLibrary(path, arguments, bShell))
        return true;
    return bShell ? LaunchThroughShell(path, arguments) : LaunchDirectly(path, arguments);
}
