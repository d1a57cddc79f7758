/*
 * Drives a scripted unit along its CPath by distance. FollowPathTo, MoveToPoint and
 * FollowRoundPathTo build a new path when their destination changes, and otherwise advance through
 * StepOnPath, which runs the moving, collision-resolving and head-on-avoiding states. Before each
 * step the path distance, position and direction are saved, and ResolveCollisions restores them
 * when a collision cannot be pushed aside. Clearing m_Target or the round-path ends to kNoPoint
 * makes the next call rebuild from where the unit stands. The placement methods check other units
 * through the unit manager and project points onto the surface when m_PositionFromSurface is set.
 */
#include "Scripting/Unit.h"

#include "Platform/LogFile.h"
#include "Scripting/UnitManager.h"
#include "Scripting/WalkableSurface.h"
#include "Text/DebugInfo.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
// FollowPathTo and SetTarget take a destination this close in x and y as
// the one they already have.
constexpr float kTargetEpsilon = 1.1920929e-7f;
constexpr float kTwoPi = 6.2831855f;

// Timers such as m_StopTime and m_WaitTime use 0 for unset; any value above the epsilon counts as
// set.
bool IsSet(float value)
{
    return value > kTargetEpsilon;
}

// Only x and y are compared, so a destination that differs just in height counts as the current
// one.
bool IsNearXY(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    return fabsf(a.x - b.x) <= kTargetEpsilon && fabsf(a.y - b.y) <= kTargetEpsilon;
}

const D3DXVECTOR3 kNoPoint(CUnit::kNoValue, CUnit::kNoValue, CUnit::kNoValue);
} // namespace

float CUnit::Now()
{
    return static_cast<float>(m_Timer.GetTime());
}

float CUnit::FrameDelta()
{
    return static_cast<float>(m_Timer.GetFrameDelta());
}

void CUnit::ClearTarget()
{
    m_Target = kNoPoint;
}

// An m_WaitUntil of 0 means no wait. Once the time passes it is reset to 0, so later calls return
// before reading the clock.
bool CUnit::IsWaiting()
{
    if (m_WaitUntil == 0.0f)
        return false;
    if (Now() < m_WaitUntil)
        return true;
    m_WaitUntil = 0.0f;
    return false;
}

// This is a snapshot of what one step changes, so a blocked step can be undone exactly.
CUnit::TStepStart CUnit::SaveStep() const
{
    return {m_PathDistance, m_Position, m_Direction};
}

void CUnit::RestoreStep(const TStepStart& start)
{
    m_PathDistance = start.distance;
    m_Position = start.position;
    m_Direction = start.direction;
}

// m_Direction changes only when the path yields a position for the new distance.
bool CUnit::TakePathPosition()
{
    if (!m_Path.GetPosition(m_PathDistance, &m_Position))
        return false;
    m_Direction = m_Path.GetDirection();
    return true;
}

// Only the first colliding unit is tried. If it cannot be pushed, the step is undone and the same
// step length goes to StartResolve.
void CUnit::ResolveCollisions(const TStepStart& start, float step)
{
    if (DetectCollisions() && !TryPushUnit(*m_Colliding.front()))
    {
        RestoreStep(start);
        StartResolve(step);
    }
}

