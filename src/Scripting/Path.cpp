// Positions along a path and the questions asked of them: the nearest
// point, gaps and blocked places ahead.
#include "Scripting/Path.h"

#include "Scripting/UnitManager.h"
#include "Scripting/WalkableSurface.h"

#include <algorithm>
#include <cmath>

namespace
{
// The direction stays as it was when the offset has no length.
void SetDirection(const D3DXVECTOR3& offset, D3DXVECTOR3* pDirection)
{
    const float length = D3DXVec3Length(&offset);
    if (length > 0.0f)
        *pDirection = offset / length;
}
}

// The polyline keeps a running length in each entry, so its last entry holds the total. An arc's
// length is sweep times radius: a sweep of 1.5 radians at radius 4 gives 6.
float CPath::GetLength()
{
    switch (m_Kind)
    {
    case KIND_CURVE:
        return m_Curve.GetLength();
    case KIND_POLYLINE:
        return m_Polyline.empty() ? 0.0f : m_Polyline.back().length;
    case KIND_SEGMENT:
    {
        const D3DXVECTOR3 offset = m_SegmentEnd - m_SegmentStart;
        return D3DXVec3Length(&offset);
    }
    case KIND_ARC:
        return m_ArcSweep * m_ArcRadius;
    default:
        return 0.0f;
    }
}

// Writes the point at distance and updates m_Position, and for most kinds m_Direction. Returns
// true only while the distance lies inside the path. Beyond the end, the curve, polyline and
// segment still write their end point but return false, while an arc writes nothing.
bool CPath::GetPosition(float& distance, D3DXVECTOR3* pOut)
{
    if (m_Kind != KIND_NONE && m_Loop)
    {
        // A path of no length has nothing to wrap around.
        const float length = GetLength();
        // On a looping path the caller's distance is wrapped in place: with length 10, a distance
        // of 23 becomes 3. A distance exactly equal to the length is left as is.
        if (length > 0.0f && distance > length)
            distance = std::fmod(distance, length);
    }
    switch (m_Kind)
    {
    case KIND_CURVE:
    {
        const float length = m_Curve.GetLength();
        const bool bInside = distance <= length;
        if (!m_Curve.GetPosition(bInside ? distance : length, pOut))
            return false;
        m_Position = *pOut;
        m_Direction = m_Curve.GetDirection();
        return bInside;
    }
    case KIND_POLYLINE:
    {
        if (m_Polyline.empty())
            return false;
        if (distance > m_Polyline.back().length)
        {
            *pOut = m_Position = m_Polyline.back().point;
            if (m_Polyline.size() >= 2)
                SetDirection(m_Polyline.back().point - m_Polyline[m_Polyline.size() - 2].point, &m_Direction);
            return false;
        }
        // Finds the first entry whose running length exceeds distance and interpolates from its
        // predecessor. With lengths 2 and 6 and distance 3, the result is three quarters of the
        // earlier point plus one quarter of the later.
        for (size_t i = 1; i < m_Polyline.size(); ++i)
        {
            const TPolylineEntry& to = m_Polyline[i];
            if (!(to.length > distance))
                continue;
            const TPolylineEntry& from = m_Polyline[i - 1];
            const float span = to.length - from.length;
            *pOut = m_Position =
                from.point * ((to.length - distance) / span) + to.point * ((distance - from.length) / span);
            SetDirection(to.point - from.point, &m_Direction);
            return true;
        }
        // Exactly at the end: no entry lies beyond.
        return false;
    }
    case KIND_SEGMENT:
    {
        const D3DXVECTOR3 offset = m_SegmentEnd - m_SegmentStart;
        const float length = D3DXVec3Length(&offset);
        // A zero-length segment reports its start and false, avoiding the division by the length
        // below.
        if (length == 0.0f)
        {
            *pOut = m_Position = m_SegmentStart;
            return false;
        }
        const bool bInside = length > distance;
        *pOut = m_SegmentStart + offset / length * (bInside ? distance : length);
        // Only x and y are handed to the surface, and the projection's result is not checked here,
        // unlike in GetArcPosition.
        if (m_StickToSurface && m_pSurface)
            m_pSurface->ProjectOnSurface(pOut->x, pOut->y, pOut);
        m_Position = *pOut;
        return bInside;
    }
    case KIND_ARC:
    {
        // The distance becomes an angle along the circle; at or past the sweep nothing is written
        // and false is returned.
        const float angle = distance / m_ArcRadius;
        return angle < m_ArcSweep && GetArcPosition(angle, pOut);
    }
    default:
        return false;
    }
}

