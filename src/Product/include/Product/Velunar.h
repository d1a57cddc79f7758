#pragma once
// One velunar of the pod: a boid that turns its unit heading every step by
// the pod's group rules, swims in alternating random acceleration and
// deceleration phases, keeps to its depth level, opens and closes its
// mouth, and writes its pose into its unit's root so that its body bones
// follow the trail of its displayed positions.
//
//   CVelunar* pVelunar = new CVelunar(&group, pDummy, pDummy->GetChildren()[0], pMesh);
//   pVelunar->BindBones(&scene, cloneIndex);
//   pVelunar->InitBody(&tuning, &scene, level);
//   pVelunar->ApplyTuning(&tuning, quality);
//   pVelunar->Update(0.01f);                   // one simulation step
//
// The modifiers it puts on the scene's objects live as long as the
// velunar, which must therefore go before the scene updates again. The fin
// handlers it registers capture it; every velunar's fin handlers share
// their names, so whoever makes the velunars removes them all
// (RemoveFinHandlers) before they go. Main thread only.

#include "Platform/LocalTimer.h"
#include "Product/FishBodyModifier.h"
#include "Product/MotionProfile.h"
#include "Product/SpeedPhases.h"
#include "Product/VelunareTrajectoryFunctor.h"
#include "SceneGraph/Noise.h"
#include "SceneGraph/NoiseRotation.h"

#include <d3dx9.h>

#include <deque>
#include <memory>
#include <vector>

class CVelunarGroup;
class GeomObject;
class Object;
class Scene;
class SkeletalAnimationModifierSSE;
class TuningControl;

class CVelunar
{
public:
    // The most points a trail keeps, whatever its length: at the slowest
    // shipped speed a trail of the shipped length holds about 700.
    static constexpr size_t kMaxTrailPoints = 2000;

    CVelunar(CVelunarGroup* pGroup, Object* pDummy, Object* pDummyChild, GeomObject* pMesh);
    ~CVelunar();
    CVelunar(const CVelunar&) = delete;
    CVelunar& operator=(const CVelunar&) = delete;

    // The head, fin, jaw and body bones by their model names, with "_%d"
    // of the clone index (none for -1); missing ones stay null or end the
    // body.
    void BindBones(Scene* pScene, int cloneIndex);
    // Skinning, body bending, skin, fin and head wobble, start position.
    void InitBody(TuningControl* pTuning, Scene* pScene, int level);
    // Takes the fin handlers of every velunar off the tuning control.
    static void RemoveFinHandlers(TuningControl* pTuning);
    // Copies the "Velunarss." values for the quality (after InitBody);
    // restarts the speed phase and the closed mouth.
    void ApplyTuning(TuningControl* pTuning, int quality);
    void Update(float dt);

    void UpdateMouth(float dt);
    void UpdateSpeed(float dt);
    void TrimTrail();
    // Debug overlay: white lines between consecutive trail points.
    void DrawTrail() const;
    // The fish's pose writer on the velunar: the logical position (with the
    // display noise, which velunars never switch on), the nose along +Y
    // facing the heading, the scale. The step writes its own pose instead.
    void UpdateMatrixFromHeading();

    void SetCenterOfMassFactor(float value) { m_CenterOfMassFactor = value; }
    void SetFlockSpeedFactor(float value) { m_FlockSpeedFactor = value; }
    void SetCollisionFactor(float value) { m_CollisionFactor = value; }
    void SetCollisionCheckRadius(float value) { m_CollisionCheckRadius = value; }
    void SetAreaDimensionsFactor(float value) { m_AreaDimensionsFactor = value; }
    void SetFlockDirectionFactor(float value) { m_FlockDirectionFactor = value; }
    void SetFlockDirectionCheckRadius(float value) { m_FlockDirectionCheckRadius = value; }
    void SetZAxizMovementFactor(float value) { m_ZAxizMovementFactor = value; }
    void SetObstacleCorrectionFactor(float value) { m_ObstacleCorrectionFactor = value; }
    void SetObstacleCheckDistance(float value) { m_ObstacleCheckDistance = value; }
    void SetScale(float value) { m_Scale = value; }
    void SetPlaneNoiseFrequency(float value) { m_PlaneNoise.fTimeSpeed = value; }
    void SetPlaneNoiseScale(float value) { m_PlaneNoise.fFrequency = value; }
    void SetPlaneNoiseStrength(const D3DXVECTOR3& strength);
    void SetPosition(const D3DXVECTOR3& position) { m_Position = position; }
    // Normalised on the way in.
    void SetHeading(const D3DXVECTOR3& heading);
    void SetForceZeroPosition(bool bForce) { m_ForceZeroPosition = bForce; }

