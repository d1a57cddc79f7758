#pragma once
// The pod's per-frame driver: the frame's time (at most 0.099999994 s) is
// added to the accumulator and run in steps of 0.01 s, the last step of a
// frame taking the whole remainder (below 0.02 s), so the accumulator ends
// at 0; a frame with less than 0.01 s runs nothing and carries its time. A
// frame time that is not finite and non-negative counts as 0.

#include <functional>

void RunFixedSteps(float& accumulator, float frameDelta, const std::function<void(float)>& step);