void CUnit::UpdateCongestion()
{
    // The speed factor climbs by a quarter per second while the unit moves freely, and falls as
    // fast when it was blocked or is resolving. With dt 0.02 that is 0.005 a frame, so from 1 it
    // reaches 0.1 after 180 frames and falls under it on the 181st.
    const float now = Now();
    const float k = 0.25f * FrameDelta();
    m_SpeedFactor += !m_BlockedThisFrame && m_State != UNIT_RESOLVE ? k : -k;
    // This threshold test sees the factor before clamping. Below 0.1, a stop timer is armed one
    // second out; recovering to 0.1 disarms it.
    if (m_SpeedFactor >= 0.1f)
        m_StopTime = 0.0f;
    else if (!IsSet(m_StopTime))
        m_StopTime = now + 1.0f;
    m_SpeedFactor = std::max(0.0f, std::min(1.0f, m_SpeedFactor));
    // After a second stopped with no wait running, the unit slows to 0.5 plus a quarter of
    // rand()/32767 and waits three seconds. It does not slow if any contact is already slowed.
    if (!IsSet(m_WaitTime) && IsSet(m_StopTime) && now > m_StopTime)
    {
        m_StopTime = 0.0f;
        const bool bContactSlowed =
            std::any_of(m_Contacts.begin(), m_Contacts.end(), [](const CUnit* pUnit) { return pUnit->m_SlowedDown; });
        if (!bContactSlowed)
        {
            SlowDown(0.5f + 0.25f * rand() / 32767.0f);
            m_WaitTime = now + 3.0f;
        }
    }
    // The wait ends only on a frame without blocking. The factor is then reset to full and Resume
    // is called.
    if (IsSet(m_WaitTime) && now > m_WaitTime && !m_BlockedThisFrame)
    {
        m_WaitTime = 0.0f;
        m_SpeedFactor = 1.0f;
        Resume();
    }
    // Blocking and contacts are counted per frame, so they are reset after use.
    m_BlockedThisFrame = false;
    m_Contacts.clear();
}

void CUnit::StepOnPath(const D3DXVECTOR3& end, const std::function<bool()>& rebuild, bool bAvoidHeadOn)
{
    // One step covers dt times m_Speed of path distance, e.g. 0.02 s at speed 5 gives 0.1.
    const float dt = FrameDelta();
    const float step = dt * m_Speed;
    if (m_State == UNIT_MOVING)
    {
        const TStepStart start = SaveStep();
        // An arrived unit stays on its destination: its path would start
        // again from 0, where the unit set out.
        if (!m_Arrived)
            m_PathDistance += step;
        if (m_Arrived || !TakePathPosition())
        {
            m_Position = end;
            m_Arrived = true;
            m_PathDistance = 0.0f;
        }
        ResolveCollisions(start, step);
        // Of the callers here, only FollowPathTo asks for head-on avoidance.
        if (!bAvoidHeadOn)
            return;
        if (CUnit* pOther = FindHeadOnUnit())
        {
            m_State = UNIT_AVOID;
            // Both turn the same way relative to their own headings, and so
            // apart.
            if (pOther->m_Priority < m_Priority)
                pOther->m_Side = ComputeSide(*pOther);
            // Avoidance lasts at most three seconds, and StepAvoiding may end it sooner.
            m_AvoidUntil = Now() + 3.0f;
        }
    }
    else if (m_State == UNIT_RESOLVE)
    {
        const TStepStart start = SaveStep();
        m_PathDistance += step;
        // In resolve, running off the path rebuilds it. If that fails, the unit goes back to
        // moving, not arrived, on the old path from 0. Zeroing the time left ends resolve below in
        // this same call, where rebuild runs again.
        if (!TakePathPosition())
        {
            if (!rebuild())
            {
                m_State = UNIT_MOVING;
                m_Arrived = false;
            }
            m_PathDistance = 0.0f;
            m_ResolveTimeLeft = 0.0f;
        }
        ResolveCollisions(start, step);
        m_ResolveTimeLeft -= dt;
        if (m_ResolveTimeLeft <= 0.0f)
        {
            rebuild();
            m_State = UNIT_MOVING;
            m_PathDistance = 0.0f;
            m_ResolveTimeLeft = 0.0f;
            // The next call starts afresh from where the unit stands.
            ClearTarget();
        }
    }
    else if (m_State == UNIT_AVOID)
        StepAvoiding(step);
}

