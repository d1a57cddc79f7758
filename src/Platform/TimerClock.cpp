/*
 * Clock functions that pass straight to Windows unless the timer mode is 1. In that mode each one
 * is derived from the global timer's seconds, counted from a fixed start date, so all of these
 * clocks agree with that timer.
 */
#include "Platform/TimerClock.h"

#include "Platform/Timer.h"

#include <mmsystem.h>

#include <ctime>

namespace
{
const SYSTEMTIME kDebugStartDate = {2022, 8, 1, 1, 1, 35, 25, 0};

bool DebugClock()
{
    return GetTimerMode() == 1;
}

int64_t GlobalMilliseconds()
{
    return static_cast<int64_t>(GetGlobalTimer()->GetTime() * 1000.0);
}
}

void TimerGetLocalTime(SYSTEMTIME* pTime)
{
    if (!DebugClock())
    {
        GetLocalTime(pTime);
        return;
    }
    FILETIME start;
    SystemTimeToFileTime(&kDebugStartDate, &start);
    ULARGE_INTEGER value;
    value.LowPart = start.dwLowDateTime;
    value.HighPart = start.dwHighDateTime;
    // FILETIME counts 100 ns units: 2.5 s of timer time adds 25,000,000.
    value.QuadPart += static_cast<int64_t>(GetGlobalTimer()->GetTime() * 10000000.0);
    FILETIME now;
    now.dwLowDateTime = value.LowPart;
    now.dwHighDateTime = value.HighPart;
    FileTimeToSystemTime(&now, pTime);
}

void TimerGetSystemTime(SYSTEMTIME* pTime)
{
    // Under the debug clock, system time and local time are the same value.
    if (DebugClock())
        TimerGetLocalTime(pTime);
    else
        GetSystemTime(pTime);
}

void TimerGetSystemTimeAsFileTime(FILETIME* pTime)
{
    if (!DebugClock())
    {
        GetSystemTimeAsFileTime(pTime);
        return;
    }
    SYSTEMTIME local;
    TimerGetLocalTime(&local);
    SystemTimeToFileTime(&local, pTime);
}

int64_t TimerTime(int64_t* pTime)
{
    if (!DebugClock())
    {
        int64_t now = static_cast<int64_t>(time(nullptr));
        if (pTime)
            *pTime = now;
        return now;
    }
    tm start = {};
    start.tm_year = kDebugStartDate.wYear - 1900;
    start.tm_mon = kDebugStartDate.wMonth - 1;
    start.tm_mday = kDebugStartDate.wDay;
    start.tm_hour = kDebugStartDate.wHour;
    start.tm_min = kDebugStartDate.wMinute;
    start.tm_sec = kDebugStartDate.wSecond;
    // -1 lets mktime decide daylight saving for the start date, which it reads as local time.
    start.tm_isdst = -1;
    // Whole seconds only: 2,999 ms adds 2.
    return static_cast<int64_t>(mktime(&start)) + GlobalMilliseconds() / 1000;
}

DWORD TimerGetTickCount()
{
    if (DebugClock())
        return static_cast<DWORD>(GlobalMilliseconds());
    return timeGetTime();
}

BOOL TimerQueryPerformanceCounter(LARGE_INTEGER* pCount)
{
    if (!DebugClock())
        return QueryPerformanceCounter(pCount);
    // Milliseconds, paired with the frequency of 1000 below, so counter divided by frequency still
    // gives seconds.
    pCount->QuadPart = GlobalMilliseconds();
    return TRUE;
}

BOOL TimerQueryPerformanceFrequency(LARGE_INTEGER* pFrequency)
{
    if (!DebugClock())
        return QueryPerformanceFrequency(pFrequency);
    pFrequency->QuadPart = 1000;
    return TRUE;
}
