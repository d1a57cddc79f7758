/*
 * Turns frame time into a number of plankton starts and fills in each start. GetEmitCount draws a
 * fresh interval from the options' appear range after each start. Emit places the particle on a
 * disc around the source object and draws its other values from the same options.
 */
#include "PlanktonParticleSystem/ObjectParticleEmitter.h"

#include "PlanktonParticleSystem/ParticleOptions.h"
#include "Platform/MathUtils.h"
#include "SceneGraph/Object.h"

#include <cmath>

namespace
{
constexpr float kTwoPi = 6.2831855f;
}

int CObjectParticleEmitter::GetEmitCount(float dt)
{
    const float target = m_fAccumulatedTime + dt;
    if (target <= m_fInterval)
    {
        m_fAccumulatedTime = target;
        return 0;
    }
    // Example: stored 0.005, dt 0.03, later draws 0.015, 0.01 and 0.02; starts come at 0.005, 0.02
    // and 0.03, so the count is 3.
    int count = 0;
    for (float a = m_fAccumulatedTime; a < target; a += m_fInterval)
    {
        ++count;
        m_fInterval = RandomFloat(m_pOptions->m_fAppearTimeFrom, m_pOptions->m_fAppearTimeTo);
        // Appear times of 0 (keys missing from the tuning file) would never
        // reach the target: one start per call then.
        if (m_fInterval <= 0.0f)
            break;
    }
    // Time left over after the last start is dropped.
    m_fAccumulatedTime = 0.0f;
    return count;
}

void CObjectParticleEmitter::Emit(TParticleStart& start)
{
    const float phi = RandomFloat(0.0f, kTwoPi);
    const float r = RandomFloat(0.0f, m_fAreaRadius);
    const float c = std::cos(phi);
    const float s = std::sin(phi);
    // The height grows with the radius, up to WindowWidth * r.
    const float h = RandomFloat(0.0f, 1.0f) * m_pOptions->m_fWindowWidth * r;
    const D3DXVECTOR3 centre = m_pSourceObject->GetWorldPosition();
    start.m_Position = D3DXVECTOR3(centre.x + c * r, centre.y + s * r, centre.z + h);
    start.m_fStartSize = RandomFloat(m_pOptions->m_fStartSizeFrom, m_pOptions->m_fStartSizeTo);
    start.m_fSizeSpeed = RandomFloat(m_pOptions->m_fSizeSpeedFrom, m_pOptions->m_fSizeSpeedTo);
    // The drift shares the placement angle, so particles head away from the centre; z comes from
    // the emitter's direction before normalising.
    const float dx = RandomFloat(0.0f, m_fDispersionRadius) * c;
    const float dy = RandomFloat(0.0f, m_fDispersionRadius) * s;
    D3DXVECTOR3 direction(dx, dy, m_Direction.z);
    D3DXVec3Normalize(&direction, &direction);
    const float speed = RandomFloat(m_pOptions->m_fMoveSpeedFrom, m_pOptions->m_fMoveSpeedTo);
    start.m_Velocity = direction * speed;
    start.m_fStartAngle = RandomFloat(m_pOptions->m_fStartAngleFrom, m_pOptions->m_fStartAngleTo);
    start.m_fAngleSpeed = RandomFloat(m_pOptions->m_fAngleSpeedFrom, m_pOptions->m_fAngleSpeedTo);
}
