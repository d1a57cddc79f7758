/*
 * Measures seconds as counter ticks since the start count, times the seconds per tick, plus an
 * offset that Reset sets.
 */
#include "QueryPerformanceTimer.h"

#include "Platform/TimerClock.h"

namespace
{
int64_t CounterNow()
{
    LARGE_INTEGER count;
    TimerQueryPerformanceCounter(&count);
    return count.QuadPart;
}
}

CQueryPerformanceTimer::CQueryPerformanceTimer()
{
    LARGE_INTEGER frequency;
    TimerQueryPerformanceFrequency(&frequency);
    m_nFrequency = frequency.QuadPart;
    m_fSecondsPerCount = 1.0 / static_cast<double>(m_nFrequency);
    m_nStartCount = CounterNow();
}

double CQueryPerformanceTimer::GetTime()
{
    // With a frequency of 10,000,000, 25,000,000 ticks since the start and an offset of 1.0, this
    // gives 3.5 s.
    return static_cast<double>(CounterNow() - m_nStartCount) * m_fSecondsPerCount + m_fOffset;
}

void CQueryPerformanceTimer::Reset(float fTime)
{
    m_nStartCount = CounterNow();
    m_fOffset = fTime;
}