    int GetLevel() const { return m_Level; }
    const D3DXVECTOR3& GetPosition() const { return m_Position; }
    const D3DXVECTOR3& GetHeading() const { return m_Heading; }
    float GetSpeed() const { return m_Speed; }
    float GetScale() const { return m_Scale; }
    const std::deque<D3DXVECTOR3>& GetTrail() const { return m_Trail; }
    float GetTrailLength() const { return m_TrailLength; }
    GeomObject* GetMesh() const { return m_pMesh; }
    Object* GetDummy() const { return m_pDummy; }
    Object* GetJaw() const { return m_pJaw; }
    const std::vector<Object*>& GetBodyBones() const { return m_BodyBones; }
    const CFishBodyModifier* GetBodyModifier() const { return m_pBodyModifier.get(); }
    float GetOpenMouthTimer() const { return m_OpenMouthTimer; }
    float GetClosedMouthTimer() const { return m_ClosedMouthTimer; }
    float GetAccelerationTimer() const { return m_SpeedPhases.GetAccelerationTimer(); }
    float GetDecelerationTimer() const { return m_SpeedPhases.GetDecelerationTimer(); }
    float GetJawAngle() const { return m_Jaw.GetPosition(); }
    // The turn strength of this step's rules per second.
    float GetSteeringWeight() const;

private:
    void SteerToCenter(float k);
    void SteerAwayFromNeighbours(float k);
    void SteerAwayOnLevel(float k);
    void SteerIntoArea(float k);
    void SteerWithFlock(float k);
    void SteerAroundObstacles(float k);
    void DampVertical(float k);
    // Rules 2 and 3: away from the others within the radius (those on the
    // velunar's level only when asked).
    void SteerAway(float radius, float factor, bool bOwnLevelOnly, float k);
    void AddToHeading(const D3DXVECTOR3& direction, float weight);
    void UpdatePose();
    // The facing of the recent movement; the last good one when the
    // directions cancel.
    void UpdateFacing();
    float GetLevelHeight() const;
    // Starts easing the swim-wave multiplier towards the goal.
    void EaseAnimationSpeedTo(float goal);

    CVelunarGroup* m_pGroup;
    Object* m_pDummy;
    Object* m_pDummyChild;
    GeomObject* m_pMesh;
    float m_Speed = 0.0f;
    CSpeedPhases m_SpeedPhases;
    NoiseDisplaceParams m_PlaneNoise = {0.0f, 1.0f, 0.0f, 0.0f, 0.0f};
    int m_Level = 0;
    int m_LevelHeight = 10;
    float m_InitialHeight = 0.0f;
    std::deque<D3DXVECTOR3> m_Directions;
    int m_NumPrevDirectionPoints = 30;
    D3DXVECTOR3 m_Position;
    D3DXVECTOR3 m_PrevDisplayPosition = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    D3DXVECTOR3 m_Heading;
    D3DXVECTOR3 m_Facing = D3DXVECTOR3(0.0f, -1.0f, 0.0f);
    float m_CenterOfMassFactor = 1.0f;
    float m_FlockSpeedFactor = 1.0f;
    float m_CollisionFactor = 1.0f;
    float m_CollisionCheckRadius = 100.0f;
    float m_CollisionOnLevelFactor = 0.5f;
    float m_CollisionOnLevelCheckRadius = 100.0f;
    float m_AreaDimensionsFactor = 1.0f;
    float m_FlockDirectionFactor = 1.0f;
    float m_FlockDirectionCheckRadius = 150.0f;
    float m_ObstacleCorrectionFactor = 1.0f;
    float m_ObstacleCheckDistance = 100.0f;
    float m_ZAxizMovementFactor = 0.98f;
    // The display noise of the boid family.
    CLocalTimer m_NoiseTimer;
    D3DXVECTOR3 m_NoiseScale = D3DXVECTOR3(1.0f, 1.0f, 1.0f);
    D3DXVECTOR3 m_NoiseFrequency = D3DXVECTOR3(1.0f, 1.0f, 1.0f);
    bool m_NoiseEnabled = false;
    float m_Scale = 1.0f;
    std::deque<D3DXVECTOR3> m_Trail;
    float m_MaxPathPointsDistance = 100.0f;
    float m_TrailLength = 0.0f;
    std::vector<Object*> m_BodyBones;
    float m_AnimationSpeed = 0.1f;
    float m_PositionFactor = 0.1f;
    float m_SinFactor = 0.015f;
    float m_Attenuation = 1.0f;
    float m_AnimSpeedNormal = 1.0f;
    float m_AnimSpeedAccel = 3.0f;
    float m_AnimSpeedChangeTime = 1.0f;
    float m_AnimSpeedCurrent = 1.0f;
    float m_AnimSpeedFrom = 1.0f;
    float m_AnimSpeedTo = 1.0f;
    float m_AnimSpeedElapsed = 1.0f;
    std::shared_ptr<CFishBodyModifier> m_pBodyModifier;
    VelunareTrajectoryFunctor m_Trajectory;
    std::shared_ptr<SkeletalAnimationModifierSSE> m_pSkinModifier;
    Object* m_pLeftFin = nullptr;
    Object* m_pRightFin = nullptr;
    Object* m_pTopFin = nullptr;
    CNoiseRotation m_LeftFinNoise;
    CNoiseRotation m_RightFinNoise;
    CNoiseRotation m_TopFinNoise;
    D3DXVECTOR3 m_Head01Strength = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    D3DXVECTOR3 m_Head02Strength = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    D3DXVECTOR3 m_Head01Frequency = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    D3DXVECTOR3 m_Head02Frequency = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    CNoiseRotation m_Head01Noise;
    CNoiseRotation m_Head02Noise;
    Object* m_pHead01 = nullptr;
    Object* m_pHead02 = nullptr;
    float m_HeadNoiseSpeedFactor = 0.3f;
    CMotionProfile m_Jaw{0.0f, 0.1f, 0.1f, 0.1f};
    Object* m_pJaw = nullptr;
    D3DXMATRIX m_JawRestMatrix;
    float m_OpenMouthTimer = 0.0f;
    float m_OpenMouthTimeMin = 2.0f;
    float m_OpenMouthTimeMax = 3.0f;
    float m_ClosedMouthTimer = 5.0f;
    float m_ClosedMouthTimeMin = 10.0f;
    float m_ClosedMouthTimeMax = 60.0f;
    float m_JawMaxAngle = 15.0f;
    float m_JawMinAngle = 5.0f;
    bool m_ForceZeroPosition = false;
    float m_SpeedFactorMax = 1.3f;
    float m_SpeedFactorMin = 0.5f;
};
