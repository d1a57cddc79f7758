/*
 * Checks CFrameRateLimiter against a clock the test moves by hand. The expectations show that a
 * due frame restarts the clock from the time left past the due moment, so late passes do not lower
 * the average rate.
 */
#include "FrameRateLimiter.h"
#include "Platform/Timer.h"

#include <gtest/gtest.h>

namespace
{
// A clock the test moves by hand; Reset restarts it from the given time.
class CManualClock : public CTimer
{
public:
    double GetTime() override { return m_Time; }
    void Reset(float fTime) override { m_Time = fTime; }
    void Advance(double seconds) { m_Time += seconds; }

private:
    double m_Time = 0.0;
};
}

TEST(FrameRateLimiter, DueOncePerIntervalKeepingTheTimePastTheDueMoment)
{
    CManualClock clock;
    CFrameRateLimiter limiter(&clock);

    clock.Advance(0.020);
    EXPECT_FALSE(limiter.IsFrameDue(30.0f));
    EXPECT_DOUBLE_EQ(clock.GetTime(), 0.020) << "a pass before the due moment leaves the clock alone";

    // 40 ms after the last due moment: due, with 6.7 ms credit for the next frame.
    clock.Advance(0.020);
    EXPECT_TRUE(limiter.IsFrameDue(30.0f));
    EXPECT_NEAR(clock.GetTime(), 0.040 - 1.0 / 30.0, 1e-6);

    // The clock restarted at about 0.0067 s, so 0.0327 s is still short of 1/30 s, and 0.0337 s is
    // past it.
    clock.Advance(0.026);
    EXPECT_FALSE(limiter.IsFrameDue(30.0f));
    clock.Advance(0.001);
    EXPECT_TRUE(limiter.IsFrameDue(30.0f));
}

TEST(FrameRateLimiter, AverageRateStaysAtTheLimit)
{
    struct Case
    {
        float fMaxFrameRate;
        double passSeconds;
    };
    const Case cases[] = {{30.0f, 0.001}, {25.0f, 0.001}, {30.0f, 0.007}, {25.0f, 0.013}};
    for (const Case& c : cases)
    {
        CManualClock clock;
        CFrameRateLimiter limiter(&clock);
        int nFrames = 0;
        // Ten seconds of passes, e.g. 10000 passes of 1 ms.
        const int nPasses = static_cast<int>(10.0 / c.passSeconds);
        for (int i = 0; i < nPasses; ++i)
        {
            clock.Advance(c.passSeconds);
            if (limiter.IsFrameDue(c.fMaxFrameRate))
                ++nFrames;
        }
        // The carried-over time keeps coarse passes, such as 13 ms at 25 fps, within one frame of
        // rate × 10 (250).
        EXPECT_NEAR(nFrames, c.fMaxFrameRate * 10.0, 1.0) << c.fMaxFrameRate << " fps, passes " << c.passSeconds;
    }
}
