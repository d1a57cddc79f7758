/*
 * Checks the math helpers: RandomFloat and RandomInt stay within bounds given in either order,
 * RandomInt reaches both ends, and draws repeat under the same srand seed; WrapAngleTwoPi maps an
 * angle into one turn and gives NaN for infinite or NaN input; TruncateToRange cuts toward zero
 * and clamps into a range, counting NaN as zero.
 */
#include "Platform/MathUtils.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>

namespace
{
// 2π rounded to a float; the wrap cases compare within 1e-5, which covers this rounding.
constexpr float TWO_PI = 6.2831855f;
}

TEST(RandomFloat, StaysWithinBoundsInEitherOrder)
{
    struct Case
    {
        float a, b;
    };
    const Case cases[] = {{0.0f, 1.0f}, {-5.0f, 5.0f}, {10.0f, 2.0f}, {3.5f, 3.5f}};
    // A fixed seed makes every run draw the same values, so a failure repeats on rerun.
    srand(7);
    for (const Case& c : cases)
    {
        const float low = c.a < c.b ? c.a : c.b;
        const float high = c.a < c.b ? c.b : c.a;
        for (int i = 0; i < 2000; ++i)
        {
            const float value = RandomFloat(c.a, c.b);
            ASSERT_GE(value, low) << c.a << ".." << c.b;
            ASSERT_LE(value, high) << c.a << ".." << c.b;
        }
    }
    // A range of one value returns that value exactly.
    EXPECT_EQ(RandomFloat(3.5f, 3.5f), 3.5f);
}

TEST(RandomFloat, FollowsTheSeed)
{
    srand(11);
    const float first = RandomFloat(0.0f, 100.0f);
    srand(11);
    EXPECT_EQ(RandomFloat(0.0f, 100.0f), first);
}

TEST(RandomInt, ReachesBothBoundsAndNothingElse)
{
    struct Case
    {
        int a, b;
    };
    // The cases cover reversed bounds, a single value and negative ranges; with 1000 draws each
    // must hit both ends, so a range that left out either end would fail.
    const Case cases[] = {{1, 3}, {-2, 2}, {4, 1}, {5, 5}, {-1, -2}};
    srand(3);
    for (const Case& c : cases)
    {
        const int low = c.a < c.b ? c.a : c.b;
        const int high = c.a < c.b ? c.b : c.a;
        bool sawLow = false, sawHigh = false;
        for (int i = 0; i < 1000; ++i)
        {
            const int value = RandomInt(c.a, c.b);
            ASSERT_GE(value, low) << c.a << ".." << c.b;
            ASSERT_LE(value, high) << c.a << ".." << c.b;
            sawLow |= value == low;
            sawHigh |= value == high;
        }
        EXPECT_TRUE(sawLow && sawHigh) << c.a << ".." << c.b;
    }
}

TEST(WrapAngleTwoPi, BringsAnglesIntoOneTurn)
{
    struct Case
    {
        float angle, expected;
    };
    // As a worked case, -3·2π - 1 lies three turns and one radian below 0 and comes back as 2π -
    // 1.
    const Case cases[] = {
        {0.0f, 0.0f},
        {1.0f, 1.0f},
        {-0.5f, TWO_PI - 0.5f},
        {TWO_PI, 0.0f},
        {TWO_PI + 1.0f, 1.0f},
        {-3.0f * TWO_PI - 1.0f, TWO_PI - 1.0f},
        // So little below 0 that adding a turn rounds to a whole turn.
        {-1e-8f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(WrapAngleTwoPi(c.angle), c.expected, 1e-5f) << c.angle;
}

// An angle that is not finite lies in no turn.
TEST(WrapAngleTwoPi, HasNoAnswerForAnAngleThatIsNotFinite)
{
    // Both infinities and NaN must come back as NaN.
    for (const float angle : {HUGE_VALF, -HUGE_VALF, std::nanf("")})
        EXPECT_TRUE(std::isnan(WrapAngleTwoPi(angle))) << angle;
}

TEST(TruncateToRange, EveryValueGivesAWholeNumberInTheRange)
{
    const double nan = std::nan("");
    const double infinity = HUGE_VAL;
    struct Case
    {
        double value;
        int low, high, expected;
    };
    // Truncation goes toward zero, so -2.9 gives -2; the range then clamps, so -0.5 in [0, 10]
    // gives 0 and 1e9 in [0, 64] gives 64. Values beyond int's range and the infinities land on
    // the nearest end of the range.
    const Case cases[] = {
        {2.9, 0, 10, 2},
        {-2.9, -10, 10, -2},
        {-0.5, 0, 10, 0},
        {-3.0, 0, 10, 0},
        {1e9, 0, 64, 64},
        {1e30, INT_MIN, INT_MAX, INT_MAX},
        {-1e30, INT_MIN, INT_MAX, INT_MIN},
        {infinity, 1, 8, 8},
        {-infinity, 1, 8, 1},
        {nan, 0, 10, 0},
        // NaN counts as 0, which a range above 0 lifts to its low end.
        {nan, 1, 10, 1},
        {nan, -5, -1, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TruncateToRange(c.value, c.low, c.high), c.expected)
            << c.value << " in [" << c.low << ", " << c.high << "]";
}
