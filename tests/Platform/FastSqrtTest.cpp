/*
 * Checks FastSqrt against std::sqrt: exact at 0 and 4, and within one part in ten thousand of the
 * root from 1e-6 up to 1e12.
 */
#include "Platform/FastSqrt.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(FastSqrt, CloseToTheRootOverManyOrdersOfMagnitude)
{
    EXPECT_EQ(FastSqrt(0.0f), 0.0f);
    const float values[] = {1e-6f, 0.02f, 0.5f, 1.0f, 2.0f, 3.0f, 4.0f, 10.0f, 12345.678f, 1e12f};
    for (float value : values)
        EXPECT_NEAR(FastSqrt(value), std::sqrt(value), std::sqrt(value) * 1e-4f) << value;
    EXPECT_EQ(FastSqrt(4.0f), 2.0f);
}
