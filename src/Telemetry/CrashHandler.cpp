#include "Telemetry/CrashHandler.h"

#include "Platform/LogFile.h"
#include "Platform/Registry.h"
#include "Telemetry/ErrorReport.h"

#include <dbghelp.h>

#include <vector>

CrashCallback g_pfnCrashCallback = nullptr;
CrashCallback g_pfnReportSentCallback = nullptr;
std::string g_strProductKeyName;

namespace
{
using MiniDumpWriteDumpFn = BOOL(WINAPI*)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE, PMINIDUMP_EXCEPTION_INFORMATION,
                                          PMINIDUMP_USER_STREAM_INFORMATION, PMINIDUMP_CALLBACK_INFORMATION);

std::string ProductKey()
{
    return "Software\\Morquenta\\" + g_strProductKeyName;
}

// The program folder's own copy first, then the system's.
HMODULE LoadDumpLibrary()
{
    char path[MAX_PATH] = {};
    if (GetModuleFileNameA(nullptr, path, MAX_PATH))
    {
        std::string own = path;
        const std::string::size_type slash = own.rfind('\\');
        if (slash != std::string::npos)
        {
            own.replace(slash + 1, std::string::npos, "DBGHELP.DLL");
            if (HMODULE hModule = LoadLibraryA(own.c_str()))
                return hModule;
        }
    }
    return LoadLibraryA("DBGHELP.DLL");
}
}

std::string MiniDumpPath()
{
    char folder[MAX_PATH] = {};
    const DWORD nLength = GetTempPathA(MAX_PATH, folder);
    return (nLength && nLength < MAX_PATH ? std::string(folder) : std::string(".\\")) + "minidump.dmp";
}

std::string TodayReportDate()
{
    char text[16] = {};
    if (!GetDateFormatA(LOCALE_USER_DEFAULT, 0, nullptr, "ddMMyy", text, sizeof(text)))
        return std::string();
    return text;
}

LONG WINAPI MiniDumpExceptionFilter(EXCEPTION_POINTERS* pExceptionInfo)
{
    LONG nResult = EXCEPTION_CONTINUE_SEARCH;
    if (HMODULE hDbgHelp = LoadDumpLibrary())
    {
        auto pWriteDump = reinterpret_cast<MiniDumpWriteDumpFn>(
            reinterpret_cast<void*>(GetProcAddress(hDbgHelp, "MiniDumpWriteDump")));
        if (pWriteDump)
        {
            HANDLE hFile = CreateFileA(MiniDumpPath().c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
            if (hFile != INVALID_HANDLE_VALUE)
            {
                MINIDUMP_EXCEPTION_INFORMATION info = {};
                info.ThreadId = GetCurrentThreadId();
                info.ExceptionPointers = pExceptionInfo;
                info.ClientPointers = FALSE;
                if (pWriteDump(GetCurrentProcess(), GetCurrentProcessId(), hFile, MiniDumpNormal, &info, nullptr,
                               nullptr))
                    nResult = EXCEPTION_EXECUTE_HANDLER;
                CloseHandle(hFile);
            }
        }
    }
    if (g_pfnCrashCallback)
        g_pfnCrashCallback();
    return nResult;
}

void RestartForErrorReport()
{
    std::string lastReport;
    ReadRegistryString(HKEY_LOCAL_MACHINE, ProductKey().c_str(), "LastErrorReportTime", lastReport, true);
    // One report a day at most.
    if (!lastReport.empty() && lastReport == TodayReportDate())
        ExitProcess(1);

    char path[MAX_PATH] = {};
    if (!GetModuleFileNameA(nullptr, path, MAX_PATH))
        ExitProcess(1);
    std::string commandLine = "\"" + std::string(path) + "\" /SHOWEXCEPTION";

    // The new instance reads the log file, so it is closed here.
    const std::string logFile = g_MainLog.GetFileName();
    g_MainLog.Close();

    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        ExitProcess(1);
    }
    SendErrorReport({logFile, MiniDumpPath()}, g_strProductKeyName);
}

void StoreErrorReportDate()
{
    WriteRegistryString(HKEY_LOCAL_MACHINE, ProductKey().c_str(), "LastErrorReportTime", TodayReportDate(), true);
}
