// Collision avoidance between the units that follow paths: meetings
// predicted pair by pair over the next 1.5 s of travel, and resolved by
// making one unit step aside or slow down until the danger has passed.
// Distances between units are horizontal (z is up).
#include "Scripting/UnitManager.h"

#include "Scripting/Path.h"
#include "Scripting/RegularNet.h"
#include "Scripting/Unit.h"
#include "Scripting/WalkableSurface.h"
#include "Text/DebugInfo.h"

#include <algorithm>
#include <cmath>

// Static, so one switch serves every manager; while it is set, Update finds and resolves
// collisions before stepping the units.
bool UnitManager::s_bAvoidCollisions = false;

namespace
{
// A look-ahead of 1.5 s sampled every 1/30 s, about 45 samples per pair.
constexpr float kPredictionTime = 1.5f;
constexpr float kPredictionStep = 1.0f / 30.0f;
// Angles in radians between the two horizontal headings: below the first the units travel nearly
// the same way, above the second nearly head-on.
constexpr float kSameHeading = 0.34906587f;
constexpr float kOppositeHeading = 2.6179938f;
const D3DXVECTOR3 kUp(0.0f, 0.0f, 1.0f);

float HorizontalDistance(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

D3DXVECTOR3 HorizontalDirection(const CUnit& unit)
{
    D3DXVECTOR3 direction(unit.GetDirection().x, unit.GetDirection().y, 0.0f);
    D3DXVec3Normalize(&direction, &direction);
    return direction;
}

// Endless for a unit without speed: the meeting is then kept while it is
// predicted.
float ArrivalTime(const CUnit& unit, const D3DXVECTOR3& point)
{
    const D3DXVECTOR3 offset = unit.GetPosition() - point;
    return unit.GetTravelTime(D3DXVec3Length(&offset));
}

// With bNominal a slowed unit is judged at its saved speed, so a check made during resolving asks
// whether the danger returns once it speeds up again.
float TravelSpeed(const CUnit& unit, bool bNominal)
{
    return bNominal && unit.IsSlowedDown() ? unit.GetSavedSpeed() : unit.GetSpeed();
}

bool IsResolving(const CUnit& unit)
{
    return unit.GetState() == CUnit::UNIT_RESOLVE;
}
}

// Moves both units along their own paths in equal time steps at fixed speed. It stops at the first
// sample where their centres are closer than the sum of their radii, and gives their midpoint as
// the meeting point. Pairs more than twenty reaches apart are not sampled: radii 0.5 and 0.8 give
// reach 1.3, so a pair 27 apart is skipped. A path that gives no point ends the test with no
// collision.
bool UnitManager::PredictCollision(CUnit* pA, CUnit* pB, D3DXVECTOR3* pMeetingPoint, bool bNominalSpeeds) const
{
    const float reach = pA->GetRadius() + pB->GetRadius();
    const D3DXVECTOR3 apart = pA->GetPosition() - pB->GetPosition();
    if (D3DXVec3Length(&apart) > 20.0f * reach)
        return false;
    float distanceA = pA->GetPositionOnPath();
    float distanceB = pB->GetPositionOnPath();
    const float stepA = TravelSpeed(*pA, bNominalSpeeds) * kPredictionStep;
    const float stepB = TravelSpeed(*pB, bNominalSpeeds) * kPredictionStep;
    for (float t = 0.0f; t < kPredictionTime; t += kPredictionStep)
    {
        float atA = distanceA;
        float atB = distanceB;
        // An arc gives x and y only: the units keep their own heights.
        D3DXVECTOR3 pointA = pA->GetPosition();
        D3DXVECTOR3 pointB = pB->GetPosition();
        if (!pA->GetPath().GetPointAtDistance(atA, &pointA) || !pB->GetPath().GetPointAtDistance(atB, &pointB))
            return false;
        const D3DXVECTOR3 between = pointA - pointB;
        if (D3DXVec3LengthSq(&between) < reach * reach)
        {
            if (pMeetingPoint)
                *pMeetingPoint = (pointA + pointB) * 0.5f;
            return true;
        }
        distanceA += stepA;
        distanceB += stepB;
    }
    return false;
}

// Each unordered pair is tested once, and only when no record for it exists in either order, so a
// pair has at most one pending collision. The cost grows with the square of the unit count.
void UnitManager::FindCollisions()
{
    for (size_t i = 0; i < m_Units.size(); ++i)
    {
        for (size_t j = i + 1; j < m_Units.size(); ++j)
        {
            CUnit* pA = m_Units[i];
            CUnit* pB = m_Units[j];
            const bool bListed = std::any_of(
                m_Collisions.begin(), m_Collisions.end(), [pA, pB](const std::shared_ptr<SimpleCollision>& p) {
                    return (p->pUnitA == pA && p->pUnitB == pB) || (p->pUnitA == pB && p->pUnitB == pA);
                });
            D3DXVECTOR3 meetingPoint;
            if (!bListed && PredictCollision(pA, pB, &meetingPoint, false))
                m_Collisions.push_back(std::make_shared<SimpleCollision>(
                    SimpleCollision{pA, pB, meetingPoint, SimpleCollision::STATE_NEW, 0.0f, 0.0f}));
        }
    }
}

bool UnitManager::IsValidPosition(const D3DXVECTOR3& position) const
{
    return m_pSurface && m_pSurface->GetNet().IsWalkable(position);
}

// The unit steps to its right, else to its left; false when neither is on
// the surface.
bool UnitManager::StepAside(CUnit& unit, bool bEitherSide) const
{
    D3DXVECTOR3 side;
    const D3DXVECTOR3 direction = unit.GetDirection();
    D3DXVec3Cross(&side, &direction, &kUp);
    D3DXVec3Normalize(&side, &side);
    // side is normalized, so the probe is one unit of length away. With bEitherSide false the
    // second side is taken unprobed, so the unit always moves and true is returned.
    if (IsValidPosition(unit.GetPosition() + side))
        unit.StepAside(side);
    else if (!bEitherSide || IsValidPosition(unit.GetPosition() - side))
        unit.StepAside(-side);
    else
        return false;
    return true;
}

// Advances one collision and returns true when it is over, which makes ProcessCollisions drop it.
// While either unit of a new collision is resolving, any unit of the pair not resolving halts and
// the collision waits. Otherwise one unit steps aside or slows and resolving begins. A waiting
// collision returns to new while a meeting is still predicted, and ends otherwise. Both units
// resume at the end.
bool UnitManager::ResolveCollision(SimpleCollision& collision)
{
    CUnit& a = *collision.pUnitA;
    CUnit& b = *collision.pUnitB;
    switch (collision.state)
    {
    case SimpleCollision::STATE_NEW:
    {
        if (IsResolving(a) || IsResolving(b))
        {
            collision.state = SimpleCollision::STATE_WAITING;
            for (CUnit* pUnit : {&a, &b})
            {
                if (!IsResolving(*pUnit))
                    pUnit->Halt();
            }
            return false;
        }
        const D3DXVECTOR3 directionA = HorizontalDirection(a);
        const D3DXVECTOR3 directionB = HorizontalDirection(b);
        // Clamped because rounding can push the dot product just outside [-1, 1], where acos gives
        // NaN.
        const float angle = std::acos(std::max(-1.0f, std::min(1.0f, D3DXVec3Dot(&directionA, &directionB))));
        const float timeA = ArrivalTime(a, collision.meetingPoint);
        const float timeB = ArrivalTime(b, collision.meetingPoint);
        // When b is not faster and a finds no free side, b steps aside instead. Crossing headings
        // slow the later arrival: e.g. arrivals at 2 s and 3 s slow b, and a tie slows a.
        if (angle < kSameHeading || angle > kOppositeHeading)
        {
            // Same or opposite headings: the faster one steps aside.
            if (b.GetSpeed() > a.GetSpeed() || !StepAside(a, true))
                StepAside(b, false);
        }
        else
            (timeB > timeA ? b : a).SlowDown(0.5f);
        collision.state = SimpleCollision::STATE_RESOLVING;
        collision.startTime = static_cast<float>(m_Timer.GetTime());
        collision.longestTime = std::max(timeA, timeB);
        return false;
    }
    case SimpleCollision::STATE_RESOLVING:
    {
        const float elapsed = static_cast<float>(m_Timer.GetTime()) - collision.startTime;
        // Resolving ends once the later arrival time has passed, or after one second if no meeting
        // is predicted at nominal speeds. With longestTime 4, a pair clear at 1.2 s ends then;
        // otherwise it ends at 4 s.
        if (elapsed <= collision.longestTime && (elapsed <= 1.0f || PredictCollision(&a, &b, nullptr, true)))
            return false;
        break;
    }
    default:
        // A waiting collision stays while either unit is busy with another.
        if (IsResolving(a) || IsResolving(b))
            return false;
        if (PredictCollision(&a, &b, nullptr, true))
        {
            collision.state = SimpleCollision::STATE_NEW;
            return false;
        }
        break;
    }
    a.Resume();
    b.Resume();
    return true;
}

void UnitManager::ProcessCollisions()
{
    m_Collisions.erase(
        std::remove_if(m_Collisions.begin(), m_Collisions.end(),
                       [this](const std::shared_ptr<SimpleCollision>& p) { return ResolveCollision(*p); }),
        m_Collisions.end());
}

// Meetings are drawn half a unit up, red while resolving and yellow otherwise, with white lines
// from both units.
void UnitManager::DrawCollisions() const
{
    CDebugInfo* pDebug = GetDebugInfo();
    const D3DXVECTOR3 raise = kUp * 0.5f;
    const D3DXCOLOR white(1.0f, 1.0f, 1.0f, 1.0f);
    for (const std::shared_ptr<SimpleCollision>& pCollision : m_Collisions)
    {
        const D3DXVECTOR3 point = pCollision->meetingPoint + raise;
        const bool bResolving = pCollision->state == SimpleCollision::STATE_RESOLVING;
        pDebug->AddDiamond(point, 1.0f,
                           bResolving ? D3DXCOLOR(1.0f, 0.0f, 0.0f, 1.0f) : D3DXCOLOR(1.0f, 1.0f, 0.0f, 1.0f));
        pDebug->AddLine(pCollision->pUnitA->GetPosition() + raise, point, white);
        pDebug->AddLine(pCollision->pUnitB->GetPosition() + raise, point, white);
    }
}

// Horizontal overlap test against every other unit using the sum of radii. pUnit is skipped by
// identity and must not be null, as its radius is read.
bool UnitManager::IsPositionOccupied(const D3DXVECTOR3& position, const CUnit* pUnit) const
{
    for (const CUnit* pOther : m_Units)
    {
        if (pOther != pUnit &&
            HorizontalDistance(pOther->GetPosition(), position) < pOther->GetRadius() + pUnit->GetRadius())
            return true;
    }
    return false;
}

bool UnitManager::IsUnitOverlapping(const CUnit* pUnit) const
{
    return IsPositionOccupied(pUnit->GetPosition(), pUnit);
}