void CUnit::StepAvoiding(float step)
{
    // While the other unit is still head-on, the unit keeps turning: left for side 1 and right
    // otherwise.
    if (FindHeadOnUnit())
    {
        if (m_Side == 1)
            TurnLeft();
        else
            TurnRight();
    }
    const TStepStart start = SaveStep();
    m_PathDistance += step;
    // The path point at the advanced distance is only a reference, because the unit moves along
    // its own direction. If GetPosition fails, the reference stays at the start point, so the
    // offset is just the step.
    D3DXVECTOR3 reference = m_Position;
    m_Path.GetPosition(m_PathDistance, &reference);
    D3DXVec3Normalize(&m_Direction, &m_Direction);
    m_Position += m_Direction * step;
    const D3DXVECTOR3 offPath = m_Position - reference;
    // Straying more than three radii from the reference (1.5 for radius 0.5) ends avoidance. With
    // m_AvoidUntil at 0, the timeout block below then runs as well.
    if (D3DXVec3Length(&offPath) > 3.0f * m_Radius)
    {
        ClearTarget();
        m_State = UNIT_MOVING;
        m_PathDistance = 0.0f;
        m_AvoidUntil = 0.0f;
    }
    ResolveCollisions(start, step);
    if (Now() > m_AvoidUntil)
    {
        ClearTarget();
        m_AvoidUntil = 0.0f;
        m_PathDistance = 0.0f;
        m_State = UNIT_MOVING;
    }
}

// z0 is the height before this call moves the unit, and it is passed on to UpdateTransform.
void CUnit::FollowPathTo(const D3DXVECTOR3& point)
{
    UpdateSpeed();
    const float z0 = m_Position.z;
    // A waiting unit returns before the congestion update and without updating its transform.
    if (IsWaiting())
        return;
    UpdateCongestion();
    // A new destination only builds the path; the first step is taken on the next call.
    if (!IsNearXY(point, m_Target))
    {
        m_Target = point;
        m_pTargetNode = m_pSurface ? m_pSurface->FindNodeNear(point.x, point.y) : nullptr;
        m_Arrived = false;
        if (!m_Path.BuildPath(m_Position, point))
        {
            if (m_OutputDebugInfo)
            {
                m_DebugStrings.push_back("___Debug_Error: Failed to build path");
                const D3DXCOLOR red(1.0f, 0.0f, 0.0f, 1.0f);
                GetDebugInfo()->AddDiamond(m_Position, 10.0f, red);
                GetDebugInfo()->AddDiamond(point, 10.0f, red);
                GetDebugInfo()->AddLine(m_Position, point, red);
            }
            // On failure the unit reads as arrived. A repeat call with the same point builds
            // again, since the cleared target no longer matches.
            ClearTarget();
            m_Arrived = true;
            return;
        }
        m_PathDistance = 0.0f;
        m_State = UNIT_MOVING;
    }
    else
        StepOnPath(
            m_Target, [this] { return m_Path.BuildPath(m_Position, m_Target); }, true);
    UpdateTransform(z0);
}

void CUnit::MoveToPoint(const D3DXVECTOR3& point)
{
    // An exact x and y match counts as arrival before speed or waiting are looked at.
    if (point.x == m_Position.x && point.y == m_Position.y)
    {
        m_Arrived = true;
        return;
    }
    UpdateSpeed();
    const float z0 = m_Position.z;
    if (IsWaiting())
        return;
    // MoveToPoint never avoids, so an avoidance state left by FollowPathTo is dropped.
    if (m_State == UNIT_AVOID)
        m_State = UNIT_MOVING;
    // Unlike FollowPathTo, this test is exact and includes z.
    if (point != m_Target)
    {
        m_Target = point;
        m_Arrived = false;
        if (!m_Path.BuildSegment(m_Position, point))
        {
            // On failure m_Arrived stays false and the transform is not updated.
            ClearTarget();
            return;
        }
        m_PathDistance = 0.0f;
        m_State = UNIT_MOVING;
    }
    else
        StepOnPath(
            m_Target, [this] { return m_Path.BuildSegment(m_Position, m_Target); }, false);
    UpdateTransform(z0);
}

