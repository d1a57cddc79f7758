/*
 * Checks the timer classes against sources whose time the test moves by hand, so every expected
 * reading can be worked out exactly. CLocalTimer and CAdjustableLocalTimer read a CManualTimer
 * passed by pointer. CGlobalRealTimer takes its source as a template argument, so it reads the
 * static CManualSource clock, and each case sets that clock before building the timer. The debug
 * timer steps by a fixed amount per Update, and the multimedia timer is checked against real
 * elapsed time.
 */
#include "Platform/AdjustableLocalTimer.h"
#include "Platform/GlobalDebugTimer.h"
#include "Platform/GlobalRealTimer.h"
#include "Platform/LocalTimer.h"
#include "Platform/MultimediaTimer.h"
#include "Platform/TimerClock.h"

#include <gtest/gtest.h>

namespace
{
// A source whose time the test sets.
class CManualSource : public CTimer
{
public:
    // Returns the shared static, so every CGlobalRealTimer<CManualSource> reads the one clock the
    // case sets, whatever source object it holds.
    double GetTime() override { return s_fNow; }
    void Reset(float) override {}
    static double s_fNow;
};
double CManualSource::s_fNow = 0.0;

class CManualTimer : public CTimer
{
public:
    double GetTime() override { return m_fNow; }
    // Fixed values that CLocalTimer is expected to pass through unchanged (checked at the second
    // pair of reads below).
    double GetFrameDelta() override { return 0.25; }
    double GetAverageFrameTime() override { return 0.5; }
    double m_fNow = 0.0;
};
}

TEST(LocalTimer, FollowsSourceAtOwnSpeed)
{
    CManualTimer source;
    source.m_fNow = 1.0;
    // Speed 2, starting at 10 while the source reads 1.0; at 1.5 the time is 10 + 0.5 * 2 = 11.
    CLocalTimer local(2.0f, 10.0f, &source);
    source.m_fNow = 1.5;
    EXPECT_DOUBLE_EQ(local.GetTime(), 11.0);
    local.SetSpeed(1.0f);
    source.m_fNow = 2.0;
    EXPECT_DOUBLE_EQ(local.GetTime(), 11.5);
    EXPECT_DOUBLE_EQ(local.GetFrameDelta(), 0.25);
    EXPECT_DOUBLE_EQ(local.GetAverageFrameTime(), 0.5);

    // Restarts at 3 from source time 2.0, so at 4.0 it reads 3 + 2 * 1 = 5.
    local.Reset(3.0f);
    source.m_fNow = 4.0;
    EXPECT_DOUBLE_EQ(local.GetTime(), 5.0);
}

// Time that passed before a speed change counts at the old speed, even when
// nobody read the timer in between; only later time runs at the new one.
TEST(LocalTimer, SpeedChangeKeepsTheTimeAlreadyElapsed)
{
    CManualTimer source;
    source.m_fNow = 1.0;
    CLocalTimer local(2.0f, 10.0f, &source);
    struct Step
    {
        double fSourceTime;  // where the source has moved, unread
        float fNewSpeed;     // then the speed changes
    };
    const Step steps[] = {
        {3.0, 0.5f},  // 2 s at speed 2
        {5.0, 0.0f},  // 2 s at speed 0.5
        {9.0, 1.0f},  // 4 s stopped
    };
    for (const Step& step : steps)
    {
        source.m_fNow = step.fSourceTime;
        local.SetSpeed(step.fNewSpeed);
    }
    source.m_fNow = 10.0;  // 1 s at speed 1
    // 10 start, 2 s * 2 = 4, 2 s * 0.5 = 1, 4 s * 0 = 0, then 1 s * 1 = 1, giving 16.
    EXPECT_DOUBLE_EQ(local.GetTime(), 10.0 + 4.0 + 1.0 + 0.0 + 1.0);
}

TEST(AdjustableLocalTimer, NewSpeedCoversTimeSinceLastRead)
{
    CManualTimer source;
    source.m_fNow = 10.0;
    CAdjustableLocalTimer timer(&source);
    // Starts at 0 whatever the source reads at construction.
    EXPECT_DOUBLE_EQ(timer.GetTime(), 0.0);
    source.m_fNow = 12.0;
    // The 2 s since the last read are counted at the new speed 3, giving 6.
    timer.SetSpeed(3.0f);
    EXPECT_DOUBLE_EQ(timer.GetTime(), 6.0);
    // Adjust shifts the reading by its argument: 6 - 1.5 = 4.5.
    timer.Adjust(-1.5f);
    EXPECT_DOUBLE_EQ(timer.GetTime(), 4.5);
    EXPECT_DOUBLE_EQ(timer.GetAverageFrameTime(), 0.0);
}

