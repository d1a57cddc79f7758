#pragma once
// One scalar moved towards a target with bounded acceleration, speed and
// deceleration: the accelerate, cruise, decelerate profile, planned once per
// new target as a queue of timed phases that Update consumes. The position
// is the integral of the phases and is never snapped to the target.
//
//   CMotionProfile jaw(0.0f, 15.0f, 15.0f, 15.0f);  // position, speed, acc, dec
//   jaw.SetTarget(10.0f);
//   jaw.Update(dt);                                 // every frame
//   float angle = jaw.GetPosition();

#include <deque>

struct TMotionPhase
{
    enum EType
    {
        ACCELERATE = 0,
        DECELERATE = 1,
        CRUISE = 2,
    };

    int m_Type;
    float m_Duration;  // seconds
    float m_Direction; // +1 or -1
};

class CMotionProfile
{
public:
    CMotionProfile();
    CMotionProfile(float position, float maxSpeed, float acceleration, float deceleration);

    // The value already held as target is ignored.
    void SetTarget(float target);
    void Update(float dt);
    // Each ends the move at once; the speed keeps its value.
    void Stop();
    void SetPosition(float position);
    void SetMaxSpeed(float maxSpeed);
    // Values not above 0 are ignored.
    void SetAcceleration(float acceleration);
    void SetDeceleration(float deceleration);

    float GetPosition() const { return m_Position; }
    float GetTarget() const { return m_Target; }
    float GetSpeed() const { return m_Speed; }
    bool IsMoving() const { return !m_Phases.empty(); }
    const std::deque<TMotionPhase>& GetPhases() const { return m_Phases; }

private:
    void PlanMove(float from, float speed, float to);
    // Runs the front phase for as much of the budget as it lasts.
    void Step(float& dt);
    void ClearPhases();
    const TMotionPhase& GetFrontPhase() const { return m_Phases.front(); }
    void PopPhase() { m_Phases.pop_front(); }
    float BrakingDistance(float speed) const;

    std::deque<TMotionPhase> m_Phases;
    float m_PhaseTime = 0.0f;
    float m_Direction = 1.0f;
    float m_Target;
    float m_Position;
    float m_Speed = 0.0f;
    float m_MaxSpeed;
    float m_Acceleration;
    float m_Deceleration;
};