void CUnit::FollowRoundPathTo(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    UpdateSpeed();
    const float z0 = m_Position.z;
    if (IsWaiting())
        return;
    if (m_State == UNIT_AVOID)
        m_State = UNIT_MOVING;
    // On failure both ends are reset to kNoPoint, so the next call counts its ends as new and
    // builds again. StepOnPath uses the same lambda when resolve rebuilds.
    const auto buildTurn = [this] {
        if (m_Path.BuildTurn(m_Position, m_RoundPathFrom, m_RoundPathTo))
            return true;
        m_RoundPathFrom = kNoPoint;
        m_RoundPathTo = kNoPoint;
        return false;
    };
    if (a != m_RoundPathFrom || b != m_RoundPathTo)
    {
        m_RoundPathFrom = a;
        m_RoundPathTo = b;
        m_Arrived = false;
        if (!buildTurn())
            return;
        m_State = UNIT_MOVING;
        m_PathDistance = 0.0f;
    }
    else
        StepOnPath(m_RoundPathTo, buildTurn, false);
    UpdateTransform(z0);
}

// This steps along the current path with no collision, avoidance or waiting checks. The unit
// counts as arrived whenever the path gives no position.
void CUnit::Advance()
{
    UpdateSpeed();
    const float z0 = m_Position.z;
    m_State = UNIT_MOVING;
    m_PathDistance += FrameDelta() * m_Speed;
    m_Arrived = !TakePathPosition();
    UpdateTransform(z0);
}

// This builds a path without stepping. A destination within the epsilon in x and y keeps the
// current path and reports success.
bool CUnit::SetTarget(const D3DXVECTOR3& point)
{
    if (IsNearXY(point, m_Target))
        return true;
    m_Target = point;
    m_Arrived = false;
    if (!m_Path.BuildPath(m_Position, point))
    {
        ClearTarget();
        return false;
    }
    m_State = UNIT_MOVING;
    m_PathDistance = 0.0f;
    return true;
}

// Without a unit manager, no point is occupied.
bool CUnit::IsOccupiedByOther(const D3DXVECTOR3& point) const
{
    return m_pUnitManager && m_pUnitManager->IsPositionOccupied(point, this);
}

// Projection applies only when m_PositionFromSurface is set and a surface exists. Otherwise the
// point is left as given and counts as valid.
bool CUnit::ProjectOnSurface(D3DXVECTOR3& point) const
{
    return !m_PositionFromSurface || !m_pSurface || m_pSurface->ProjectOnSurface(point.x, point.y, &point);
}

void CUnit::LogNameLine() const
{
    LogPrintf(&g_MainLog, "\tUnit name: \"%s\"\n", m_Name.c_str());
}

bool CUnit::SetPosition(const D3DXVECTOR3& point)
{
    // Occupancy is checked on the given point, before projection changes its height.
    if (IsOccupiedByOther(point))
    {
        LogPrintf(&g_MainLog,
                  "Error in function Unit:SetPosition. Failed to set new position, position already occupied.\n");
        LogNameLine();
        return false;
    }
    D3DXVECTOR3 position = point;
    if (!ProjectOnSurface(position))
    {
        LogPrintf(&g_MainLog, "Error in function Unit:SetPosition. Trying to set incorrect position. Position must "
                              "be on surface\n");
        LogNameLine();
        return false;
    }
    m_Position = position;
    UpdateTransform(position.z);
    return true;
}

void CUnit::ForceSetPosition(const D3DXVECTOR3& point)
{
    // Occupancy is not checked, and the projection result is ignored.
    m_Position = point;
    ProjectOnSurface(m_Position);
    UpdateTransform(m_Position.z);
}

bool CUnit::SetRandomPosition(float radius, const D3DXVECTOR3& centre)
{
    // There are ten tries at random angles on the circle itself, not inside it. The position is
    // unchanged when all of them fail.
    for (int i = 0; i < 10; ++i)
    {
        const float angle = rand() / 32767.0f * kTwoPi;
        D3DXVECTOR3 point(centre.x + radius * cosf(angle), centre.y + radius * sinf(angle), centre.z);
        if (IsOccupiedByOther(point) || !ProjectOnSurface(point))
            continue;
        m_Position = point;
        UpdateTransform(point.z);
        return true;
    }
    return false;
}

