#pragma once
// Clock functions that follow the global debug timer in timer mode 1
// (starting at 1 August 2022, 01:35:25 local time) and the system otherwise.

#include <windows.h>

#include <cstdint>

void TimerGetLocalTime(SYSTEMTIME* pTime);
void TimerGetSystemTime(SYSTEMTIME* pTime);
void TimerGetSystemTimeAsFileTime(FILETIME* pTime);
int64_t TimerTime(int64_t* pTime);
DWORD TimerGetTickCount();
BOOL TimerQueryPerformanceCounter(LARGE_INTEGER* pCount);
BOOL TimerQueryPerformanceFrequency(LARGE_INTEGER* pFrequency);
