#include "Product/SpeedPhases.h"

#include <gtest/gtest.h>

namespace
{
using Phase = CSpeedPhases::Phase;

TEST(SpeedPhasesTest, EachStepReportsThePhaseThatRanAndClampsTheSpeed)
{
    // Phases of exactly 1 s after the first (2 s) acceleration, +10 and -5
    // per second, the speed kept within [36, 40].
    CSpeedPhases phases;
    phases.SetLimits(10.0f, 1.0f, 1.0f, 5.0f, 1.0f, 1.0f, 40.0f, 36.0f);
    struct Step
    {
        Phase phase;
        float fSpeed;
    };
    const Step steps[] = {
        {Phase::Accelerating, 36.0f},  // 27.5 lifted to the minimum
        {Phase::Accelerating, 40.0f},  // 43.5 cut to the maximum
        {Phase::Accelerating, 40.0f},  // its time ends inside this step
        {Phase::Decelerating, 36.25f}, // then 5 down per second
        {Phase::Decelerating, 36.0f},  // 32.5 lifted; its time ends here
        {Phase::Accelerating, 40.0f},
    };
    float speed = 20.0f;
    int i = 0;
    for (const Step& step : steps)
    {
        EXPECT_EQ(phases.Step(0.75f, speed), step.phase) << "step " << i;
        EXPECT_FLOAT_EQ(speed, step.fSpeed) << "step " << i;
        EXPECT_NE(phases.GetAccelerationTimer() > 0.0f, phases.GetDecelerationTimer() > 0.0f) << "step " << i;
        ++i;
    }
}
}
