/*
 * Readings start at zero on construction; after Reset(t) they start at t.
 */
#pragma once
// Time source over the performance counter.

#include "Platform/Timer.h"

#include <cstdint>

class CQueryPerformanceTimer : public CTimer
{
public:
    CQueryPerformanceTimer();

    double GetTime() override;
    void Reset(float fTime) override;

private:
    int64_t m_nStartCount = 0;
    int64_t m_nFrequency = 0;
    double m_fSecondsPerCount = 0.0;
    // Seconds added to every reading; zero until Reset.
    double m_fOffset = 0.0;
};
