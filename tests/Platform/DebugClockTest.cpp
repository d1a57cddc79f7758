// Timer mode 1 is process-wide and set before the first timer exists, so
// these cases run in their own test program invocation (ctest runs each
// case in a fresh process).
#include "Platform/Timer.h"
#include "Platform/TimerClock.h"

#include <gtest/gtest.h>

TEST(DebugClock, FollowsGlobalDebugTimerFromFixedDate)
{
    UseDebugTimer();
    CTimer* timer = GetGlobalTimer();
    timer->SetSpeed(0.25f);
    for (int i = 0; i < 16; ++i)
        timer->Update();

    SYSTEMTIME local;
    TimerGetLocalTime(&local);
    EXPECT_EQ(local.wYear, 2022);
    EXPECT_EQ(local.wMonth, 8);
    EXPECT_EQ(local.wDay, 1);
    EXPECT_EQ(local.wDayOfWeek, 1);
    EXPECT_EQ(local.wHour, 1);
    EXPECT_EQ(local.wMinute, 35);
    EXPECT_EQ(local.wSecond, 29);
    EXPECT_EQ(local.wMilliseconds, 0);

    LARGE_INTEGER count, frequency;
    EXPECT_TRUE(TimerQueryPerformanceFrequency(&frequency));
    EXPECT_EQ(frequency.QuadPart, 1000);
    EXPECT_TRUE(TimerQueryPerformanceCounter(&count));
    EXPECT_EQ(count.QuadPart, 4000);
    EXPECT_EQ(TimerGetTickCount(), 4000u);

    int64_t start = TimerTime(nullptr);
    timer->Update();
    EXPECT_EQ(TimerTime(nullptr), start);
    DeleteGlobalTimer();
}
