#include "Platform/AppTimer.h"

#include <windows.h>

#include <mmsystem.h>

namespace
{
struct TAppClock
{
    bool bChosen = false;
    bool bStarted = false;
    // Performance-counter ticks per second; 0 when the clock is timeGetTime
    // in seconds.
    double fFrequency = 0.0;
    double fBase = 0.0;
    double fStop = 0.0;  // 0 = running
};

TAppClock g_AppClock;

double ReadClock(const TAppClock& clock)
{
    if (clock.fFrequency > 0.0)
    {
        LARGE_INTEGER count;
        QueryPerformanceCounter(&count);
        return static_cast<double>(count.QuadPart);
    }
    return timeGetTime() * 0.001;
}
}

float AppTimer(int nCommand)
{
    TAppClock& clock = g_AppClock;
    if (!clock.bChosen)
    {
        LARGE_INTEGER frequency;
        if (QueryPerformanceFrequency(&frequency))
            clock.fFrequency = static_cast<double>(frequency.QuadPart);
        clock.bChosen = true;
    }
    bool bStopped = clock.fStop != 0.0;
    double now = bStopped && nCommand != APPTIMER_START ? clock.fStop : ReadClock(clock);

    switch (nCommand)
    {
    case APPTIMER_START:
        // A second start while running would add the whole clock reading to
        // the base and throw the time far back.
        if (!clock.bStarted || bStopped)
            clock.fBase += now - clock.fStop;
        clock.fStop = 0.0;
        clock.bStarted = true;
        return 0.0f;
    case APPTIMER_STOP:
        clock.fStop = now;
        return 0.0f;
    case APPTIMER_GETAPPTIME:
    {
        double elapsed = now - clock.fBase;
        return static_cast<float>(clock.fFrequency > 0.0 ? elapsed / clock.fFrequency : elapsed);
    }
    default:
        return -1.0f;
    }
}
