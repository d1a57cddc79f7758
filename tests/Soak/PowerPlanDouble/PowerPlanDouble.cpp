// Stands in for the system's power library in the soak run, as a desktop's
// power plan: Wine keeps none, so a screensaver under it never counts down
// to switching the monitors off and ignores the screensaver manager's
// monitor-off event. This plan switches the monitors off after an hour on
// mains and on battery and never puts the machine to sleep; asking for a
// sleep fails, so the soak's machine stays up. Power information is the
// system's own.
#include <windows.h>

#include <powrprof.h>

namespace
{
const ULONG kMonitorTimeoutSeconds = 3600;

typedef LONG(NTAPI* PowerInformationCall)(POWER_INFORMATION_LEVEL, PVOID, ULONG, PVOID, ULONG);
}

extern "C" BOOLEAN WINAPI GetCurrentPowerPolicies(PGLOBAL_POWER_POLICY pGlobal, PPOWER_POLICY pPolicy)
{
    if (!pGlobal || !pPolicy)
        return FALSE;
    *pGlobal = GLOBAL_POWER_POLICY();
    *pPolicy = POWER_POLICY();
    pPolicy->user.VideoTimeoutAc = kMonitorTimeoutSeconds;
    pPolicy->user.VideoTimeoutDc = kMonitorTimeoutSeconds;
    return TRUE;
}

extern "C" BOOLEAN WINAPI SetSuspendState(BOOLEAN, BOOLEAN, BOOLEAN)
{
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
}

extern "C" LONG WINAPI CallNtPowerInformation(POWER_INFORMATION_LEVEL level, PVOID pInput, ULONG nInput, PVOID pOutput,
                                              ULONG nOutput)
{
    auto call = reinterpret_cast<PowerInformationCall>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtPowerInformation")));
    // STATUS_NOT_IMPLEMENTED when ntdll has no such call.
    return call ? call(level, pInput, nInput, pOutput, nOutput) : static_cast<LONG>(0xC0000002L);
}
