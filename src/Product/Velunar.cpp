/*
 * One creature of a velunar group. It steers a unit heading by weighted rules against the group's
 * members, area and obstacles, and swims in the horizontal plane at its level's height. It poses
 * its scene dummy and bones. The needed order is construction, then BindBones to find the bones,
 * then InitBody to attach the skinning, body-wave and noise modifiers and bind the fin tuning,
 * then ApplyTuning, then Update every frame. Update steers, runs mouth and speed, moves, and calls
 * UpdatePose, which feeds the display point into a trail and a direction history. The destructor
 * removes each modifier InitBody attached.
 */
#include "Product/Velunar.h"

#include "Graphics/Mesh.h"
#include "Platform/FormatString.h"
#include "Platform/MathUtils.h"
#include "Platform/Timer.h"
#include "SceneGraph/GeomObject.h"
#include "SceneGraph/Scene.h"
#include "SceneGraph/SkeletalAnimationModifierSSE.h"
#include "Product/IObstacle.h"
#include "Product/VelunarGroup.h"
#include "Text/DebugInfo.h"
#include "Tuning/TuningControl.h"

#include "HeadingPose.h"
#include "VectorMath.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
// The up axis of the pose basis in UpdatePose.
const D3DXVECTOR3 kUp(0.0f, 0.0f, 1.0f);
// Level heights keep the level's depth (height times level) within an int;
// the direction history is averaged every step.
const int kHighestLevelHeight = 1000000;
const int kMostDirectionPoints = 1000;
// Name prefixes of the fin noise values; RemoveFinHandlers matches the same two.
const char* const kLowerFins = "Velunarss.Parts.PlavnikDown.";
const char* const kUpperFins = "Velunarss.Parts.PlavnikUp.";

float RandomUnit()
{
    return RandomFloat(-1.0f, 1.0f);
}

// Separate statements fix the order of the random draws, which function arguments would leave
// unspecified.
D3DXVECTOR3 RandomPhases()
{
    const float x = RandomFloat(0.0f, 10.0f);
    const float y = RandomFloat(0.0f, 10.0f);
    const float z = RandomFloat(0.0f, 10.0f);
    return D3DXVECTOR3(x, y, z);
}

// BindBones leaves a bone null when the scene lacks it; such bones get no modifier.
void AttachModifier(Object* pBone, ObjectModifier* pModifier)
{
    if (pBone)
        pBone->AddModifier(pModifier);
}
} // namespace

CVelunar::CVelunar(CVelunarGroup* pGroup, Object* pDummy, Object* pDummyChild, GeomObject* pMesh)
    : m_pGroup(pGroup), m_pDummy(pDummy), m_pDummyChild(pDummyChild), m_pMesh(pMesh),
      m_NoiseTimer(1.0f, 0.0f, GetGlobalTimer())
{
    // The draws are kept in named steps for the same reason as in RandomPhases. The start point
    // lies in the cube -1..1 and the heading is random; InitBody later replaces the position.
    const float px = RandomUnit();
    const float py = RandomUnit();
    const float pz = RandomUnit();
    m_Position = D3DXVECTOR3(px, py, pz);
    const float hx = RandomUnit();
    const float hy = RandomUnit();
    const float hz = RandomUnit();
    m_Heading = Normalised(D3DXVECTOR3(hx, hy, hz));
    // A random start time from 0 to 999 keeps the velunars' display noise out of step.
    m_NoiseTimer.Reset(static_cast<float>(rand() % 1000));
    D3DXMatrixIdentity(&m_JawRestMatrix);
    m_Trajectory.SetVelunar(this);
}

CVelunar::~CVelunar()
{
    // The scene's objects outlive the velunar: take its modifiers off them.
    for (Object* pBone : m_BodyBones)
        pBone->RemoveModifier(m_pBodyModifier.get());
    if (m_pSkinModifier)
        m_pMesh->RemoveModifier(m_pSkinModifier.get());
    // Only bones that were found got noise modifiers, so null ones are skipped.
    const std::pair<Object*, CNoiseRotation*> noises[] = {{m_pLeftFin, &m_LeftFinNoise},
                                                          {m_pRightFin, &m_RightFinNoise},
                                                          {m_pTopFin, &m_TopFinNoise},
                                                          {m_pHead01, &m_Head01Noise},
                                                          {m_pHead02, &m_Head02Noise}};
    for (const auto& noise : noises)
    {
        if (noise.first)
            noise.first->RemoveModifier(noise.second);
    }
}

