/*
 * Moves one value towards a target with limited acceleration, deceleration and top speed, as a
 * queue of timed phases. SetTarget replans the queue from the current position and speed through
 * PlanMove. Update then consumes the elapsed time phase by phase through Step, which changes speed
 * and position. The setters for position and limits call Stop, which drops the plan but keeps the
 * speed.
 */
#include "Product/MotionProfile.h"

#include <algorithm>
#include <cmath>

CMotionProfile::CMotionProfile() : CMotionProfile(0.0f, 0.0f, 1.0f, 1.0f)
{
}

CMotionProfile::CMotionProfile(float position, float maxSpeed, float acceleration, float deceleration)
    : m_Target(position), m_Position(position), m_MaxSpeed(maxSpeed), m_Acceleration(acceleration),
      m_Deceleration(deceleration)
{
}

float CMotionProfile::BrakingDistance(float speed) const
{
    // The distance needed to stop: speed 10 at deceleration 5 gives 10.
    return fabsf((0.0f - speed * speed) / (2.0f * m_Deceleration));
}

void CMotionProfile::PlanMove(float from, float speed, float to)
{
    const float d = to - from;
    const float s = fabsf(d);
    const float sign = d >= 0.0f ? 1.0f : -1.0f;
    const float acc = m_Acceleration;
    const float dec = m_Deceleration;
    const float vmax = m_MaxSpeed;
    // Too close to brake before the target, so only a deceleration is planned.
    if (s <= BrakingDistance(speed))
    {
        m_Phases.push_back({TMotionPhase::DECELERATE, fabsf(0.0f - speed) / dec, sign});
        return;
    }
    // Without a cruise speed no distance can be covered: planning a cruise
    // at speed 0 would never end, so nothing is planned.
    if (vmax <= 0.0f)
        return;
    const float fullSpeedDistance = fabsf((vmax * vmax - speed * speed) / (2.0f * acc)) + BrakingDistance(vmax);
    if (s <= fullSpeedDistance)
    {
        // A triangular profile, whose peak speed is where accelerating and then braking cover
        // exactly s. With s 10, start speed 0 and both rates 5, the peak is about 7.07, reached
        // after 1.41 s.
        const float peak = sqrtf((2.0f * s * acc + speed * speed) / (acc / dec + 1.0f));
        m_Phases.push_back({TMotionPhase::ACCELERATE, fabsf(peak - speed) / acc, sign});
        m_Phases.push_back({TMotionPhase::DECELERATE, fabsf(0.0f - peak) / dec, sign});
        return;
    }
    // Otherwise a trapezoid: with s 10, start speed 0, both rates 5 and top speed 5, the plan is
    // to accelerate 1 s, cruise 1 s and brake 1 s.
    m_Phases.push_back({TMotionPhase::ACCELERATE, fabsf(vmax - speed) / acc, sign});
    m_Phases.push_back({TMotionPhase::CRUISE, std::max(0.0f, (s - fullSpeedDistance) / vmax), sign});
    m_Phases.push_back({TMotionPhase::DECELERATE, fabsf(0.0f - vmax) / dec, sign});
}

void CMotionProfile::SetTarget(float target)
{
    if (target == m_Target)
        return;
    m_Target = target;
    m_PhaseTime = 0.0f;
    ClearPhases();
    const float v = m_Speed;
    const float p = m_Position;
    const float d = target - p;
    const float sign = d >= 0.0f ? 1.0f : -1.0f;
    const float braking = BrakingDistance(v);
    // Moving, and either unable to stop before the target or pointed away from it: brake to a stop
    // first, then plan from rest.
    if (v != 0.0f && (fabsf(d) <= braking || sign != m_Direction))
    {
        const float stop = p + braking * m_Direction;
        PlanMove(p, v, stop);
        PlanMove(stop, 0.0f, target);
        return;
    }
    PlanMove(p, v, target);
}

void CMotionProfile::Step(float& dt)
{
    const TMotionPhase phase = GetFrontPhase();
    float slice = dt;
    // A phase that ends inside dt takes only its remaining time. The rest of dt goes back to
    // Update for the next phase.
    if (m_PhaseTime + dt >= phase.m_Duration)
    {
        slice = phase.m_Duration - m_PhaseTime;
        PopPhase();
        m_PhaseTime = 0.0f;
        dt = std::max(0.0f, dt - slice);
    }
    else
    {
        m_PhaseTime += dt;
        dt = 0.0f;
    }
    m_Direction = phase.m_Direction;
    switch (phase.m_Type)
    {
    case TMotionPhase::ACCELERATE:
        m_Speed = std::min(m_MaxSpeed, m_Speed + slice * m_Acceleration);
        break;
    case TMotionPhase::DECELERATE:
        m_Speed = std::max(0.0f, std::min(m_MaxSpeed, m_Speed - slice * m_Deceleration));
        break;
    case TMotionPhase::CRUISE:
        break;
    default:
        return;
    }
    // Position advances with the speed after this slice's change.
    m_Position += m_Speed * m_Direction * slice;
}

void CMotionProfile::Update(float dt)
{
    // Step reads the front phase, so the loop stops as soon as the queue is empty.
    while (dt != 0.0f && !m_Phases.empty())
        Step(dt);
}

void CMotionProfile::ClearPhases()
{
    m_Phases.clear();
}

void CMotionProfile::Stop()
{
    // The speed is left as it is, so a later SetTarget still brakes first if the value is moving.
    m_Target = m_Position;
    m_PhaseTime = 0.0f;
    m_Direction = 1.0f;
    ClearPhases();
}

void CMotionProfile::SetPosition(float position)
{
    m_Position = position;
    Stop();
}

void CMotionProfile::SetMaxSpeed(float maxSpeed)
{
    m_MaxSpeed = maxSpeed;
    Stop();
}

void CMotionProfile::SetAcceleration(float acceleration)
{
    // Non-positive rates are ignored, keeping the planning's divisors positive.
    if (acceleration <= 0.0f)
        return;
    m_Acceleration = acceleration;
    Stop();
}

void CMotionProfile::SetDeceleration(float deceleration)
{
    if (deceleration <= 0.0f)
        return;
    m_Deceleration = deceleration;
    Stop();
}
