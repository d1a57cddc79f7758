#include "Platform/MultimediaTimer.h"

#include "Platform/TimerClock.h"

#include <mmsystem.h>

CMultimediaTimer::CMultimediaTimer()
{
    TIMECAPS caps = {};
    if (timeGetDevCaps(&caps, sizeof(caps)) == TIMERR_NOERROR)
        m_nTimerPeriod = caps.wPeriodMin;
    m_nStartTick = TickNow();
}

DWORD CMultimediaTimer::TickNow() const
{
    // The clock is only as fine as the system timer resolution: raise it for the read.
    timeBeginPeriod(m_nTimerPeriod);
    DWORD tick = TimerGetTickCount();
    timeEndPeriod(m_nTimerPeriod);
    return tick;
}

void CMultimediaTimer::SetSpeed(float fSpeed)
{
    Reset(static_cast<float>(GetTime()));
    m_fSpeed = fSpeed;
}

double CMultimediaTimer::GetTime()
{
    return static_cast<double>(TickNow() - m_nStartTick) * 0.001 * m_fSpeed + m_fOffset;
}

void CMultimediaTimer::Reset(float fTime)
{
    m_nStartTick = TickNow();
    m_fOffset = fTime;
}