void CVelunar::RemoveFinHandlers(TuningControl* pTuning)
{
    // The regex covers every value name under both fin prefixes, with the dots escaped.
    pTuning->RemoveChangeHandlers("Velunarss\\.Parts\\.Plavnik(Down|Up)\\..*");
}

void CVelunar::BindBones(Scene* pScene, int cloneIndex)
{
    // Clone 3 looks up names such as Velunar01Bone_Head01_3; a negative index uses the plain
    // names.
    const std::string suffix = cloneIndex < 0 ? std::string() : FormatString("_%d", cloneIndex);
    const auto find = [pScene, &suffix](const char* name) {
        return pScene->GetObject(name + suffix, Object::OBJECT_PLAIN);
    };
    m_pHead01 = find("Velunar01Bone_Head01");
    m_pHead02 = find("Velunar01Bone_Head02");
    m_pLeftFin = find("Velunar01Bone_LHand01");
    m_pRightFin = find("Velunar01Bone_RHand01");
    m_pTopFin = find("Velunar01Bone_Spin01");
    m_pJaw = find("Velunar01Bone_Jaw01");
    // The jaw's rest pose is kept, so UpdateMouth rotates from it and not from its own last
    // output.
    if (m_pJaw)
        m_JawRestMatrix = m_pJaw->GetLocalMatrix();
    m_BodyBones.clear();
    // Body bones are collected from Body01 up to the first missing number, so Body01, Body02 and
    // Body04 yield two. Their order is the chain order that AddBone measures along.
    for (int i = 1;; ++i)
    {
        Object* pBone = find(FormatString("Velunar01Bone_Body%02i", i).c_str());
        if (!pBone)
            break;
        m_BodyBones.push_back(pBone);
    }
}

// Must follow BindBones. The height stays 0 until the first Update sets it from the level.
void CVelunar::InitBody(TuningControl* pTuning, Scene* pScene, int level)
{
    m_Level = level;
    m_Position = D3DXVECTOR3(0.0f, 0.0f, 0.0f);

    m_pSkinModifier = std::make_shared<SkeletalAnimationModifierSSE>(pScene);
    m_pMesh->AddModifier(m_pSkinModifier.get());
    // The skinned vertices are in world space: the object's own box says
    // nothing about where the body is drawn.
    m_pMesh->SetOcclusionTest(false);
    for (size_t i = 0; i < m_pMesh->GetMeshCount(); ++i)
        m_pMesh->GetMesh(static_cast<unsigned>(i))->SetCullingEnabled(false);
    // World matrices are brought up to date before AddBone reads the bones' world positions for
    // their chain distances.
    m_pDummy->UpdateHierarchy();

    m_pBodyModifier = std::make_shared<CFishBodyModifier>();
    // The trajectory is set before the bones, since Apply does nothing without one.
    m_pBodyModifier->SetTrajectory(&m_Trajectory);
    for (Object* pBone : m_BodyBones)
    {
        m_pBodyModifier->AddBone(pBone);
        pBone->AddModifier(m_pBodyModifier.get());
    }

    Material* pSkin = m_pGroup->GetRandomSkin();
    // Without a skin from the group, the meshes keep their materials.
    if (pSkin)
    {
        for (size_t i = 0; i < m_pMesh->GetMeshCount(); ++i)
            m_pMesh->GetMesh(static_cast<unsigned>(i))->SetMaterial(pSkin);
    }

    // The handlers capture the noise pointers. Both lower fins share one prefix, so one set of
    // values drives both.
    const auto bindFin = [pTuning](const std::string& prefix, CNoiseRotation* pNoise) {
        pTuning->AddChangeHandler3(prefix + "Strength.x", prefix + "Strength.y", prefix + "Strength.z",
                                   [pNoise](float x, float y, float z) { pNoise->SetStrength(x, y, z); });
        pTuning->AddChangeHandler3(prefix + "Frequency.x", prefix + "Frequency.y", prefix + "Frequency.z",
                                   [pNoise](float x, float y, float z) { pNoise->SetFrequency(x, y, z); });
    };
    bindFin(kLowerFins, &m_LeftFinNoise);
    bindFin(kLowerFins, &m_RightFinNoise);
    bindFin(kUpperFins, &m_TopFinNoise);
    const std::pair<Object*, CNoiseRotation*> fins[] = {
        {m_pLeftFin, &m_LeftFinNoise}, {m_pRightFin, &m_RightFinNoise}, {m_pTopFin, &m_TopFinNoise}};
    for (const auto& fin : fins)
    {
        // Each fin gets its own phases, while the two head bones share one set so they move
        // together.
        fin.second->SetPhase(RandomPhases());
        AttachModifier(fin.first, fin.second);
    }

    const D3DXVECTOR3 headPhases = RandomPhases();
    m_Head01Noise.SetPhase(headPhases);
    m_Head02Noise.SetPhase(headPhases);
    AttachModifier(m_pHead01, &m_Head01Noise);
    AttachModifier(m_pHead02, &m_Head02Noise);

    const D3DXVECTOR3 centre = m_pGroup->GetAreaPosition();
    const D3DXVECTOR3 size = m_pGroup->GetAreaDimension();
    // x and y are drawn within the group's area, centred on its position.
    m_Position.x = RandomFloat(centre.x - size.x / 2.0f, centre.x + size.x / 2.0f);
    m_Position.y = RandomFloat(centre.y - size.y / 2.0f, centre.y + size.y / 2.0f);
}

