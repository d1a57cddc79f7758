/*
 * Owns the flock's members and obstacles and steps them through time. AdvanceTime first times one
 * Update when a measurement is flagged, then cuts the timer's frame delta into steps with
 * SplitFrame and runs Update once per step. Update recomputes the centre from all positions and
 * then updates each member. Adding a member or setting the largest step flags a new measurement
 * for the next frame. The SetToAll setters hand a lambda to one template that visits the members
 * present at the call, so members added afterwards keep their own settings.
 */
#include "BoidsFlock.h"

#include "Platform/MathUtils.h"
#include "Platform/Timer.h"
#include "Product/ObstacleFactory.h"
#include "SceneGraph/GeomObject.h"
#include "SceneGraph/Scene.h"
#include "Text/DebugInfo.h"

#include "Boid.h"

#include <algorithm>
#include <cmath>

// The obstacle factory works on the same scene as the name lookups in AddBoid, and m_Timer, built
// on the global timer, supplies the frame delta that AdvanceTime reads.
CBoidsFlock::CBoidsFlock(Scene* pScene)
    : m_pScene(pScene), m_pObstacleFactory(std::make_unique<CObstacleFactory>(pScene)),
      m_Timer(1.0f, 0.0f, GetGlobalTimer())
{
}

CBoidsFlock::~CBoidsFlock() = default;

CBoid* CBoidsFlock::AddBoid(const std::string& meshName, const std::string& dummyName)
{
    GeomObject* pMesh = m_pScene->GetGeomObject(meshName);
    Object* pDummy = m_pScene->GetObject(dummyName, Object::OBJECT_PLAIN);
    // Both objects must be found; otherwise nothing is created and the flock is unchanged.
    if (!pMesh || !pDummy)
        return nullptr;
    return AddBoid(pMesh, pDummy);
}

CBoid* CBoidsFlock::AddBoid(GeomObject* pMesh, Object* pDummy)
{
    // The vector's unique_ptr owns the member. Growing the vector moves only the pointers, so the
    // raw pointer returned here stays valid for the flock's lifetime.
    m_Boids.push_back(std::make_unique<CBoid>(pMesh, pDummy, this));
    CBoid* pBoid = m_Boids.back().get();
    pBoid->SetPosition(GetRandomPointInArea());
    // A new member raises the cost of a step, so the next AdvanceTime measures it again.
    m_MeasureCost = true;
    return pBoid;
}

void CBoidsFlock::AddCylinderObstacle(const std::string& objectName)
{
    AddObstacle(m_pObstacleFactory->CreateCylinderObstacle(objectName));
}

void CBoidsFlock::AddCylinderObstacle(Scene* pScene, const std::string& objectName)
{
    AddObstacle(CreateCylinderObstacle(pScene, objectName));
}

void CBoidsFlock::AddObstacle(IObstacle* pObstacle)
{
    // A null from the factory, such as for an object it did not find, is dropped; otherwise the
    // flock takes ownership.
    if (pObstacle)
        m_Obstacles.emplace_back(pObstacle);
}

void CBoidsFlock::ComputeCenter()
{
    // With no members the previous centre is kept, so there is no division by zero.
    if (m_Boids.empty())
        return;
    D3DXVECTOR3 sum(0.0f, 0.0f, 0.0f);
    for (const auto& pBoid : m_Boids)
        sum += pBoid->GetPosition();
    // Members at (0,0,0) and (10,4,2) give a centre of (5,2,1).
    m_Center = sum / static_cast<float>(m_Boids.size());
}

void CBoidsFlock::Update(float dt)
{
    // The centre comes from positions taken before any member moves in this step.
    ComputeCenter();
    for (const auto& pBoid : m_Boids)
        pBoid->Update(dt);
}