bool CUnit::FindRandomSurfacePosition(D3DXVECTOR3* pOut)
{
    // Up to five random nodes are tried. *pOut holds the last node tried even when false is
    // returned.
    for (int i = 0; i < 5 && m_pSurface && m_pSurface->IsInitialised(); ++i)
    {
        const NetNode* pNode = m_pSurface->GetRandomNode();
        if (!pNode)
            continue;
        *pOut = pNode->m_Position;
        if (!IsOccupiedByOther(*pOut) && ProjectOnSurface(*pOut))
            return true;
    }
    return false;
}

D3DXVECTOR3 CUnit::GetRandomSurfacePositionEx(const D3DXVECTOR3& centre, float innerRadius, float outerRadius)
{
    // If no ring node is found, this falls back to any free node, ignoring the ring, and then to
    // the origin.
    if (m_pSurface && m_pSurface->IsInitialised())
    {
        if (const NetNode* pNode = m_pSurface->GetRandomNodeInRing(centre, innerRadius, outerRadius))
            return pNode->m_Position;
    }
    D3DXVECTOR3 point(0.0f, 0.0f, 0.0f);
    FindRandomSurfacePosition(&point);
    return point;
}

bool CUnit::SetPositionOnPath(float distance)
{
    D3DXVECTOR3 position = m_Position;
    if (!m_Path.GetPosition(distance, &position))
    {
        LogPrintf(&g_MainLog, "Warning unable to set new path position, failed to get position from path.\n");
        LogNameLine();
        return false;
    }
    if (IsOccupiedByOther(position))
    {
        LogPrintf(&g_MainLog, "Warning unable to set new path position, collisions detected.\n");
        LogNameLine();
        return false;
    }
    m_PathDistance = distance;
    m_Position = position;
    m_Direction = m_Path.GetDirection();
    // Arrival is set only at exactly the path length. The occupancy check above used the
    // unprojected path point.
    m_Arrived = distance == m_Path.GetLength();
    ProjectOnSurface(m_Position);
    UpdateTransform(m_Position.z);
    return true;
}

void CUnit::SetCustomPath(const std::string& name)
{
    const CPath* pPath = m_pUnitManager ? m_pUnitManager->GetCustomPath(name) : nullptr;
    if (!pPath)
    {
        LogPrintf(&g_MainLog, "Failed to set custom path '%s' (doesn't exist)\n", name.c_str());
        return;
    }
    // This leaves m_PathDistance as it was, so the unit continues at its old distance along the
    // new path.
    m_Path.Assign(*pPath);
    m_Path.SetSurface(m_pSurface);
    m_Arrived = false;
}

bool CUnit::BuildIntermediatePath(const std::string& name, float& value)
{
    CPath* pPath = m_pUnitManager ? m_pUnitManager->GetCustomPath(name) : nullptr;
    if (!pPath)
    {
        LogPrintf(&g_MainLog, "Error at function CUnit::BuildIntermediatePath, no path with name %s.\n", name.c_str());
        return false;
    }
    // value is read as the blend length and is then overwritten by the path builder.
    const float blendLength = value;
    if (!m_Path.BuildIntermediatePath(pPath, &value, m_PathDistance, blendLength))
    {
        LogPrintf(&g_MainLog, "Error at function CUnit::BuildIntermediatePath failed to build path.\n");
        return false;
    }
    // On success the unit is placed at the start of the new path. This goes through
    // SetPositionOnPath's occupancy check, and a failure there still returns true here.
    SetPositionOnPath(0.0f);
    return true;
}

float CUnit::GetPathLength()
{
    return m_Path.GetLength();
}

void CUnit::SetPathLoop(bool bLoop)
{
    m_Path.SetLoop(bLoop);
}

void CUnit::SetUseSmoothPath(bool bSmooth)
{
    m_Path.SetSmoothSearch(bSmooth);
}

void CUnit::SetPositionFromSurface(bool bFromSurface)
{
    // The unit's flag and the path's stick setting are kept in step.
    m_PositionFromSurface = bFromSurface;
    m_Path.SetStickToSurface(bFromSurface);
}