void CVelunar::ApplyTuning(TuningControl* pTuning, int quality)
{
    const auto value = [pTuning](const std::string& name, float defaultValue) {
        return *pTuning->GetValuePtrWithDefault(name, defaultValue);
    };
    const auto optional = [pTuning](const std::string& name) { return *pTuning->GetValuePtr(name); };
    const auto vector = [&optional](const std::string& prefix) {
        const float z = optional(prefix + ".z");
        const float y = optional(prefix + ".y");
        const float x = optional(prefix + ".x");
        return D3DXVECTOR3(x, y, z);
    };

    m_Speed = value("Velunarss.Speeds.NormalSpeed", 30.0f);
    const float acceleration = value("Velunarss.Speeds.m_Acceleration", 10.0f);
    const float accelerationTimeMax = value("Velunarss.Speeds.m_AccelerationTimeMax", 4.0f);
    const float accelerationTimeMin = value("Velunarss.Speeds.m_AccelerationTimeMin", 2.0f);
    const float deceleration = value("Velunarss.Speeds.m_Deceleration", 2.0f);
    const float decelerationTimeMax = value("Velunarss.Speeds.m_DecelerationTimeMax", 20.0f);
    const float decelerationTimeMin = value("Velunarss.Speeds.m_DecelerationTimeMin", 10.0f);
    const float maxSpeed = value("Velunarss.Speeds.m_MaxSpeed", 60.0f);
    const float minSpeed = value("Velunarss.Speeds.m_MinSpeed", 10.0f);
    m_SpeedPhases.SetLimits(acceleration, accelerationTimeMax, accelerationTimeMin, deceleration, decelerationTimeMax,
                            decelerationTimeMin, maxSpeed, minSpeed);
    // Started after the limits, so the first phase's length comes from the new ranges.
    m_SpeedPhases.StartRandomPhase();

    // The level height is per quality: quality 2 reads Velunarss.Graphics.2.LevelHeight.
    m_LevelHeight = TruncateToRange(value(FormatString("Velunarss.Graphics.%d.LevelHeight", quality), 10.0f),
                                    -kHighestLevelHeight, kHighestLevelHeight);
    m_InitialHeight = value("Velunarss.Parameters.InitialHeight", 0.0f);
    m_PlaneNoise.fTimeSpeed = value("Velunarss.PlaneNoise.Freq", 1.0f);
    m_PlaneNoise.fFrequency = value("Velunarss.PlaneNoise.Scale", 1.0f);
    m_PlaneNoise.fStrengthZ = value("Velunarss.PlaneNoise.StrZ", 100.0f);
    m_PlaneNoise.fStrengthY = value("Velunarss.PlaneNoise.StrY", 0.0f);
    m_PlaneNoise.fStrengthX = value("Velunarss.PlaneNoise.StrX", 0.0f);
    const float scaleMax = value("Velunarss.Parameters.ScaleMax", 2.0f);
    const float scaleMin = value("Velunarss.Parameters.ScaleMin", 1.0f);
    // The size is drawn once per call, between the two scale limits.
    m_Scale = RandomFloat(scaleMin, scaleMax);
    // At least one direction is kept, so the newest always counts in the average.
    m_NumPrevDirectionPoints =
        TruncateToRange(value("Velunarss.Parameters.NumPrevDirectionPoints", 30.0f), 1, kMostDirectionPoints);
    m_MaxPathPointsDistance = value("Velunarss.Parameters.MaxPathPointsDistance", 100.0f);

    m_AnimationSpeed = value("Velunarss.Parameters.Anim.AnimationSpeed", 0.1f);
    m_PositionFactor = value("Velunarss.Parameters.Anim.PositionFactor", 0.1f);
    m_SinFactor = value("Velunarss.Parameters.Anim.SinFactor", 0.015f);
    m_Attenuation = value("Velunarss.Parameters.Anim.Attenuation", 1.0f);
    const float maxAngle = value("Velunarss.Parameters.Anim.MaxAngle", 180.0f);
    // This applies only once InitBody has created the body modifier.
    if (m_pBodyModifier)
        m_pBodyModifier->SetMaxAngle(D3DXToRadian(maxAngle));
    m_AnimSpeedAccel = value("Velunarss.Parameters.Anim.AnimationSpeedAccelFactor", 3.0f);
    m_AnimSpeedChangeTime = value("Velunarss.Parameters.Anim.AnimationSpeedChangeTime", 1.0f);
    // Current, start and goal are all 1, and the ease time is used up, so no ease is under way.
    m_AnimSpeedNormal = 1.0f;
    m_AnimSpeedCurrent = m_AnimSpeedFrom = m_AnimSpeedTo = 1.0f;
    m_AnimSpeedElapsed = m_AnimSpeedChangeTime;

    m_CollisionOnLevelFactor = value("Velunarss.Boids.SetToAll.CollisionOnLevelFactor", 0.5f);
    m_CollisionOnLevelCheckRadius = value("Velunarss.Boids.SetToAll.CollisionOnLevelCheckRadius", 100.0f);
    m_SpeedFactorMax = value("Velunarss.Boids.SpeedFactor.VelunareSpeedFactorMax", 1.5f);
    m_SpeedFactorMin = value("Velunarss.Boids.SpeedFactor.VelunareSpeedFactorMin", 0.5f);
    m_Head01Strength = vector("Velunarss.Parts.Head01.Strength");
    m_Head02Strength = vector("Velunarss.Parts.Head02.Strength");
    m_Head01Frequency = vector("Velunarss.Parts.Head01.Frequency");
    m_Head02Frequency = vector("Velunarss.Parts.Head02.Frequency");
    m_HeadNoiseSpeedFactor = value("Velunarss.Parts.HeadNoiseSpeedFactor", 0.3f);

    m_OpenMouthTimeMin = value("Velunarss.Parts.Mouth.OpenMouthTimeMin", 1.0f);
    m_OpenMouthTimeMax = value("Velunarss.Parts.Mouth.OpenMouthTimeMax", 2.0f);
    m_ClosedMouthTimeMin = value("Velunarss.Parts.Mouth.ClosedMouthTimeMin", 10.0f);
    m_OpenMouthTimer = 0.0f;
    m_ClosedMouthTimeMax = value("Velunarss.Parts.Mouth.ClosedMouthTimeMax", 60.0f);
    // The mouth starts closed for a random time.
    m_ClosedMouthTimer = RandomFloat(m_ClosedMouthTimeMin, m_ClosedMouthTimeMax);
    m_JawMaxAngle = value("Velunarss.Parts.Mouth.JawMaxAngle", 15.0f);
    m_JawMinAngle = value("Velunarss.Parts.Mouth.JawMinAngle", 5.0f);
    // Each of these jaw setters stops the profile, so no old plan survives the new limits.
    m_Jaw.SetPosition(0.0f);
    m_Jaw.SetMaxSpeed(value("Velunarss.Parts.Mouth.MaxAngleSpeed", 15.0f));
    m_Jaw.SetAcceleration(value("Velunarss.Parts.Mouth.AngleAcceleration", 15.0f));
    m_Jaw.SetDeceleration(value("Velunarss.Parts.Mouth.AngleDeceleration", 15.0f));
    // Any value above 0.5 turns the debug pose on.
    m_ForceZeroPosition = optional("Velunarss.Debug.ForceZeroPosition") > 0.5f;
}

