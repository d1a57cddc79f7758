#pragma once
// The testing mode's global timer: a fixed step per frame, so runs repeat.

#include "Platform/Timer.h"

class CGlobalDebugTimer : public CTimer
{
public:
    void SetSpeed(float fStep) override { m_fStep = fStep; }
    void Update() override { m_fTime += m_fStep; }
    double GetTime() override { return m_fTime; }
    void Reset(float fTime) override { m_fTime = fTime; }
    double GetFrameDelta() override { return m_fStep; }

private:
    double m_fStep = 0.01f;
    double m_fTime = 0.0;
};
