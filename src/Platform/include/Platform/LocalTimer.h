#pragma once
// A timer that follows a source timer (normally the global one) at its own
// speed. It needs no updates: every GetTime catches up with the source, so a
// paused source stops it too.

#include "Platform/Timer.h"

class CLocalTimer : public CTimer
{
public:
    CLocalTimer(float fSpeed, float fStartTime, CTimer* pSource);

    void SetSpeed(float fSpeed) override;
    double GetSpeed() override { return m_fSpeed; }
    double GetTime() override;
    void Reset(float fTime) override;
    double GetFrameDelta() override { return m_pSource->GetFrameDelta() * m_fSpeed; }
    double GetAverageFrameTime() override { return m_pSource->GetAverageFrameTime() * m_fSpeed; }

protected:
    float m_fSpeed;
    double m_fLocalTime;
    double m_fLastSourceTime;
    CTimer* m_pSource;
};