void CVelunar::SetPlaneNoiseStrength(const D3DXVECTOR3& strength)
{
    m_PlaneNoise.fStrengthX = strength.x;
    m_PlaneNoise.fStrengthY = strength.y;
    m_PlaneNoise.fStrengthZ = strength.z;
}

void CVelunar::SetHeading(const D3DXVECTOR3& heading)
{
    m_Heading = Normalised(heading);
}

float CVelunar::GetLevelHeight() const
{
    // Levels stack: height 10, level 3 and initial height 0 give z 30.
    return static_cast<float>(m_LevelHeight * m_Level) + m_InitialHeight;
}

float CVelunar::GetSteeringWeight() const
{
    // Equal speed limits leave no range to place the speed in: the weakest
    // steering then applies.
    const float minSpeed = m_SpeedPhases.GetMinSpeed();
    const float range = m_SpeedPhases.GetMaxSpeed() - minSpeed;
    const float fraction = range > 0.0f ? (m_Speed - minSpeed) / range : 0.0f;
    // Speed limits 10 and 60, speed 35 and factors 0.5 and 1.5 give a weight of 1.0.
    return m_SpeedFactorMin + fraction * (m_SpeedFactorMax - m_SpeedFactorMin);
}

void CVelunar::AddToHeading(const D3DXVECTOR3& direction, float weight)
{
    // The direction is made unit length before weighting, so only the weight sets how far one rule
    // turns the heading. The result is unit length again.
    m_Heading = Normalised(m_Heading + Normalised(direction) * weight);
}

