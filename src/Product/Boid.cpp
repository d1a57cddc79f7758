/*
 * Steps one fish of the flock. Each Update counts down the update delay; once it has run out, the
 * rules turn the unit heading one after another through TurnTowards, each weighted by dt, and read
 * the flock's centre, members, box and obstacles. Vertical damping and the speed phases follow,
 * then the move along the heading. The pose is written on every call, even one that did not steer.
 */
#include "Boid.h"

#include "Platform/MathUtils.h"
#include "Platform/Timer.h"
#include "Product/IObstacle.h"
#include "SceneGraph/Object.h"

#include "BoidsFlock.h"
#include "HeadingPose.h"
#include "VectorMath.h"

#include <cstdlib>

namespace
{
// Each component is uniform in [-1, 1], so the vector lies in the cube rather than on the unit
// sphere; a direction needs Normalised.
D3DXVECTOR3 RandomUnitCube()
{
    const float x = RandomFloat(-1.0f, 1.0f);
    const float y = RandomFloat(-1.0f, 1.0f);
    const float z = RandomFloat(-1.0f, 1.0f);
    return D3DXVECTOR3(x, y, z);
}
}

// The local timer starts at 0 to 999 seconds (rand() % 1000), so fish share no noise phase.
CBoid::CBoid(GeomObject* pMesh, Object* pDummy, CBoidsFlock* pFlock)
    : m_pMesh(pMesh), m_pDummy(pDummy), m_Position(RandomUnitCube()), m_Heading(Normalised(RandomUnitCube())),
      m_pFlock(pFlock), m_Timer(1.0f, static_cast<float>(rand() % 1000), GetGlobalTimer())
{
}

void CBoid::SetHeading(const D3DXVECTOR3& heading)
{
    m_Heading = Normalised(heading);
}

void CBoid::SetAcceleration(float fAcceleration, float fAccelerationTimeMax, float fAccelerationTimeMin,
                            float fDeceleration, float fDecelerationTimeMax, float fDecelerationTimeMin,
                            float fMaxSpeed, float fMinSpeed)
{
    m_SpeedPhases.SetLimits(fAcceleration, fAccelerationTimeMax, fAccelerationTimeMin, fDeceleration,
                            fDecelerationTimeMax, fDecelerationTimeMin, fMaxSpeed, fMinSpeed);
}

void CBoid::Update(float dt)
{
    // Delay 0.5 with dt 0.2 gives 0.3, 0.1, then -0.1, so steering begins on the third call. After
    // the clamp to 0, any dt > 0 steers; dt = 0 leaves it at 0, not below.
    m_UpdateDelay -= dt;
    if (m_UpdateDelay < 0.0f)
    {
        m_UpdateDelay = 0.0f;
        SteerToCenter(dt);
        SteerAwayFromNeighbours(dt);
        SteerIntoArea(dt);
        SteerWithFlock(dt);
        SteerAroundObstacles(dt);
        DampVertical();
        m_SpeedPhases.Step(dt, m_Speed);
        // Speed 100 and dt 0.01 move the fish 1 unit along its unit heading.
        m_Position += m_Speed * m_Heading * dt;
    }
    UpdateMatrix();
}

void CBoid::TurnTowards(const D3DXVECTOR3& direction, float fWeight)
{
    // The direction is normalised, so only the weight sets the pull: heading (1,0,0), direction
    // (0,5,0) and weight 1 give (1,1,0), a 45-degree turn.
    m_Heading = Normalised(m_Heading + Normalised(direction) * fWeight);
}

void CBoid::SteerToCenter(float k)
{
    TurnTowards(m_pFlock->GetCenter() - m_Position, m_CenterOfMassFactor * k);
}

void CBoid::SteerAwayFromNeighbours(float k)
{
    D3DXVECTOR3 away(0.0f, 0.0f, 0.0f);
    for (size_t i = 0; i < m_pFlock->GetBoidCount(); ++i)
    {
        const CBoid* pOther = m_pFlock->GetBoid(i);
        const D3DXVECTOR3 offset = pOther->m_Position - m_Position;
        const float distance = Length(offset);
        // A member on the very same spot gives no direction to leave it by.
        if (pOther != this && distance > 0.0f && distance <= m_CollisionCheckRadius)
            away += offset / (distance * distance);
    }
    if (Length(away) > 0.0f)
        TurnTowards(-away, m_CollisionFactor * k);
}

void CBoid::SteerIntoArea(float k)
{
    if (!m_pFlock->IsInsideArea(m_Position))
        TurnTowards(m_pFlock->GetAreaPosition() - m_Position, m_AreaDimensionsFactor * k);
}

void CBoid::SteerWithFlock(float k)
{
    D3DXVECTOR3 along(0.0f, 0.0f, 0.0f);
    for (size_t i = 0; i < m_pFlock->GetBoidCount(); ++i)
    {
        const CBoid* pOther = m_pFlock->GetBoid(i);
        const D3DXVECTOR3 offset = pOther->m_Position - m_Position;
        // Opposite headings can cancel to zero, and then no turn is made.
        if (pOther != this && Length(offset) <= m_FlockDirectionCheckRadius)
            along += pOther->m_Heading;
    }
    if (Length(along) > 0.0f)
        TurnTowards(along, m_FlockDirectionFactor * k);
}

void CBoid::SteerAroundObstacles(float k)
{
    for (size_t i = 0; i < m_pFlock->GetObstacleCount(); ++i)
    {
        IObstacle* pObstacle = m_pFlock->GetObstacle(i);
        if (pObstacle->GetDistance(m_Position) <= m_ObstacleCheckDistance)
            TurnTowards(pObstacle->GetAvoidDirection(m_Position, m_Heading), m_ObstacleCorrectionFactor * k);
        // Close in, also straight away from the obstacle.
        if (pObstacle->GetDistance(m_Position) <= m_ObstacleCheckDistance / 3.0f)
            TurnTowards(m_Position - pObstacle->GetPosition(), m_ObstacleCorrectionFactor * k);
    }
}

void CBoid::DampVertical()
{
    // The damping is per step, not per second: 0.98 on every call whatever dt is.
    m_Heading.z *= m_ZAxizMovementFactor;
    m_Heading = Normalised(m_Heading);
}

void CBoid::UpdateMatrix()
{
    D3DXVECTOR3 shown = m_Position;
    // The noise moves only the shown pose; the rules keep using m_Position.
    if (m_NoiseEnabled)
        shown += DisplayNoise(static_cast<float>(m_Timer.GetTime()), m_NoiseFrequency, m_NoiseScale);
    m_pDummy->SetLocalMatrix(HeadingPose(shown, m_Heading, m_Scale));
}
