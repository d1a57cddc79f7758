#pragma once
// A local timer whose time can be moved by hand (the music player keeps its
// tracks in step with it). A new speed also applies to the span since the
// last read, and it keeps no average frame time.

#include "Platform/LocalTimer.h"

class CAdjustableLocalTimer : public CLocalTimer
{
public:
    explicit CAdjustableLocalTimer(CTimer* pSource) : CLocalTimer(1.0f, 0.0f, pSource) {}

    void SetSpeed(float fSpeed) override { m_fSpeed = fSpeed; }
    double GetAverageFrameTime() override { return 0.0; }

    void Adjust(float fDelta) { m_fLocalTime += fDelta; }
};