void CVelunar::SteerToCenter(float k)
{
    AddToHeading(m_pGroup->GetCenter() - m_Position, m_CenterOfMassFactor * k);
}

void CVelunar::SteerAway(float radius, float factor, bool bOwnLevelOnly, float k)
{
    // Each close neighbour adds its unit offset over its distance, so one at distance 2 counts 0.5
    // and one at 10 counts 0.1. The heading then turns against the sum.
    D3DXVECTOR3 sum(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < m_pGroup->GetVelunarCount(); ++i)
    {
        const CVelunar* pOther = m_pGroup->GetVelunar(i);
        if (pOther == this || (bOwnLevelOnly && pOther->m_Level != m_Level))
            continue;
        const D3DXVECTOR3 offset = pOther->m_Position - m_Position;
        const float distance = Length(offset);
        // A neighbour on the very same point gives no direction to flee.
        if (distance <= radius && distance > 0.0f)
            sum += Normalised(offset) / distance;
    }
    // With no neighbour in range, the heading is left as it is.
    if (Length(sum) != 0.0f)
        AddToHeading(-sum, factor * k);
}

void CVelunar::SteerAwayFromNeighbours(float k)
{
    SteerAway(m_CollisionCheckRadius, m_CollisionFactor, false, k);
}

void CVelunar::SteerAwayOnLevel(float k)
{
    SteerAway(m_CollisionOnLevelCheckRadius, m_CollisionOnLevelFactor, true, k);
}

void CVelunar::SteerIntoArea(float k)
{
    // Only outside the area, and towards the area's position.
    if (!m_pGroup->IsInsideArea(m_Position))
        AddToHeading(m_pGroup->GetAreaPosition() - m_Position, m_AreaDimensionsFactor * k);
}

