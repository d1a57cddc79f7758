#include "Product/FixedSteps.h"

#include <algorithm>

namespace
{
const float kLongestFrame = 0.099999994f;
const float kStep = 0.01f;
} // namespace

void RunFixedSteps(float& accumulator, float frameDelta, const std::function<void(float)>& step)
{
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
