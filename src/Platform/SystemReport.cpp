/*
 * Writes a description of the machine to the main log: the local time, the processor's identity,
 * features and per-core frequencies, the Windows version, administrator rights and screensaver
 * settings. The time comes from TimerGetLocalTime, so under the debug clock it follows the timer.
 * Per-core frequencies come from CallNtPowerInformation, and a single measured clock speed is
 * logged when that call fails.
 */
#include "Platform/SystemReport.h"

#include "Platform/CpuInfo.h"
#include "Platform/CpuSpeed.h"
#include "Platform/LogFile.h"
#include "Platform/OSVersion.h"
#include "Platform/SystemQueries.h"
#include "Platform/TimerClock.h"

#include <powrprof.h>

#include <cstddef>
#include <memory>

namespace
{
// PROCESSOR_POWER_INFORMATION, which the headers at hand lack.
struct TProcessorPower
{
    ULONG Number;
    ULONG MaxMhz;
    ULONG CurrentMhz;
    ULONG MhzLimit;
    ULONG MaxIdleState;
    ULONG CurrentIdleState;
};
// The system fills count records of 24 bytes each, so the buffer size passed is count * 24.
static_assert(sizeof(TProcessorPower) == 24, "one record per processor as the system writes it");

void LogProcessorFrequencies()
{
    SYSTEM_INFO system = {};
    GetSystemInfo(&system);
    DWORD count = system.dwNumberOfProcessors;
    // Zero-filled; if the allocation fails, no frequency line is logged at all.
    std::unique_ptr<TProcessorPower[]> power(new (std::nothrow) TProcessorPower[count]());
    if (!power)
        return;
    NTSTATUS status = CallNtPowerInformation(ProcessorInformation, nullptr, 0, power.get(),
                                             static_cast<ULONG>(count * sizeof(TProcessorPower)));
    // An NTSTATUS of 0 means success.
    if (status == 0)
    {
        for (DWORD i = 0; i < count; ++i)
            LogPrintf(&g_MainLog, " core %i frequency: current %u Mhz, maximum %u Mhz\n", static_cast<int>(i),
                      static_cast<unsigned>(power[i].CurrentMhz), static_cast<unsigned>(power[i].MaxMhz));
        return;
    }
    // Built only on failure, because its constructor busy-waits to measure the clock.
    CpuSpeed speed;
    LogPrintf(&g_MainLog, "CallNtPowerInformation call failed (error: %x).\n", static_cast<unsigned>(status));
    LogPrintf(&g_MainLog, "CPU ~ %i Mhz.\n", static_cast<int>(speed.m_MHz));
}
}

void LogSystemReport()
{
    SYSTEMTIME now;
    TimerGetLocalTime(&now);
    LogPrintf(&g_MainLog, "Local date/time: %02u.%02u.%02u %02u %02u:%02u:%02u\n", now.wDay, now.wMonth, now.wYear,
              now.wDayOfWeek, now.wHour, now.wMinute, now.wSecond);

    TCpuInfo cpu = ReadCpuInfo();
    LogPrintf(&g_MainLog, "%s", FormatCpuLine(cpu).c_str());
    std::string features = FormatCpuFeatures(cpu);
    if (!features.empty())
        LogPrintf(&g_MainLog, " features: %s\n", features.c_str());
    LogProcessorFrequencies();

    LogPrintf(&g_MainLog, "%s\n", GetOSVersionString().c_str());
    LogPrintf(&g_MainLog, "User has administrative rights: %s\n", IsUserAdministrator() ? "yes" : "no");

    BOOL bActive = FALSE;
    // Each screensaver line is logged only if its query succeeds.
    if (SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &bActive, 0))
        LogPrintf(&g_MainLog, "Screensaver active: %s\n", bActive ? "yes" : "no");
    int nTimeout = 0;
    if (SystemParametersInfoA(SPI_GETSCREENSAVETIMEOUT, 0, &nTimeout, 0))
        LogPrintf(&g_MainLog, "Screensaver timeout: %i\n", nTimeout);
}
