#include "Product/FixedSteps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

TEST(FixedStepsTest, FramesRunInStepsOfAHundredthWithTheRemainderLast)
{
    const struct
    {
        std::vector<float> frames;
        std::vector<float> steps;
        float accumulator;
    } cases[] = {
        // Capped at 0.099999994: ten steps, the last absorbing the rounding.
        {{0.5f}, std::vector<float>(10, 0.01f), 0.0f},
        {{0.004f, 0.004f, 0.004f}, {0.012f}, 0.0f},
        {{0.004f}, {}, 0.004f},
        {{0.025f}, {0.01f, 0.015f}, 0.0f},
        {{0.0f}, {}, 0.0f},
        // A frame time that is not finite and not negative counts as 0: the
        // pod neither stops for good nor waits out a debt.
        {{0.004f, std::nanf(""), 0.008f}, {0.012f}, 0.0f},
        {{std::numeric_limits<float>::infinity(), 0.004f}, {}, 0.004f},
        {{-1.0f, 0.012f}, {0.012f}, 0.0f},
    };
    for (const auto& c : cases)
    {
        float accumulator = 0.0f;
        std::vector<float> steps;
        for (float frame : c.frames)
            RunFixedSteps(accumulator, frame, [&steps](float dt) { steps.push_back(dt); });
        ASSERT_EQ(steps.size(), c.steps.size()) << c.frames.front();
        for (size_t i = 0; i < steps.size(); ++i)
            EXPECT_NEAR(steps[i], c.steps[i], 1e-6f) << c.frames.front() << " step " << i;
        EXPECT_FLOAT_EQ(accumulator, c.accumulator) << c.frames.front();
    }
}

TEST(FixedStepsTest, ALongFrameAdvancesByTheCapExactly)
{
    float accumulator = 0.0f;
    float total = 0.0f;
    RunFixedSteps(accumulator, 0.5f, [&total](float dt) { total += dt; });
    EXPECT_NEAR(total, 0.099999994f, 1e-6f);
    EXPECT_EQ(accumulator, 0.0f);
}
