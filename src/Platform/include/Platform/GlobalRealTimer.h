#pragma once
// The global frame timer over a real time source (performance counter or
// multimedia clock). Time only moves on Update, once per rendered frame, by
// the source's elapsed time times the speed; a pause skips the paused span.

#include "Platform/Timer.h"

#include <cstdint>

template <class TSource>
class CGlobalRealTimer : public CTimer
{
public:
    CGlobalRealTimer() { m_fLastSourceTime = m_Source.GetTime(); }

    void SetSpeed(float fSpeed) override { m_fSpeed = fSpeed; }
    double GetSpeed() override { return m_fSpeed; }

    void Update() override
    {
        if (m_bPaused)
            return;
        double t = m_Source.GetTime();
        ++m_nFrameCount;
        m_fFrameDelta = (t - m_fLastSourceTime) * m_fSpeed;
        m_fLastSourceTime = t;
        m_fTime += m_fFrameDelta;
    }

    double GetTime() override { return m_fTime; }

    void Reset(float fTime) override
    {
        m_fTime = m_fBaseTime = fTime;
        m_fFrameDelta = 0.0;
        m_fLastSourceTime = m_Source.GetTime();
        m_nFrameCount = 0;
    }

    double GetFrameDelta() override { return m_fFrameDelta; }

    double GetAverageFrameTime() override
    {
        return m_nFrameCount ? (m_fTime - m_fBaseTime) / m_nFrameCount : 0.0;
    }

    void SetFrameDelta(float fDelta) override { m_fFrameDelta = fDelta; }

    void Pause() override
    {
        m_bPaused = true;
        m_fFrameDelta = 0.0;
    }

    void Resume() override
    {
        // The time did not move while paused, so the span since the last
        // Reset still holds only running frames: the base time stays.
        m_bPaused = false;
        m_fLastSourceTime = m_Source.GetTime();
    }

    TSource& GetSource() { return m_Source; }

private:
    double m_fSpeed = 1.0;
    double m_fTime = 0.0;
    double m_fLastSourceTime = 0.0;
    double m_fFrameDelta = 0.0;
    TSource m_Source;
    bool m_bPaused = false;
    uint32_t m_nFrameCount = 0;
    double m_fBaseTime = 0.0;
};