TEST(GlobalRealTimer, AdvancesOnlyOnUpdate)
{
    CManualSource::s_fNow = 100.0;
    CGlobalRealTimer<CManualSource> timer;
    CManualSource::s_fNow = 100.5;
    // The source has moved 0.5 s, but without Update the reading stays at 0.
    EXPECT_DOUBLE_EQ(timer.GetTime(), 0.0);
    timer.Update();
    EXPECT_DOUBLE_EQ(timer.GetTime(), 0.5);
    EXPECT_DOUBLE_EQ(timer.GetFrameDelta(), 0.5);

    // At speed 2 the next 0.5 s of source time becomes a frame of 1.0, so the time reaches 0.5 +
    // 1.0.
    timer.SetSpeed(2.0f);
    CManualSource::s_fNow = 101.0;
    timer.Update();
    EXPECT_DOUBLE_EQ(timer.GetTime(), 1.5);
    EXPECT_DOUBLE_EQ(timer.GetFrameDelta(), 1.0);
}

TEST(GlobalRealTimer, AverageFrameTimeSinceReset)
{
    CManualSource::s_fNow = 0.0;
    CGlobalRealTimer<CManualSource> timer;
    timer.Reset(0.0f);
    EXPECT_DOUBLE_EQ(timer.GetAverageFrameTime(), 0.0);
    for (int i = 1; i <= 4; ++i)
    {
        CManualSource::s_fNow = 0.025 * i;
        timer.Update();
    }
    // Four updates 0.025 s apart: 0.1 s over four frames.
    EXPECT_NEAR(timer.GetAverageFrameTime(), 0.025, 1e-12);
}

TEST(GlobalRealTimer, PauseSkipsPausedSpan)
{
    CManualSource::s_fNow = 0.0;
    CGlobalRealTimer<CManualSource> timer;
    CManualSource::s_fNow = 1.0;
    timer.Update();
    timer.Pause();
    // Pause clears the frame delta at once, before any further Update.
    EXPECT_DOUBLE_EQ(timer.GetFrameDelta(), 0.0);
    CManualSource::s_fNow = 6.0;
    timer.Update();
    // The 5 s that passed while paused are not added.
    EXPECT_DOUBLE_EQ(timer.GetTime(), 1.0);
    timer.Resume();
    CManualSource::s_fNow = 6.25;
    timer.Update();
    EXPECT_DOUBLE_EQ(timer.GetTime(), 1.25);
    EXPECT_DOUBLE_EQ(timer.GetFrameDelta(), 0.25);
    // The paused span is not part of the average: 2 frames over 1.25 s.
    EXPECT_DOUBLE_EQ(timer.GetAverageFrameTime(), 0.625);
}

TEST(GlobalDebugTimer, FixedSteps)
{
    CGlobalDebugTimer timer;
    // The default step is a float widened to double, so the expected value is cast the same way.
    EXPECT_DOUBLE_EQ(timer.GetFrameDelta(), static_cast<double>(0.01f));
    timer.SetSpeed(0.04f);
    for (int i = 0; i < 25; ++i)
        timer.Update();
    // SetSpeed sets the step here: 25 updates of 0.04 reach 1.0.
    EXPECT_NEAR(timer.GetTime(), 1.0, 1e-6);
    timer.Pause();
    timer.Update();
    // Pause does not stop this timer: one more Update still adds 0.04.
    EXPECT_NEAR(timer.GetTime(), 1.04, 1e-6);
}

TEST(MultimediaTimer, SpeedChangeDoesNotJump)
{
    CMultimediaTimer timer;
    timer.Reset(3.0f);
    double before = timer.GetTime();
    timer.SetSpeed(2.0f);
    double after = timer.GetTime();
    // Changing speed keeps the current reading within 0.05 instead of rescaling the time already
    // elapsed.
    EXPECT_NEAR(after, before, 0.05);
    Sleep(100);
    // 100 ms at speed 2 should add about 0.2; 0.15 leaves room for timing slack.
    EXPECT_GT(timer.GetTime(), after + 0.15);
}
