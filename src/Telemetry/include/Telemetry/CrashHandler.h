#pragma once
// The crash path of the runtime program. The host sets the values below at
// its start and installs the filter:
//
//   g_strProductKeyName = productKey;
//   g_pfnReportSentCallback = StoreErrorReportDate;
//   ...  // log opened
//   SetErrorMode(SEM_NOGPFAULTERRORBOX);
//   SetUnhandledExceptionFilter(MiniDumpExceptionFilter);
//   g_pfnCrashCallback = RestartForErrorReport;
//
// On a crash the filter writes "minidump.dmp" into the temporary folder and
// calls the crash callback, which starts the program again with
// " /SHOWEXCEPTION" (unless a report was already sent today) and ends the
// crashed process; the new instance calls SendErrorReport with the crashed
// run's log file and MiniDumpPath(). Nothing here takes a lock.

#include <windows.h>

#include <string>

using CrashCallback = void (*)();

// Called by the filter after the dump.
extern CrashCallback g_pfnCrashCallback;
// Called by SendErrorReport when the user chose to send.
extern CrashCallback g_pfnReportSentCallback;
// The product's settings key below "Software\Morquenta\", where
// "LastErrorReportTime" (the "ddMMyy" date of the last sent report) lives.
extern std::string g_strProductKeyName;

LONG WINAPI MiniDumpExceptionFilter(EXCEPTION_POINTERS* pExceptionInfo);

// A second filter (the host installs the one above) that writes the
// exception into the log instead of a dump: its address and code, the
// crashed thread's stack upward from its stack pointer (at most 40 lines of
// ten words, only from committed memory of the thread's own stack, so the
// filter cannot fault again), and the x64 registers.
// Then the crash callback; gives 1 (EXCEPTION_EXECUTE_HANDLER).
LONG WINAPI FormatExceptionInfo(EXCEPTION_POINTERS* pExceptionInfo);

// The crash callback: hands the report to a fresh instance; never returns.
[[noreturn]] void RestartForErrorReport();

// The report-sent callback: stores today as "LastErrorReportTime".
void StoreErrorReportDate();

// "minidump.dmp" in the temporary folder (".\" when there is none).
std::string MiniDumpPath();

// Today's local date as "ddMMyy".
std::string TodayReportDate();
