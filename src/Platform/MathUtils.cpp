#include "Platform/MathUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

namespace
{
constexpr float TWO_PI = 6.2831855f;
}

float RandomFloat(float a, float b)
{
    return static_cast<float>(rand()) / 32767.0f * (b - a) + a;
}

int RandomInt(int a, int b)
{
    if (b < a)
        std::swap(a, b);
    // 64-bit span: b - a + 1 overflows int for the widest bounds.
    const long long span = static_cast<long long>(b) - a + 1;
    return static_cast<int>(a + rand() % span);
}

float WrapAngleTwoPi(float angle)
{
    if (!std::isfinite(angle))
        return std::numeric_limits<float>::quiet_NaN();
    float r = fmodf(angle, TWO_PI);
    if (r < 0.0f)
        r += TWO_PI;
    // A turn added to a tiny negative remainder rounds to a whole turn.
    return r < TWO_PI ? r : 0.0f;
}

int TruncateToRange(double value, int low, int high)
{
    if (std::isnan(value))
        value = 0.0;
    return static_cast<int>(std::trunc(std::min<double>(std::max<double>(value, low), high)));
}
