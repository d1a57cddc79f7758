#pragma once
// A swimmer's speed phases: it speeds up for a random time, then slows
// down for a random time, and so on, its speed kept between the minimum and
// maximum. The speed itself stays with the swimmer.
//
//   CSpeedPhases phases;
//   phases.SetLimits(10.0f, 2.0f, 1.0f, 2.0f, 10.0f, 5.0f, 60.0f, 10.0f);
//   phases.StartRandomPhase();
//   if (phases.Step(dt, m_Speed) == CSpeedPhases::Phase::Accelerating) ...
//
// Random values come from the C library's rand. Main thread only.

class CSpeedPhases
{
public:
    enum class Phase
    {
        None,
        Accelerating,
        Decelerating
    };

    // The running phase timers are left as they are.
    void SetLimits(float fAcceleration, float fAccelerationTimeMax, float fAccelerationTimeMin, float fDeceleration,
                   float fDecelerationTimeMax, float fDecelerationTimeMin, float fMaxSpeed, float fMinSpeed);
    // Either phase at even odds, for a random time within its limits.
    void StartRandomPhase();
    // Runs dt seconds of the current phase on the speed, starts the other
    // phase once the current one's time is up, and clamps the speed to its
    // limits. Returns the phase that ran (None when neither timer is left).
    Phase Step(float dt, float& speed);

    float GetAccelerationTimer() const { return m_AccelerationTimer; }
    float GetDecelerationTimer() const { return m_DecelerationTimer; }
    float GetMaxSpeed() const { return m_MaxSpeed; }
    float GetMinSpeed() const { return m_MinSpeed; }

private:
    float m_Acceleration = 10.0f;
    float m_AccelerationTimeMax = 2.0f;
    float m_AccelerationTimeMin = 1.0f;
    float m_AccelerationTimer = 2.0f;
    float m_Deceleration = 2.0f;
    float m_DecelerationTimeMax = 10.0f;
    float m_DecelerationTimeMin = 5.0f;
    float m_DecelerationTimer = 0.0f;
    float m_MaxSpeed = 60.0f;
    float m_MinSpeed = 10.0f;
};