// Only x and y are computed, so z keeps whatever *pOut already held. The direction is the tangent:
// the radius turned a quarter circle the way the angle moves.
bool CPath::GetArcPosition(float angle, D3DXVECTOR3* pOut)
{
    const bool bIncreasing = m_ArcDirection == ARC_ANGLE_INCREASING;
    const float heading = bIncreasing ? m_ArcStartAngle + angle : m_ArcStartAngle - angle;
    pOut->x = m_ArcCentre.x + std::cos(heading) * m_ArcRadius;
    pOut->y = m_ArcCentre.y + std::sin(heading) * m_ArcRadius;
    // A failed projection returns false before m_Position or m_Direction change.
    if (m_StickToSurface && m_pSurface && !m_pSurface->ProjectOnSurface(pOut->x, pOut->y, pOut))
        return false;
    const float turn = bIncreasing ? -1.0f : 1.0f;
    SetDirection(D3DXVECTOR3(turn * (pOut->y - m_ArcCentre.y), -turn * (pOut->x - m_ArcCentre.x), 0.0f), &m_Direction);
    m_Position = *pOut;
    return true;
}

bool CPath::GetEndPosition(D3DXVECTOR3* pOut)
{
    switch (m_Kind)
    {
    case KIND_CURVE:
        return m_Curve.GetPosition(m_Curve.GetLength(), pOut);
    case KIND_POLYLINE:
        if (m_Polyline.empty())
            return false;
        *pOut = m_Polyline.back().point;
        return true;
    case KIND_SEGMENT:
        *pOut = m_SegmentEnd;
        // The end of a zero-length segment is not projected, matching GetPosition, which returns
        // the unprojected start for it.
        if (m_StickToSurface && m_pSurface && m_SegmentEnd != m_SegmentStart)
            m_pSurface->ProjectOnSurface(pOut->x, pOut->y, pOut);
        return true;
    case KIND_ARC:
        return GetArcPosition(m_ArcSweep, pOut);
    default:
        return false;
    }
}

bool CPath::GetPositionAtStartHeight(float& distance, D3DXVECTOR3* pOut)
{
    // An arc keeps the height of the point it is handed: its start's.
    *pOut = m_SegmentStart;
    return GetPosition(distance, pOut);
}

bool CPath::GetSamplePosition(float distance, D3DXVECTOR3* pOut)
{
    if (GetPositionAtStartHeight(distance, pOut))
        return true;
    // GetPosition reports false at or past the end, so a sample there falls back to the end point;
    // sampling at exactly the length therefore succeeds.
    return m_Kind != KIND_NONE && !(distance < GetLength()) && GetEndPosition(pOut);
}

bool CPath::FindNearestPosition(const D3DXVECTOR3& target, D3DXVECTOR3* pOut, float* pDistance)
{
    // Samples 31 evenly spaced points including both ends, e.g. every 2 units on a path of length
    // 60, and keeps the first nearest. Any failed sample fails the whole search.
    const int kSteps = 30;
    const float step = GetLength() / kSteps;
    float nearest = 0.0f;
    for (int k = 0; k <= kSteps; ++k)
    {
        const float distance = k * step;
        D3DXVECTOR3 sample;
        if (!GetSamplePosition(distance, &sample))
            return false;
        const D3DXVECTOR3 offset = sample - target;
        const float length = D3DXVec3Length(&offset);
        if (k == 0 || length < nearest)
        {
            nearest = length;
            *pOut = sample;
            *pDistance = distance;
        }
    }
    return true;
}

bool CPath::IsBlockedAhead(float limit, int count, const std::function<bool(const D3DXVECTOR3&)>& blocked)
{
    // A negative limit counts as blocked and a non-positive count as clear. Samples start one step
    // ahead, never at the start: length 20, limit 8 and count 4 test 2, 4, 6 and 8. A sample that
    // cannot be taken also counts as blocked.
    if (limit < 0.0f)
        return true;
    if (count <= 0)
        return false;
    const float step = std::min(GetLength(), limit) / count;
    for (int k = 1; k <= count; ++k)
    {
        D3DXVECTOR3 sample;
        if (!GetSamplePosition(k * step, &sample) || (blocked && blocked(sample)))
            return true;
    }
    return false;
}

bool CPath::HasGap(float limit, int count)
{
    // Looping is switched off for the check and restored afterwards. With no predicate, only a
    // failed sample counts as a gap.
    const bool bLoop = m_Loop;
    m_Loop = false;
    const bool bGap = IsBlockedAhead(limit, count, nullptr);
    m_Loop = bLoop;
    return bGap;
}

bool CPath::FindBlockedPosition(CUnit* pUnit, UnitManager* pManager, float limit, int count)
{
    // Each sample is tested with the manager's IsPositionOccupied, given pUnit along with the
    // point.
    return IsBlockedAhead(limit, count, [pUnit, pManager](const D3DXVECTOR3& point) {
        return pManager->IsPositionOccupied(point, pUnit);
    });
}
