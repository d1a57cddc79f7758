/*
 * Tests the single-function AppTimer clock. It is driven by command codes: unknown codes give −1,
 * start and stop give 0, and getting the app time leaves out the time the clock spent stopped.
 */
#include "Platform/AppTimer.h"

#include <windows.h>

#include <gtest/gtest.h>

TEST(AppTimer, UnknownCommandsGiveMinusOne)
{
    for (int command : {0, 3, 4, 6, -1})
        EXPECT_EQ(AppTimer(command), -1.0f) << command;
    EXPECT_EQ(AppTimer(APPTIMER_START), 0.0f);
    EXPECT_EQ(AppTimer(APPTIMER_STOP), 0.0f);
}

TEST(AppTimer, StandsStillWhileStoppedAndContinuesFromThere)
{
    AppTimer(APPTIMER_START);
    Sleep(20);
    AppTimer(APPTIMER_STOP);
    float stopped = AppTimer(APPTIMER_GETAPPTIME);
    EXPECT_GT(stopped, 0.0f);
    Sleep(200);
    // The 200 ms spent stopped, and a second STOP, both leave the time unchanged.
    EXPECT_EQ(AppTimer(APPTIMER_GETAPPTIME), stopped);
    AppTimer(APPTIMER_STOP);
    EXPECT_EQ(AppTimer(APPTIMER_GETAPPTIME), stopped);

    AppTimer(APPTIMER_START);
    float resumed = AppTimer(APPTIMER_GETAPPTIME);
    EXPECT_GE(resumed, stopped);
    EXPECT_LT(resumed - stopped, 0.1f) << "the stopped 200 ms must not count";
    Sleep(20);
    EXPECT_GT(AppTimer(APPTIMER_GETAPPTIME), resumed);
}

TEST(AppTimer, StartingARunningClockKeepsItsTime)
{
    AppTimer(APPTIMER_START);
    float before = AppTimer(APPTIMER_GETAPPTIME);
    // A START on a running clock keeps its time: it neither goes back nor jumps ahead.
    AppTimer(APPTIMER_START);
    float after = AppTimer(APPTIMER_GETAPPTIME);
    EXPECT_GE(after, before);
    EXPECT_LT(after - before, 0.5f);
}
