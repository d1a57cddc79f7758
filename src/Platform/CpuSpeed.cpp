#include "Platform/CpuSpeed.h"

#include <windows.h>

#include <x86gprintrin.h>

namespace
{
constexpr LONGLONG WAIT_MS = 50;

// With bUntilElapsed false the loop makes the same calls but ends after its
// first reading (unless exactly the whole wait has passed): that run times
// the calls alone.
void Wait(bool bUntilElapsed)
{
    LARGE_INTEGER frequency;
    if (!QueryPerformanceFrequency(&frequency))
        return;
    const LONGLONG ticks = frequency.QuadPart / 1000 * WAIT_MS;
    LARGE_INTEGER start, now;
    QueryPerformanceCounter(&start);
    do
        QueryPerformanceCounter(&now);
    while (bUntilElapsed ? now.QuadPart - start.QuadPart < ticks : now.QuadPart - start.QuadPart == ticks);
}

long long CyclesOf(bool bUntilElapsed)
{
    const unsigned long long start = __rdtsc();
    Wait(bUntilElapsed);
    return static_cast<long long>(__rdtsc() - start);
}
}

// Every x64 processor has the time-stamp counter, so the runs need no guard
// against the instruction being refused.
CpuSpeed::CpuSpeed()
{
    const long long timed = CyclesOf(true);
    const long long overhead = CyclesOf(false);
    m_MHz = static_cast<int>((timed - overhead) / (WAIT_MS * 1000));
}

int GetCpuSpeed()
{
    return CpuSpeed().m_MHz;
}
