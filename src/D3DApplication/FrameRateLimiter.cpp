/*
 * A frame is due once the clock passes 1/rate seconds; the clock then restarts at the overshoot,
 * taken with fmod.
 */
#include "FrameRateLimiter.h"

#include "Platform/Timer.h"

#include <cmath>

bool CFrameRateLimiter::IsFrameDue(float fMaxFrameRate)
{
    double t = m_pClock->GetTime();
    double interval = 1.0 / fMaxFrameRate;
    if (t < interval)
        return false;
    m_pClock->Reset(static_cast<float>(std::fmod(t, interval)));
    return true;
}
