#include "Utils/CpuSpeed.h"

#include <windows.h>
#include <x86intrin.h>

namespace
{
constexpr LONGLONG WAIT_MS = 50;

// Busy-waits WAIT_MS on the performance counter. The overhead variant makes
// the same calls but leaves after the first reading unless exactly the
// target has passed, so it measures only the calls.
void Wait(bool bOverheadOnly)
{
    LARGE_INTEGER frequency;
    if (!QueryPerformanceFrequency(&frequency))
        return;
    LONGLONG ticks = frequency.QuadPart / 1000 * WAIT_MS;
    LARGE_INTEGER start, now;
    QueryPerformanceCounter(&start);
    do
    {
        QueryPerformanceCounter(&now);
        if (bOverheadOnly && now.QuadPart - start.QuadPart != ticks)
            return;
    } while (now.QuadPart - start.QuadPart < ticks);
}

int64_t CyclesOf(bool bOverheadOnly)
{
    uint64_t begin = __rdtsc();
    Wait(bOverheadOnly);
    return static_cast<int64_t>(__rdtsc() - begin);
}
}

CpuSpeed::CpuSpeed() : m_nMhz(0)
{
    int64_t timed = CyclesOf(false);
    int64_t overhead = CyclesOf(true);
    m_nMhz = static_cast<int32_t>((timed - overhead) / (WAIT_MS * 1000));
}
