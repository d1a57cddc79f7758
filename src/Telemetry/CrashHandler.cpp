/*
 * Handles a crash in one of two ways. One exception filter writes a minidump to the temp folder;
 * the other logs the exception, a raw stack dump and the registers to the main log. Both then call
 * g_pfnCrashCallback if it is set. RestartForErrorReport relaunches the program with
 * /SHOWEXCEPTION and exits, and StoreErrorReportDate records the day a report went out, which
 * limits restarts to one a day. The registry key comes from the product key name in
 * g_strProductKeyName.
 */
#include "Telemetry/CrashHandler.h"

#include "Platform/FormatString.h"
#include "Platform/LogFile.h"
#include "Platform/Registry.h"
#include "Telemetry/ErrorReport.h"

#include <dbghelp.h>

#include <algorithm>
#include <vector>

CrashCallback g_pfnCrashCallback = nullptr;
CrashCallback g_pfnReportSentCallback = nullptr;
std::string g_strProductKeyName;

namespace
{
// Where the words from the stack pointer up may be read without a fault:
// the end of the committed, readable memory it lies in, and never past the
// thread's own stack; the pointer itself when it is not on that stack.
uintptr_t ReadableStackEnd(uintptr_t nStackPointer)
{
    // Windows 8 and later; without it no stack is read.
    using StackLimitsFn = VOID(WINAPI*)(PULONG_PTR, PULONG_PTR);
    // The function is resolved at run time so the program still starts where it is absent. The
    // limits then stay 0, and any pointer falls outside them.
    auto getLimits = reinterpret_cast<StackLimitsFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetCurrentThreadStackLimits")));
    ULONG_PTR nLow = 0, nHigh = 0;
    if (getLimits)
        getLimits(&nLow, &nHigh);
    MEMORY_BASIC_INFORMATION memory = {};
    const DWORD kReadable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                            PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    // The pointer must lie within the thread's stack and in committed, readable, non-guard memory.
    // Otherwise the end equals the pointer and nothing is read.
    if (nStackPointer < nLow || nStackPointer >= nHigh ||
        !VirtualQuery(reinterpret_cast<void*>(nStackPointer), &memory, sizeof(memory)) || memory.State != MEM_COMMIT ||
        !(memory.Protect & kReadable) || (memory.Protect & PAGE_GUARD))
        return nStackPointer;
    // The memory region may reach past the stack's top, so the end is capped at the high limit.
    return std::min<uintptr_t>(nHigh, reinterpret_cast<uintptr_t>(memory.BaseAddress) + memory.RegionSize);
}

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
            // Replaces the file name after the last backslash, so C:\App\run.exe becomes
            // C:\App\DBGHELP.DLL.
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
    // GetTempPathA returns the size it needs when the buffer is too small. A zero length, or one
    // of MAX_PATH or more, therefore falls back to the current folder.
    return (nLength && nLength < MAX_PATH ? std::string(folder) : std::string(".\\")) + "minidump.dmp";
}

std::string TodayReportDate()
{
    char text[16] = {};
    // Day, month and two-digit year as six digits. An empty result means the date could not be
    // formatted.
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
            // CREATE_ALWAYS replaces any earlier dump.
            HANDLE hFile = CreateFileA(MiniDumpPath().c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
            if (hFile != INVALID_HANDLE_VALUE)
            {
                MINIDUMP_EXCEPTION_INFORMATION info = {};
                info.ThreadId = GetCurrentThreadId();
                info.ExceptionPointers = pExceptionInfo;
                info.ClientPointers = FALSE;
                // The handler runs only when the dump was written. Otherwise the search goes on to
                // other handlers.
                if (pWriteDump(GetCurrentProcess(), GetCurrentProcessId(), hFile, MiniDumpNormal, &info, nullptr,
                               nullptr))
                    nResult = EXCEPTION_EXECUTE_HANDLER;
                CloseHandle(hFile);
            }
        }
    }
    // The callback runs whether or not a dump was written.
    if (g_pfnCrashCallback)
        g_pfnCrashCallback();
    return nResult;
}

