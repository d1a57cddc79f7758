#include "Product/FixedSteps.h"

#include <algorithm>
#include <limits>

namespace
{
const float kLongestFrame = 0.099999994f;
const float kStep = 0.01f;
} // namespace

void RunFixedSteps(float& accumulator, float frameDelta, const std::function<void(float)>& step)
{
    // A frame time that is not finite and not negative counts as 0: NaN
    // would stay in the accumulator for good, a negative time build a debt.
    if (!(frameDelta >= 0.0f && frameDelta <= std::numeric_limits<float>::max()))
        frameDelta = 0.0f;
    accumulator += std::min(frameDelta, kLongestFrame);
    float size = kStep;
    while (accumulator >= size)
    {
        if (accumulator - size < size)
            size = accumulator;
        step(size);
        accumulator -= size;
    }
}
