/*
 * Handles how units near each other react: detecting neighbours, going round them, pushing them
 * aside, and slowing, halting or escaping. DetectCollisions fills m_Colliding each call. Its front
 * entry is the partner that StartResolve builds an avoid arc around and that GetResolvePartner
 * reports. m_Blocked and m_ResumeAnimation set here are read by UpdateCollisionAnimation to switch
 * between the collision and unblocked animations. Distances are measured in the horizontal plane,
 * and angles use AngleBetween in double precision.
 */
#include "Scripting/Unit.h"

#include "Scripting/UnitManager.h"
#include "Scripting/WalkableSurface.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
constexpr float kPi = 3.1415927f;

// The angle between two vectors; 0 when either has no length. In double,
// so that a unit exactly on the edge of a field of view stays inside it,
// and the cosine clamped so that rounding cannot push it out of acos's
// range.
float AngleBetween(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    const double dot = double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
    const double lengths = sqrt(double(a.x) * a.x + double(a.y) * a.y + double(a.z) * a.z) *
                           sqrt(double(b.x) * b.x + double(b.y) * b.y + double(b.z) * b.z);
    if (lengths == 0.0)
        return 0.0f;
    return static_cast<float>(acos(std::max(-1.0, std::min(1.0, dot / lengths))));
}

D3DXVECTOR3 Flat(const D3DXVECTOR3& v)
{
    return D3DXVECTOR3(v.x, v.y, 0.0f);
}

float HorizontalDistance(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    const D3DXVECTOR3 d = Flat(b - a);
    return D3DXVec3Length(&d);
}

// The direction turned to the right, (y, -x, 0).
D3DXVECTOR3 RightOf(const D3DXVECTOR3& f)
{
    // For example, (1,0,0) gives (0,-1,0).
    return D3DXVECTOR3(f.y, -f.x, 0.0f);
}
} // namespace

bool CUnit::DetectCollisions()
{
    // m_Colliding is rebuilt on every call, but m_Contacts and m_BlockedThisFrame only gain
    // entries here.
    m_Colliding.clear();
    for (int i = 0; m_pUnitManager && i < m_pUnitManager->GetUnitCount(); ++i)
    {
        CUnit* pOther = m_pUnitManager->GetUnitAt(i);
        if (pOther == this)
            continue;
        const float d = HorizontalDistance(m_Position, pOther->m_Position);
        // Two thresholds are used. With radii 1 and 1 and speed factors 1.5, a neighbour counts as
        // a contact under distance 4 and as colliding under 3.
        if (d < 2.0f * (pOther->m_Radius + m_Radius))
        {
            m_BlockedThisFrame = true;
            m_Contacts.insert(pOther);
        }
        if (d < pOther->m_Radius * pOther->m_SpeedFactor + m_Radius * m_SpeedFactor)
            m_Colliding.push_back(pOther);
    }
    m_CollisionDetected = !m_Colliding.empty();
    if (m_CollisionDetected)
        return true;
    // Leaving the blocked state requests the unblocked animation again on the next animation
    // update.
    if (m_Blocked)
    {
        m_Blocked = false;
        m_ResumeAnimation = true;
    }
    return false;
}

bool CUnit::CanPush(const CUnit& other) const
{
    // Units of equal priority may push each other.
    return m_PushLowerPriorityFromPath && m_Priority >= other.m_Priority;
}

bool CUnit::TryPushUnit(CUnit& other)
{
    if (!CanPush(other))
        return false;
    D3DXVECTOR3 f = Flat(m_Direction);
    D3DXVec3Normalize(&f, &f);
    D3DXVECTOR3 n = RightOf(f);
    D3DXVECTOR3 v = Flat(other.m_Position - m_Position);
    const float length = D3DXVec3Length(&v);
    // On the same spot there is no way to the other unit: it goes right.
    float along = 0.0f;
    if (length > 0.0f)
    {
        v /= length;
        // The sideways direction is flipped to whichever side the other unit already lies on.
        // along is the other unit's distance ahead along the facing direction.
        if (AngleBetween(n, v) > kPi / 2.0f)
            n = -n;
        along = cosf(AngleBetween(f, v)) * length;
    }
    const float h = (other.m_Radius + m_Radius) * 1.01f;
    // The new spot sits 1.01 times the summed radii from this unit. With radii 1 and 1 and along
    // 1.2, h is 2.02 and aside is about 1.62. When along exceeds h, aside becomes 0.
    const float aside = sqrtf(std::max(0.0f, h * h - along * along));
    return other.TryPlaceAt(m_Position + along * f + aside * n);
}