LONG WINAPI FormatExceptionInfo(EXCEPTION_POINTERS* pExceptionInfo)
{
    // Nothing of the report may be dropped.
    g_MainLog.SetMaxLines(-1);
    const EXCEPTION_RECORD* pRecord = pExceptionInfo ? pExceptionInfo->ExceptionRecord : nullptr;
    const CONTEXT* pContext = pExceptionInfo ? pExceptionInfo->ContextRecord : nullptr;
    if (pRecord)
    {
        LogPrintf(&g_MainLog, "Exception Address: <0x%llx>\n",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(pRecord->ExceptionAddress)));
        LogPrintf(&g_MainLog, "Exception Code: %lx\n", pRecord->ExceptionCode);
    }
    LogPrintf(&g_MainLog, "Stack:\n");
    if (pContext)
    {
        uintptr_t nAddress = pContext->Rsp;
        const uintptr_t nEnd = ReadableStackEnd(nAddress);
        // Prints at most 40 lines of 10 words, which is 400 words or 3200 bytes, and never reads
        // past the readable end. Each word is printed as 16 hex digits.
        for (int nLine = 0; nLine < 40 && nEnd - nAddress >= sizeof(DWORD64); ++nLine)
        {
            std::string line;
            for (int nWord = 0; nWord < 10 && nEnd - nAddress >= sizeof(DWORD64); ++nWord)
            {
                line += FormatString("0x%016llx ", *reinterpret_cast<const unsigned long long*>(nAddress));
                nAddress += sizeof(DWORD64);
            }
            LogPrintf(&g_MainLog, "%s\n", line.c_str());
        }
    }
    LogPrintf(&g_MainLog, "\n");
    if (pContext)
    {
        const CONTEXT& c = *pContext;
        LogPrintf(&g_MainLog, "Registers: \n");
        LogPrintf(&g_MainLog, "RAX: 0x%llx\tRBX: 0x%llx\tRCX: 0x%llx\tRDX: 0x%llx\n", c.Rax, c.Rbx, c.Rcx, c.Rdx);
        LogPrintf(&g_MainLog, "RDI: 0x%llx\tRSI: 0x%llx\tRBP: 0x%llx\tRIP: 0x%llx\tRSP: 0x%llx\n", c.Rdi, c.Rsi, c.Rbp,
                  c.Rip, c.Rsp);
        LogPrintf(&g_MainLog, "R8: 0x%llx\tR9: 0x%llx\tR10: 0x%llx\tR11: 0x%llx\n", c.R8, c.R9, c.R10, c.R11);
        LogPrintf(&g_MainLog, "R12: 0x%llx\tR13: 0x%llx\tR14: 0x%llx\tR15: 0x%llx\n", c.R12, c.R13, c.R14, c.R15);
        LogPrintf(&g_MainLog, "SegCS: 0x%x\tSegDS: 0x%x\tFlags: 0x%lx\n", c.SegCs, c.SegDs, c.EFlags);
    }
    if (g_pfnCrashCallback)
        g_pfnCrashCallback();
    // This filter always asks for the handler to run, unlike the minidump filter.
    return EXCEPTION_EXECUTE_HANDLER;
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
    // The path is quoted so that spaces in it still leave one program argument plus the switch.
    std::string commandLine = "\"" + std::string(path) + "\" /SHOWEXCEPTION";

    // The new instance reads the log file, so it is closed here.
    const std::string logFile = g_MainLog.GetFileName();
    g_MainLog.Close();

    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    // CreateProcessA may write into the command line, so a writable buffer is passed. Once the new
    // instance starts, this one exits at once; only when it cannot start is the report sent from
    // here.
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
    // Writes today's date, which RestartForErrorReport compares against to hold back further
    // reports that day.
    WriteRegistryString(HKEY_LOCAL_MACHINE, ProductKey().c_str(), "LastErrorReportTime", TodayReportDate(), true);
}
