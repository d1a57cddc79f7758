#pragma once
// Tests on time run on a fresh debug global timer that they set to exact
// times (GetGlobalTimer()->Reset(t)); whoever starts it deletes it at the end.

#include "Platform/Timer.h"

#include <gtest/gtest.h>

// A new debug global timer at 0 s in place of any earlier one.
inline void StartDebugTimer()
{
    DeleteGlobalTimer();
    UseDebugTimer();
    GetGlobalTimer()->Reset(0.0f);
}

class DebugTimerTest : public ::testing::Test
{
protected:
    void SetUp() override { StartDebugTimer(); }
    void TearDown() override { DeleteGlobalTimer(); }
};