bool CUnit::TryPlaceAt(const D3DXVECTOR3& position)
{
    D3DXVECTOR3 place = position;
    if (m_PositionFromSurface && m_pSurface)
        m_pSurface->ProjectOnSurface(place.x, place.y, &place);
    if (IsOccupiedByOther(place))
        return false;
    m_Position = place;
    m_State = UNIT_MOVING;
    ClearTarget();
    // A placed unit restarts moving, drops its target and waits half a second.
    m_WaitUntil = Now() + 0.5f;
    m_PathDistance = 0.0f;
    m_ResolveTimeLeft = 0.0f;
    UpdateTransform(place.z);
    return true;
}

int CUnit::ComputeSide(const CUnit& other)
{
    // Side 1 means the other unit is within 90 degrees of this unit's right; side 2 means its
    // left.
    m_Side = AngleBetween(RightOf(m_Direction), other.m_Position - m_Position) > kPi / 2.0f ? 2 : 1;
    return m_Side;
}

void CUnit::StartResolve(float step)
{
    if (m_Colliding.empty())
        return;
    CUnit& other = *m_Colliding.front();
    // Around a unit that is itself going around something, the same way.
    const int side = other.m_State == UNIT_MOVING ? ComputeSide(other) : other.m_Side;
    bool bBuilt;
    if (m_AllowPriorityWhileResolving && other.m_Priority > m_Priority)
    {
        // A higher-priority partner gets an arc with no first step, and this unit waits 0.3
        // seconds.
        bBuilt = BuildAvoidArc(0.0f, other, side);
        m_WaitUntil = Now() + 0.3f;
    }
    else
        bBuilt = BuildAvoidArc(step, other, side);
    m_State = UNIT_RESOLVE;
    if (m_Blocked && bBuilt)
        m_ResumeAnimation = true;
    // The unit counts as blocked when no arc could be placed, and resumes its animation when it
    // unblocks.
    m_Blocked = !bBuilt;
}

bool CUnit::BuildAvoidArc(float step, CUnit& other, int side)
{
    m_PathDistance = 0.0f;
    const float t = AngleBetween(m_Direction, other.m_Position - m_Position);
    // The sweep narrows as the other unit lies further off-axis and is then randomised by ±20%. An
    // angle of 0 gives between 0.8π and 1.2π, and an angle of π/2 falls to the 0.5 floor.
    const float sweep = std::max(0.5f, kPi - 2.0f * t) * (0.8f + 0.4f * rand() / 32767.0f);
    // Half the time to go round; on the very spot of the other unit there
    // is no arc, and no time. Without speed the unit resolves until it moves.
    m_Path.BuildArc(m_Position, other.m_Position, side, sweep);
    m_ResolveTimeLeft = GetTravelTime(m_Path.GetLength()) * 0.5f;
    const TStepStart start = SaveStep();
    m_PathDistance = step;
    if (TakePathPosition() && !(m_pUnitManager && m_pUnitManager->IsUnitOverlapping(this)))
        return true;
    // The first step is undone when it cannot be taken or overlaps another unit.
    RestoreStep(start);
    return false;
}