void CVelunar::SteerWithFlock(float k)
{
    D3DXVECTOR3 sum(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < m_pGroup->GetVelunarCount(); ++i)
    {
        const CVelunar* pOther = m_pGroup->GetVelunar(i);
        if (pOther == this)
            continue;
        const D3DXVECTOR3 offset = pOther->m_Position - m_Position;
        // Neighbours' headings are summed unweighted within the flock radius.
        if (Length(offset) <= m_FlockDirectionCheckRadius)
            sum += pOther->m_Heading;
    }
    if (Length(sum) != 0.0f)
        AddToHeading(sum, m_FlockDirectionFactor * k);
}

void CVelunar::SteerAroundObstacles(float k)
{
    for (int i = 0; i < m_pGroup->GetObstacleCount(); ++i)
    {
        IObstacle* pObstacle = m_pGroup->GetObstacle(i);
        // Within the check distance the heading bends along the avoid direction. Within a third of
        // it, the velunar is also pushed straight away from the obstacle's position.
        if (pObstacle->GetDistance(m_Position) <= m_ObstacleCheckDistance)
            AddToHeading(pObstacle->GetAvoidDirection(m_Position, m_Heading), m_ObstacleCorrectionFactor * k);
        if (pObstacle->GetDistance(m_Position) <= m_ObstacleCheckDistance / 3.0f)
            AddToHeading(m_Position - pObstacle->GetPosition(), m_ObstacleCorrectionFactor * k);
    }
}

void CVelunar::DampVertical(float k)
{
    // A factor of 0 keeps the heading level, and 1 leaves it unchanged.
    m_Heading.z *= m_ZAxizMovementFactor;
    m_Heading = Normalised(m_Heading);
}

void CVelunar::Update(float dt)
{
    // Each rule's weight is its factor times k, the speed-based steering weight times dt, so
    // turning scales with frame time. The rules run in this order on one heading, each
    // renormalising it, so later rules see the earlier ones' turns.
    const float k = GetSteeringWeight() * dt;
    SteerToCenter(k);
    SteerAwayFromNeighbours(k);
    SteerAwayOnLevel(k);
    SteerIntoArea(k);
    SteerWithFlock(k);
    SteerAroundObstacles(k);
    DampVertical(k);
    UpdateMouth(dt);
    UpdateSpeed(dt);
    // Only x and y are integrated; z is set to the level height, not moved.
    m_Position.x += m_Speed * m_Heading.x * dt;
    m_Position.y += m_Speed * m_Heading.y * dt;
    m_Position.z = GetLevelHeight();
    UpdatePose();
}

void CVelunar::UpdateMouth(float dt)
{
    // The jaw moves towards its current target before the timers may set a new one.
    m_Jaw.Update(dt);
    // Open and closed times alternate. When the open time ends, the jaw closes and a closed time
    // starts. When that ends, the jaw opens to a random angle between the jaw limits for an open
    // time.
    if (m_OpenMouthTimer > 0.0f)
    {
        m_OpenMouthTimer -= dt;
        if (m_OpenMouthTimer <= 0.0f)
        {
            m_OpenMouthTimer = 0.0f;
            m_ClosedMouthTimer = RandomFloat(m_ClosedMouthTimeMin, m_ClosedMouthTimeMax);
            m_Jaw.SetTarget(0.0f);
        }
    }
    else if (m_ClosedMouthTimer > 0.0f)
    {
        m_ClosedMouthTimer -= dt;
        if (m_ClosedMouthTimer <= 0.0f)
        {
            m_ClosedMouthTimer = 0.0f;
            m_OpenMouthTimer = RandomFloat(m_OpenMouthTimeMin, m_OpenMouthTimeMax);
            m_Jaw.SetTarget(RandomFloat(m_JawMinAngle, m_JawMaxAngle));
        }
    }
    if (m_pJaw)
    {
        D3DXMATRIX open;
        // Jaw angles are in degrees, turned about the jaw's local z.
        D3DXMatrixRotationZ(&open, -m_Jaw.GetPosition() * D3DX_PI / 180.0f);
        m_pJaw->SetLocalMatrix(open * m_JawRestMatrix);
    }
}

