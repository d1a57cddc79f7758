/*
 * Holds the timer mode and builds one global timer on first use: a debug timer in mode 1,
 * otherwise a real timer over the performance counter, or over the multimedia timer when the
 * counter reports no frequency.
 */
#include "Platform/Timer.h"

#include "Platform/GlobalDebugTimer.h"
#include "Platform/GlobalRealTimer.h"
#include "Platform/MultimediaTimer.h"
#include "QueryPerformanceTimer.h"

#include <windows.h>

int g_TimerMode = 0;

namespace
{
CTimer* g_pGlobalTimer = nullptr;
}

void UseDebugTimer()
{
    g_TimerMode = 1;
}

int GetTimerMode()
{
    return g_TimerMode;
}

CTimer* GetGlobalTimer()
{
    // The timer is built once, so UseDebugTimer must come before the first call to change which
    // kind is made.
    if (g_pGlobalTimer)
        return g_pGlobalTimer;
    if (g_TimerMode == 1)
    {
        g_pGlobalTimer = new CGlobalDebugTimer;
        return g_pGlobalTimer;
    }
    LARGE_INTEGER frequency;
    if (QueryPerformanceFrequency(&frequency) && frequency.QuadPart != 0)
        g_pGlobalTimer = new CGlobalRealTimer<CQueryPerformanceTimer>;
    else
        g_pGlobalTimer = new CGlobalRealTimer<CMultimediaTimer>;
    return g_pGlobalTimer;
}

void DeleteGlobalTimer()
{
    delete g_pGlobalTimer;
    // The next GetGlobalTimer call builds a fresh timer.
    g_pGlobalTimer = nullptr;
}
