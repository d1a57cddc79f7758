/*
 * Runs a clock off a source timer at an adjustable speed. Each GetTime call adds the source time
 * elapsed since the last call, multiplied by the current speed, to the local time. So a speed
 * change takes effect only from the moment it is made.
 */
#include "Platform/LocalTimer.h"

CLocalTimer::CLocalTimer(float fSpeed, float fStartTime, CTimer* pSource)
    : m_fSpeed(fSpeed), m_fLocalTime(fStartTime), m_fLastSourceTime(pSource->GetTime()), m_pSource(pSource)
{
}

void CLocalTimer::SetSpeed(float fSpeed)
{
    // Brings the local time up to now at the old speed before the speed changes. Example: at speed
    // 2, after the source has moved 0.5, the local time has gained 1.0. Without this step that
    // stretch would be credited at the new speed.
    GetTime();
    m_fSpeed = fSpeed;
}

double CLocalTimer::GetTime()
{
    double t = m_pSource->GetTime();
    m_fLocalTime += (t - m_fLastSourceTime) * m_fSpeed;
    m_fLastSourceTime = t;
    return m_fLocalTime;
}

void CLocalTimer::Reset(float fTime)
{
    m_fLocalTime = fTime;
    m_fLastSourceTime = m_pSource->GetTime();
}