CUnit* CUnit::FindHeadOnUnit() const
{
    if (!m_AvoidCollisions || !m_pUnitManager)
        return nullptr;
    CUnit* pNearest = nullptr;
    float nearest = 0.0f;
    for (int i = 0; i < m_pUnitManager->GetUnitCount(); ++i)
    {
        CUnit* pOther = m_pUnitManager->GetUnitAt(i);
        if (pOther == this || !pOther->m_AvoidCollisions || !IsHeadOn(*pOther))
            continue;
        const D3DXVECTOR3 between = pOther->m_Position - m_Position;
        const float distance = D3DXVec3Length(&between);
        // The nearest is chosen by full 3D distance among head-on units that also avoid
        // collisions.
        if (!pNearest || distance < nearest)
        {
            pNearest = pOther;
            nearest = distance;
        }
    }
    return pNearest;
}

bool CUnit::IsHeadOn(const CUnit& other) const
{
    // Head-on means facing within 0.349 radians of opposite, the other unit within 0.175 radians
    // of straight ahead, and no more than ten radii away horizontally.
    return fabsf(AngleBetween(m_Direction, other.m_Direction) - kPi) <= 0.34906587f &&
           AngleBetween(m_Direction, other.m_Position - m_Position) <= 0.17453294f &&
           HorizontalDistance(m_Position, other.m_Position) <= 10.0f * m_Radius;
}

bool CUnit::IsInFOV(const CUnit* pOther) const
{
    if (!pOther || pOther == this)
        return false;
    // The field of view is split evenly on both sides of the facing direction.
    return AngleBetween(m_Direction, pOther->m_Position - m_Position) <= m_FieldOfView / 2.0f;
}

CUnit* CUnit::GetResolvePartner() const
{
    return m_State == UNIT_RESOLVE && !m_Colliding.empty() ? m_Colliding.front() : nullptr;
}

void CUnit::ForgetNeighbour(CUnit* pOther)
{
    m_Contacts.erase(pOther);
    // Removes the unit from both the contact set and the colliding list.
    m_Colliding.remove(pOther);
}

float CUnit::GetTravelTime(float distance) const
{
    // Zero distance takes no time even at zero speed. Any other distance at zero speed is
    // infinite.
    if (distance == 0.0f)
        return 0.0f;
    return m_Speed != 0.0f ? distance / m_Speed : INFINITY;
}

void CUnit::SlowDown(float factor)
{
    // Slowing does not compound: speed 4 at factor 0.5 becomes 2 and stays 2 on further calls.
    // Units on an escape path are not slowed.
    if (m_SlowedDown || m_OnEscapePath)
        return;
    m_SavedSpeed = m_Speed;
    m_SlowedDown = true;
    m_Speed *= factor;
}

void CUnit::Halt()
{
    if (m_OnEscapePath)
        return;
    // The speed saved is the one from before the first slowdown, so Resume restores that speed.
    if (!m_SlowedDown)
        m_SavedSpeed = m_Speed;
    m_SlowedDown = true;
    m_Speed = 0.0f;
}

void CUnit::Resume()
{
    if (m_SlowedDown)
        m_Speed = m_SavedSpeed;
    if (m_OnEscapePath)
    {
        // An escape path is replaced by a fresh path to the target.
        m_Path.BuildPath(m_Position, m_Target);
        m_State = UNIT_MOVING;
        m_PathDistance = 0.0f;
    }
    m_SlowedDown = false;
    m_OnEscapePath = false;
}

void CUnit::StepAside(const D3DXVECTOR3& offset)
{
    const D3DXVECTOR3 aside = m_Position + offset;
    // The path goes out to the side point and then two steps onward along the current facing
    // direction.
    FollowEscapePath({m_Position, aside, aside + m_Direction, aside + 2.0f * m_Direction});
}

void CUnit::FollowEscapePath(const std::vector<D3DXVECTOR3>& points)
{
    // A refused path leaves the unit on its way rather than on nothing.
    if (m_OnEscapePath || !m_Path.BuildCustomPath(points))
        return;
    m_OnEscapePath = true;
    m_State = UNIT_RESOLVE;
    m_PathDistance = 0.0f;
    // The escape path runs as a resolve for up to 10 time units.
    m_ResolveTimeLeft = 10.0f;
}