void CVelunar::EaseAnimationSpeedTo(float goal)
{
    // A new ease starts only when none is under way and the goal differs, so calling this every
    // frame of a phase does not restart it.
    if (m_AnimSpeedCurrent == m_AnimSpeedTo && m_AnimSpeedTo != goal)
    {
        m_AnimSpeedFrom = m_AnimSpeedCurrent;
        m_AnimSpeedTo = goal;
        m_AnimSpeedElapsed = 0.0f;
    }
}

void CVelunar::UpdateSpeed(float dt)
{
    if (m_AnimSpeedCurrent != m_AnimSpeedTo)
    {
        // A cosine ease from start to goal: half way through, cos(-pi/2) is 0 and the factor is
        // the midpoint, 2 for an ease from 1 to 3. A change time of 0 jumps to the goal at once.
        m_AnimSpeedElapsed = std::min(m_AnimSpeedElapsed + dt, m_AnimSpeedChangeTime);
        if (m_AnimSpeedElapsed < m_AnimSpeedChangeTime)
            m_AnimSpeedCurrent = (cosf(-(1.0f - m_AnimSpeedElapsed / m_AnimSpeedChangeTime) * D3DX_PI) + 1.0f) * 0.5f *
                                     (m_AnimSpeedTo - m_AnimSpeedFrom) +
                                 m_AnimSpeedFrom;
        else
            m_AnimSpeedCurrent = m_AnimSpeedTo;
    }
    // The swim wave speeds up with the swimmer and calms as it slows.
    const CSpeedPhases::Phase phase = m_SpeedPhases.Step(dt, m_Speed);
    if (phase == CSpeedPhases::Phase::Accelerating)
        EaseAnimationSpeedTo(m_AnimSpeedAccel);
    else if (phase == CSpeedPhases::Phase::Decelerating)
        EaseAnimationSpeedTo(m_AnimSpeedNormal);

    // Still from a share of the speed range upwards; a share of 0 keeps the
    // head still above the minimum speed.
    const float minSpeed = m_SpeedPhases.GetMinSpeed();
    // Speed limits 10 and 60 with factor 0.3 give a span of 15. At speed 17.5 the share is 0.5, so
    // the noise strength and frequency are halved, and from 25 up the head is still.
    const float span = (m_SpeedPhases.GetMaxSpeed() - minSpeed) * m_HeadNoiseSpeedFactor;
    const float above = m_Speed - minSpeed;
    const float share = span > 0.0f ? std::min(1.0f, above / span) : (above > 0.0f ? 1.0f : 0.0f);
    const float wobble = 1.0f - std::max(0.0f, share);
    m_Head01Noise.SetStrength(m_Head01Strength * wobble);
    m_Head02Noise.SetStrength(m_Head02Strength * wobble);
    m_Head01Noise.SetFrequency(m_Head01Frequency * wobble);
    m_Head02Noise.SetFrequency(m_Head02Frequency * wobble);
}

void CVelunar::UpdateFacing()
{
    D3DXVECTOR3 sum(0.0f, 0.0f, 0.0f);
    // The recent unit directions are summed, and their normalised sum is the average direction of
    // travel.
    for (const D3DXVECTOR3& direction : m_Directions)
        sum += direction;
    const D3DXVECTOR3 facing = Normalised(sum);
    // Cancelling or vertical directions give no basis: keep the last one.
    if (facing.x != 0.0f || facing.y != 0.0f)
        m_Facing = facing;
}

