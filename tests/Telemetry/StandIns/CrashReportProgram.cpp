// A program with the crash path installed the way the host installs it.
//
//   CrashReportProgram /crash          crashes (a null write) after start-up
//   CrashReportProgram /SHOWEXCEPTION  shows the report of the crashed run
//   CrashReportProgram /MAPIREPORT     shows the report that goes through the
//                                      user's mail program (Simple MAPI)
//
// The report mail goes to the stand-in named by VELUNARS_TEST_SMTP_PORT and
// VELUNARS_TEST_CERT, on localhost.

#include "Platform/Log.h"
#include "Platform/LogFile.h"
#include "Telemetry/CrashHandler.h"
#include "Telemetry/ErrorReport.h"
#include "Telemetry/ServiceEndpoints.h"

#include <windows.h>

#include <cstdlib>
#include <string>

namespace
{
std::string Environment(const char* name)
{
    const char* value = getenv(name);
    return value ? value : "";
}
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    const std::string commandLine = GetCommandLineA();
    g_strProductKeyName = "VelunarsCrashTest";
    g_pfnReportSentCallback = StoreErrorReportDate;
    ServiceEndpoint mail;
    mail.strHost = "localhost";
    mail.nPort = static_cast<unsigned short>(atoi(Environment("VELUNARS_TEST_SMTP_PORT").c_str()));
    mail.strCaFile = Environment("VELUNARS_TEST_CERT");
    SetReportMailServer(mail);

    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    const std::string log = std::string(temp) + "VelunarsCrashTest.log";
    if (commandLine.find("/MAPIREPORT") != std::string::npos)
        SendErrorReportMapi("The crash test's report.");
    if (commandLine.find("/SHOWEXCEPTION") != std::string::npos)
        SendErrorReport({log, MiniDumpPath()}, "Velunars Crash Test");

    g_MainLog.Open(log.c_str());
    LogPrintf(&g_MainLog, "Crash test run\n");
    SetErrorMode(SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(MiniDumpExceptionFilter);
    g_pfnCrashCallback = RestartForErrorReport;
    if (commandLine.find("/crash") != std::string::npos)
        *static_cast<volatile int*>(nullptr) = 1;
    return 0;
}
