#pragma once
// A value that ramps up from the minimum over the acceleration distance,
// holds the maximum and ramps down over the deceleration distance before
// the end of a length. A length shorter than both distances splits in
// their ratio, so the ramps meet with equal values. Serves a unit's speed
// along its path and its turning rate over a turn.

struct SpeedProfile
{
    float m_Max;
    float m_Min;
    float m_AccelerationDist;
    float m_DecelerationDist;

    // The value at position p of a length L. Zero distances or a zero
    // length give no ramp to divide by.
    float Evaluate(float p, float L) const;
};
