/*
 * Evaluates by linear ramps; a length not over a + b moves the ramps' meeting point to a·L/(a+b):
 * with a 2, b 2 and L 2 they meet at 1, each halfway up.
 */
#include "SpeedProfile.h"

float SpeedProfile::Evaluate(float p, float L) const
{
    const float a = m_AccelerationDist;
    const float b = m_DecelerationDist;
    float accelerationEnd = a;
    float decelerationLength = b;
    // Negated, so a NaN length also takes this branch.
    if (!(L > a + b))
    {
        accelerationEnd = a + b > 0.0f ? a * L / (a + b) : 0.0f;
        decelerationLength = L - accelerationEnd;
    }
    float value = m_Max;
    if (a > 0.0f && p < accelerationEnd)
        value = (1.0f - p / a) * m_Min + (p / a) * m_Max;
    // Inclusive, so that where shortened ramps meet the value is theirs.
    const float r = L - p;
    if (b > 0.0f && r <= decelerationLength)
        value = (1.0f - r / b) * m_Min + (r / b) * m_Max;
    return value;
}
