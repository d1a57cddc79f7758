#pragma once
// One fish of a flock: it steers its unit heading by the flocking rules
// (towards the flock's centre, away from close neighbours, back into the
// flock's box, along with its neighbours, around the flock's obstacles,
// flattened vertically), runs alternating random acceleration and
// deceleration phases, moves freely in three dimensions and writes its pose
// into its dummy object every step.
//
//   CBoid* pBoid = flock.AddBoid(pMesh, pDummy);   // the flock owns it
//   pBoid->SetSpeed(15.0f);
//   flock.Update(dt);                               // steps every member
//
// Random values come from the C library's rand. Does not own its mesh or
// dummy (the scene does). Main thread only.

#include "Platform/LocalTimer.h"
#include "Product/SpeedPhases.h"

#include <d3dx9math.h>

class CBoidsFlock;
class GeomObject;
class Object;

class CBoid
{
public:
    CBoid(GeomObject* pMesh, Object* pDummy, CBoidsFlock* pFlock);

    // One step of dt seconds; a step of 0 (or one inside the update delay)
    // neither steers nor moves and only writes the pose.
    void Update(float dt);
    // The dummy's local matrix from position, heading, scale and the
    // display noise.
    void UpdateMatrix();

    void SetPosition(const D3DXVECTOR3& position) { m_Position = position; }
    // Normalised; a zero vector stays zero.
    void SetHeading(const D3DXVECTOR3& heading);
    void SetSpeed(float fSpeed) { m_Speed = fSpeed; }
    void SetScale(float fScale) { m_Scale = fScale; }
    void SetUpdateDelay(float fSeconds) { m_UpdateDelay = fSeconds; }
    void SetNoiseScale(const D3DXVECTOR3& scale) { m_NoiseScale = scale; }
    void SetNoiseFrequency(const D3DXVECTOR3& frequency) { m_NoiseFrequency = frequency; }
    void EnableNoise(bool bEnable) { m_NoiseEnabled = bEnable; }
    void SetCenterOfMassFactor(float f) { m_CenterOfMassFactor = f; }
    void SetFlockSpeedFactor(float f) { m_FlockSpeedFactor = f; }
    void SetCollisionFactor(float f) { m_CollisionFactor = f; }
    void SetCollisionCheckRadius(float f) { m_CollisionCheckRadius = f; }
    void SetAreaDimensionsFactor(float f) { m_AreaDimensionsFactor = f; }
    void SetFlockDirectionFactor(float f) { m_FlockDirectionFactor = f; }
    void SetFlockDirectionCheckRadius(float f) { m_FlockDirectionCheckRadius = f; }
    void SetZAxizMovementFactor(float f) { m_ZAxizMovementFactor = f; }
    void SetObstacleCorrectionFactor(float f) { m_ObstacleCorrectionFactor = f; }
    void SetObstacleCheckDistance(float f) { m_ObstacleCheckDistance = f; }
    // The speed phases; the running phase timers are left as they are.
    void SetAcceleration(float fAcceleration, float fAccelerationTimeMax, float fAccelerationTimeMin,
                         float fDeceleration, float fDecelerationTimeMax, float fDecelerationTimeMin, float fMaxSpeed,
                         float fMinSpeed);

    const D3DXVECTOR3& GetPosition() const { return m_Position; }
    const D3DXVECTOR3& GetHeading() const { return m_Heading; }
    float GetSpeed() const { return m_Speed; }
    float GetScale() const { return m_Scale; }
    GeomObject* GetMesh() const { return m_pMesh; }
    Object* GetDummy() const { return m_pDummy; }

private:
    // The heading plus the direction at unit length times the weight, at
    // unit length again.
    void TurnTowards(const D3DXVECTOR3& direction, float fWeight);
    // The rules of one step, each weighted by k (the step's seconds).
    void SteerToCenter(float k);
    void SteerAwayFromNeighbours(float k);
    void SteerIntoArea(float k);
    void SteerWithFlock(float k);
    void SteerAroundObstacles(float k);
    void DampVertical();

    GeomObject* m_pMesh;
    Object* m_pDummy;
    D3DXVECTOR3 m_Position;
    D3DXVECTOR3 m_Heading;
    float m_Speed = 100.0f;
    CSpeedPhases m_SpeedPhases;
    CBoidsFlock* m_pFlock;
    float m_CenterOfMassFactor = 1.0f;
    // Kept for the tuning file; no rule reads it.
    float m_FlockSpeedFactor = 1.0f;
    float m_CollisionFactor = 1.0f;
    float m_CollisionCheckRadius = 100.0f;
    float m_AreaDimensionsFactor = 1.0f;
    float m_FlockDirectionFactor = 1.0f;
    float m_FlockDirectionCheckRadius = 150.0f;
    float m_ObstacleCorrectionFactor = 1.0f;
    float m_ObstacleCheckDistance = 100.0f;
    float m_ZAxizMovementFactor = 0.98f;
    float m_UpdateDelay = 0.0f;
    // The display noise's clock; every fish starts it elsewhere.
    CLocalTimer m_Timer;
    D3DXVECTOR3 m_NoiseScale = D3DXVECTOR3(1.0f, 1.0f, 1.0f);
    D3DXVECTOR3 m_NoiseFrequency = D3DXVECTOR3(1.0f, 1.0f, 1.0f);
    bool m_NoiseEnabled = false;
    float m_Scale = 1.0f;
};