void CVelunar::UpdatePose()
{
    if (m_pBodyModifier)
        m_pBodyModifier->SetWaveParameters(m_AnimationSpeed * m_AnimSpeedCurrent, m_PositionFactor, m_SinFactor,
                                           m_Attenuation);
    const D3DXVECTOR3 displayed = NoiseDisplace(m_Position, 0.0f, m_PlaneNoise);
    // The newest display point goes to the front of the trail.
    m_Trail.push_front(displayed);

    D3DXVECTOR3 movement = displayed - m_PrevDisplayPosition;
    // Under 0.01 of movement gives no usable direction, so the heading stands in.
    if (Length(movement) < 0.01f)
        movement = m_Heading;
    m_PrevDisplayPosition = displayed;
    m_Directions.push_back(Normalised(movement));
    // The oldest directions are dropped beyond the tuned count.
    while (static_cast<int>(m_Directions.size()) > m_NumPrevDirectionPoints)
        m_Directions.pop_front();
    UpdateFacing();

    // The model's nose lies along its local -Y, z up.
    const D3DXVECTOR3 axisY = -m_Facing;
    // axisX, axisY and axisZ become the matrix rows. UpdateFacing only accepts a facing with a
    // horizontal part, so once it has set one, the cross with kUp is not zero.
    const D3DXVECTOR3 axisX = Normalised(Cross(axisY, kUp));
    const D3DXVECTOR3 axisZ = Normalised(Cross(axisX, axisY));
    D3DXMATRIX rotation(axisX.x, axisX.y, axisX.z, 0.0f, axisY.x, axisY.y, axisY.z, 0.0f, axisZ.x, axisZ.y, axisZ.z,
                        0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    D3DXVECTOR3 translation = displayed;
    // The debug pose keeps the height but drops the orientation and the plane position.
    if (m_ForceZeroPosition)
    {
        D3DXMatrixIdentity(&rotation);
        translation = D3DXVECTOR3(0.0f, 0.0f, GetLevelHeight());
    }
    D3DXMATRIX scaling;
    D3DXMatrixScaling(&scaling, m_Scale, m_Scale, m_Scale);
    D3DXMATRIX placing;
    D3DXMatrixTranslation(&placing, translation.x, translation.y, translation.z);
    // The body modifier scales the bone spacing along the trail by the same factor.
    if (m_pBodyModifier)
        m_pBodyModifier->SetScale(m_Scale);

    // Row vectors: rotate, then scale, then translate.
    m_pDummy->SetLocalMatrix(rotation * scaling * placing);
    // The bones move now; the mesh is skinned once, by the scene's update.
    SkeletalAnimationModifierSSE::SetSkinningEnabled(false);
    D3DXMATRIX parentWorld;
    D3DXMatrixIdentity(&parentWorld);
    // A dummy without a parent is updated against the identity.
    if (m_pDummy->GetParent())
        parentWorld = m_pDummy->GetParent()->GetWorldMatrix();
    m_pDummy->Update(parentWorld);
    m_pDummy->UpdateHierarchy();
    SkeletalAnimationModifierSSE::SetSkinningEnabled(true);

    TrimTrail();
}

void CVelunar::DrawTrail() const
{
    const D3DXCOLOR white(1.0f, 1.0f, 1.0f, 1.0f);
    // Consecutive trail points are joined, newest first.
    for (size_t i = 1; i < m_Trail.size(); ++i)
        GetDebugInfo()->AddLine(m_Trail[i - 1], m_Trail[i], white);
}

void CVelunar::UpdateMatrixFromHeading()
{
    // The alternative pose, with the heading as the facing and, when enabled, the display noise at
    // the noise timer's time.
    D3DXVECTOR3 shown = m_Position;
    if (m_NoiseEnabled)
        shown += DisplayNoise(static_cast<float>(m_NoiseTimer.GetTime()), m_NoiseFrequency, m_NoiseScale);
    m_pDummy->SetLocalMatrix(HeadingPose(shown, m_Heading, m_Scale));
}

void CVelunar::TrimTrail()
{
    if (m_Trail.size() < 2)
        return;
    // The trail length is kept incrementally: the newest segment is added here, and each removed
    // point takes its segment off.
    m_TrailLength += Length(m_Trail[0] - m_Trail[1]);
    // A velunar that stands adds points but no length: the count bounds the
    // trail too.
    while (m_Trail.size() >= 2 && (m_TrailLength > m_MaxPathPointsDistance || m_Trail.size() > kMaxTrailPoints))
    {
        // Points go from the back, the oldest end, and at least one point remains.
        const size_t last = m_Trail.size() - 1;
        m_TrailLength -= Length(m_Trail[last] - m_Trail[last - 1]);
        m_Trail.pop_back();
    }
}