void CBoidsFlock::MeasureUpdateCost()
{
    const double start = m_CostClock.GetTime();
    // A real Update with dt of 0, so the timing covers one full pass of centre and member work.
    Update(0.0f);
    m_UpdateCost = static_cast<float>(m_CostClock.GetTime() - start);
    // The largest step only grows here. With a cost of 0.03 s it stays at 0.1; with 0.08 s it
    // becomes 0.16. Only SetMaxUpdateDelta lowers it.
    m_MaxUpdateDelta = std::max(m_MaxUpdateDelta, 2.0f * m_UpdateCost);
}

std::vector<float> CBoidsFlock::SplitFrame(float dt) const
{
    // The shipped largest step is 0 and the millisecond clock often measures
    // a step as 0: such a frame is taken whole rather than divided by 0.
    if (!m_SmoothedUpdate || !(m_MaxUpdateDelta > 0.0f) || !(dt > m_MaxUpdateDelta))
        return {dt};
    // The whole steps, compared as a float, so that a huge quotient never meets an int.
    const float whole = truncf(dt / m_MaxUpdateDelta);
    // Too many whole steps: with a largest step of 0.1, 10 steps allowed and dt 2.5, the quotient
    // is 25, so the frame becomes ten steps of 0.25 each, longer than the largest step.
    if (whole > static_cast<float>(m_MaxUpdates))
        return std::vector<float>(m_MaxUpdates, dt / m_MaxUpdates);
    const int n = static_cast<int>(whole);
    std::vector<float> steps(n, m_MaxUpdateDelta);
    // With dt 0.35 and a largest step of 0.1 the steps are 0.1, 0.1, 0.1 and a rest near 0.05.
    // Float rounding can leave a rest of zero or close to it, and it is still run as a step.
    steps.push_back(dt - n * m_MaxUpdateDelta);
    return steps;
}

void CBoidsFlock::AdvanceTime()
{
    if (m_MeasureCost)
    {
        // Measuring before the frame's steps, and clearing the flag after, gives one measurement
        // per request.
        MeasureUpdateCost();
        m_MeasureCost = false;
    }
    for (float step : SplitFrame(static_cast<float>(m_Timer.GetFrameDelta())))
        Update(step);
}

D3DXVECTOR3 CBoidsFlock::GetRandomPointInArea() const
{
    D3DXVECTOR3 point;
    // Indexing goes through the vector's float* conversion, so axis 0 is x. With position 0 and
    // dimension 300 each coordinate lies between -150 and 150.
    for (int axis = 0; axis < 3; ++axis)
        point[axis] =
            m_AreaPosition[axis] - m_AreaDimension[axis] / 2.0f + RandomFloat(0.0f, 1.0f) * m_AreaDimension[axis];
    return point;
}

bool CBoidsFlock::IsInsideArea(const D3DXVECTOR3& p) const
{
    for (int axis = 0; axis < 3; ++axis)
    {
        const float half = m_AreaDimension[axis] / 2.0f;
        // The negated test makes a NaN coordinate count as outside. A zero or negative dimension
        // leaves no point inside.
        if (!(p[axis] > m_AreaPosition[axis] - half && p[axis] < m_AreaPosition[axis] + half))
            return false;
    }
    return true;
}

void CBoidsFlock::DrawArea() const
{
    GetDebugInfo()->AddBox(m_AreaPosition, m_AreaDimension.x, m_AreaDimension.y, m_AreaDimension.z,
                           D3DXCOLOR(1.0f, 1.0f, 1.0f, 1.0f));
}

void CBoidsFlock::DrawObstacles() const
{
    for (const auto& pObstacle : m_Obstacles)
        pObstacle->DebugDraw();
}

void CBoidsFlock::SetMaxUpdateDelta(float fSeconds)
{
    m_MaxUpdateDelta = fSeconds;
    // A value below twice the measured cost is raised to that at the next frame, because the
    // measurement takes the larger of the two.
    m_MeasureCost = true;
}

void CBoidsFlock::SetMaxUpdates(int nUpdates)
{
    // A value of 0 or below becomes 1. SplitFrame divides dt by this count and sizes a vector with
    // it.
    m_MaxUpdates = std::max(1, nUpdates);
}

