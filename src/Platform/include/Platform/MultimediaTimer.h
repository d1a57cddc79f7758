#pragma once
// Time source over the multimedia millisecond clock; also the framework's
// own real-time clock for frame statistics and the frame limiter.

#include "Platform/Timer.h"

#include <windows.h>

class CMultimediaTimer : public CTimer
{
public:
    CMultimediaTimer();

    void SetSpeed(float fSpeed) override;
    double GetTime() override;
    void Reset(float fTime) override;

private:
    DWORD TickNow() const;

    DWORD m_nStartTick = 0;
    UINT m_nTimerPeriod = 0;
    float m_fOffset = 0.0f;
    float m_fSpeed = 1.0f;
};
