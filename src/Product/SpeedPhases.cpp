/*
 * Drives a speed through alternating acceleration and deceleration phases of random length within
 * set limits. StartRandomPhase picks the first phase by a coin toss on rand(). Step then applies
 * the running phase, starts the other phase when its timer runs out, and clamps the speed. Until
 * StartRandomPhase runs, both timers may be 0, and Step then only clamps.
 */
#include "Product/SpeedPhases.h"

#include "Platform/MathUtils.h"

#include <algorithm>
#include <cstdlib>

void CSpeedPhases::SetLimits(float fAcceleration, float fAccelerationTimeMax, float fAccelerationTimeMin,
                             float fDeceleration, float fDecelerationTimeMax, float fDecelerationTimeMin,
                             float fMaxSpeed, float fMinSpeed)
{
    m_Acceleration = fAcceleration;
    m_AccelerationTimeMax = fAccelerationTimeMax;
    m_AccelerationTimeMin = fAccelerationTimeMin;
    m_Deceleration = fDeceleration;
    m_DecelerationTimeMax = fDecelerationTimeMax;
    m_DecelerationTimeMin = fDecelerationTimeMin;
    m_MaxSpeed = fMaxSpeed;
    m_MinSpeed = fMinSpeed;
}

void CSpeedPhases::StartRandomPhase()
{
    if (rand() / 32767.0f > 0.5f)
    {
        m_AccelerationTimer = RandomFloat(m_AccelerationTimeMin, m_AccelerationTimeMax);
        m_DecelerationTimer = 0.0f;
    }
    else
    {
        m_AccelerationTimer = 0.0f;
        m_DecelerationTimer = RandomFloat(m_DecelerationTimeMin, m_DecelerationTimeMax);
    }
}

CSpeedPhases::Phase CSpeedPhases::Step(float dt, float& speed)
{
    Phase phase = Phase::None;
    if (m_AccelerationTimer > 0.0f)
    {
        phase = Phase::Accelerating;
        m_AccelerationTimer -= dt;
        // The whole dt is applied, even when the timer runs out within it.
        speed += dt * m_Acceleration;
        if (m_AccelerationTimer <= 0.0f)
            m_DecelerationTimer = RandomFloat(m_DecelerationTimeMin, m_DecelerationTimeMax);
    }
    else if (m_DecelerationTimer > 0.0f)
    {
        phase = Phase::Decelerating;
        m_DecelerationTimer -= dt;
        speed -= dt * m_Deceleration;
        if (m_DecelerationTimer <= 0.0f)
            m_AccelerationTimer = RandomFloat(m_AccelerationTimeMin, m_AccelerationTimeMax);
    }
    speed = std::min(m_MaxSpeed, speed);
    // The minimum is applied last, so it wins if the limits cross. With a maximum of 60, a speed
    // of 62 becomes 60.
    if (speed < m_MinSpeed)
        speed = m_MinSpeed;
    return phase;
}