// Calls the callable once per member, in the order the members were added.
template <class TSet>
void CBoidsFlock::SetToAll(const TSet& set)
{
    for (const auto& pBoid : m_Boids)
        set(*pBoid);
}

void CBoidsFlock::SetToAllCenterOfMassFactor(float f)
{
    SetToAll([f](CBoid& boid) { boid.SetCenterOfMassFactor(f); });
}

void CBoidsFlock::SetToAllFlockSpeedFactor(float f)
{
    SetToAll([f](CBoid& boid) { boid.SetFlockSpeedFactor(f); });
}

void CBoidsFlock::SetToAllCollisionFactor(float f)
{
    SetToAll([f](CBoid& boid) { boid.SetCollisionFactor(f); });
}

void CBoidsFlock::SetToAllCollisionCheckRadius(float f)
{
    SetToAll([f](CBoid& boid) { boid.SetCollisionCheckRadius(f); });
}

void CBoidsFlock::SetToAllAreaDimensionsFactor(float f)
{
    SetToAll([f](CBoid& boid) { boid.SetAreaDimensionsFactor(f); });
}

void CBoidsFlock::SetToAllFlockDirectionFactor(float f)
{
    SetToAll([f](CBoid& boid) { boid.SetFlockDirectionFactor(f); });
}

void CBoidsFlock::SetToAllFlockDirectionCheckRadius(float f)
{
    SetToAll([f](CBoid& boid) { boid.SetFlockDirectionCheckRadius(f); });
}

void CBoidsFlock::SetToAllZAxizMovementFactor(float f)
{
    SetToAll([f](CBoid& boid) { boid.SetZAxizMovementFactor(f); });
}

void CBoidsFlock::SetToAllObstacleCorrectionFactor(float f)
{
    SetToAll([f](CBoid& boid) { boid.SetObstacleCorrectionFactor(f); });
}

void CBoidsFlock::SetToAllObstacleCheckDistance(float f)
{
    SetToAll([f](CBoid& boid) { boid.SetObstacleCheckDistance(f); });
}

void CBoidsFlock::SetToAllSpeed(float f)
{
    SetToAll([f](CBoid& boid) { boid.SetSpeed(f); });
}

void CBoidsFlock::SetToAllAcceleration(float fAcceleration, float fAccelerationTimeMax, float fAccelerationTimeMin,
                                       float fDeceleration, float fDecelerationTimeMax, float fDecelerationTimeMin,
                                       float fMaxSpeed, float fMinSpeed)
{
    // Capturing by reference is enough because SetToAll returns before this function does.
    SetToAll([&](CBoid& boid) {
        boid.SetAcceleration(fAcceleration, fAccelerationTimeMax, fAccelerationTimeMin, fDeceleration,
                             fDecelerationTimeMax, fDecelerationTimeMin, fMaxSpeed, fMinSpeed);
    });
}

void CBoidsFlock::SetToAllScale(float fMin, float fMax)
{
    // RandomFloat is called once for each member, so every member gets its own scale.
    SetToAll([fMin, fMax](CBoid& boid) { boid.SetScale(RandomFloat(fMin, fMax)); });
}

void CBoidsFlock::SetToAllNoiseScale(const D3DXVECTOR3& scale)
{
    SetToAll([&scale](CBoid& boid) { boid.SetNoiseScale(scale); });
}

void CBoidsFlock::SetToAllNoiseFrequency(const D3DXVECTOR3& frequency)
{
    SetToAll([&frequency](CBoid& boid) { boid.SetNoiseFrequency(frequency); });
}

void CBoidsFlock::EnableNoiseForAll()
{
    SetToAll([](CBoid& boid) { boid.EnableNoise(true); });
}

CBoid* CBoidsFlock::GetBoid(size_t index) const
{
    // A bounds check, so any index past the end gives null instead of indexing out of range.
    return index < m_Boids.size() ? m_Boids[index].get() : nullptr;
}

IObstacle* CBoidsFlock::GetObstacle(size_t index) const
{
    return index < m_Obstacles.size() ? m_Obstacles[index].get() : nullptr;
}
