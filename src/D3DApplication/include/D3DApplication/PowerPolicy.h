#pragma once
// The framework's state for the system's power policy: the monitor-off and
// sleep count-downs, the outside screensaver manager's events and the
// monitor's power notices. The framework's power operations work on it.

#include "D3DApplication/ElapsedClock.h"

#include <windows.h>

#include <cstdint>

struct CPowerPolicy
{
    int32_t m_nMonitorPowerOffTimeout = 0;
    float m_fMonitorPowerOffCountdown = 0.0f;
    BOOL m_bMonitorOff = 0;
    HANDLE m_hMonitorPowerTimerStopEvent = nullptr;
    HANDLE m_hMonitorPowerTimerStartEvent = nullptr;
    HANDLE m_hMonitorPowerTimerRestartEvent = nullptr;
    HANDLE m_hMonitorPowerOffEvent = nullptr;
    HPOWERNOTIFY m_hPowerNotify = nullptr;
    HANDLE m_hMonitorDevice = nullptr;
    bool m_bMonitorOn = true;
    int32_t m_nSleepTimeout = 0;
    float m_fSleepCountdown = 0.0f;
    // Mouse moves count as activity only once the first position is known.
    bool m_bMousePositionKnown = false;
    LPARAM m_MousePosition = 0;
    CElapsedClock m_MonitorCountdownClock;
    CElapsedClock m_SleepCountdownClock;
};
