// The shapes of a path: from searches on the surface, from given points,
// from a unit's manoeuvres, and blends between paths.
#include "Scripting/Path.h"

#include "Platform/LogFile.h"
#include "SceneGraph/GeometricTests.h"
#include "SceneGraph/Object.h"
#include "Scripting/WalkableSurface.h"

#include <cmath>

// Build methods call this first, so only the container of the new m_Kind holds data; the segment,
// arc and direction fields keep their old values.
void CPath::Clear()
{
    m_Kind = KIND_NONE;
    m_Loop = false;
    m_Nodes.clear();
    m_Polyline.clear();
    m_Curve.Clear();
}

void CPath::AddPolylinePoint(const D3DXVECTOR3& point)
{
    // Each entry stores the running length from the first point. For example, points (0,0,0),
    // (3,4,0), (3,4,0), (3,4,12) give lengths 0, 5 and 17, and the repeated point is dropped.
    if (m_Polyline.empty())
    {
        m_Polyline.push_back({0.0f, point});
        return;
    }
    const TPolylineEntry& last = m_Polyline.back();
    // A span of no length would divide by nothing.
    if (point == last.point)
        return;
    const D3DXVECTOR3 offset = point - last.point;
    m_Polyline.push_back({last.length + D3DXVec3Length(&offset), point});
}

bool CPath::BuildFromNodes(NetNode* pStart, NetNode* pTarget)
{
    Clear();
    // Fails on a missing start, target or surface, on an uninitialised surface, on a start equal
    // to the target, or when the search finds nothing. The found nodes stay in m_Nodes.
    if (!pTarget || !m_pSurface || !m_pSurface->IsInitialised() || !pStart || pStart == pTarget ||
        !m_pSurface->FindPath(pStart, pTarget, m_Nodes, m_SmoothSearch))
        return false;
    if (m_Nodes.size() < 2)
        return false;
    // Four nodes give a polyline, and five or more give a curve through every node.
    m_Kind = m_Nodes.size() >= 5 ? KIND_CURVE : KIND_POLYLINE;
    for (const NetNode* pNode : m_Nodes)
    {
        if (m_Kind == KIND_CURVE)
            m_Curve.AddPoint(pNode->m_Position);
        else
            AddPolylinePoint(pNode->m_Position);
    }
    return true;
}

bool CPath::BuildFromPoint(const D3DXVECTOR3& start, NetNode* pTarget)
{
    Clear();
    if (!pTarget || !m_pSurface || !m_pSurface->IsInitialised() ||
        !m_pSurface->FindPathFromPoint(start, pTarget, m_Nodes, m_SmoothSearch) || m_Nodes.empty())
        return false;
    // The search enters the net near start, and start itself becomes the first point of either
    // shape.
    if (m_Nodes.size() >= 6)
    {
        // The entry node lies by the start and the target node is where the
        // caller goes on from: the curve leaves both out.
        m_Kind = KIND_CURVE;
        m_Curve.AddPoint(start);
        // With six nodes this adds nodes 1 to 4, so together with start the curve has five points.
        for (size_t i = 1; i + 1 < m_Nodes.size(); ++i)
            m_Curve.AddPoint(m_Nodes[i]->m_Position);
        return true;
    }
    // The polyline runs through start and every node, the entry node included; a point equal to
    // the one before it is dropped.
    m_Kind = KIND_POLYLINE;
    AddPolylinePoint(start);
    for (const NetNode* pNode : m_Nodes)
        AddPolylinePoint(pNode->m_Position);
    return true;
}

bool CPath::BuildPath(const D3DXVECTOR3& start, const D3DXVECTOR3& target)
{
    // The target is snapped to a node near its x and y. The path runs to that node and then on to
    // the target itself.
    NetNode* pTarget = m_pSurface ? m_pSurface->FindNodeNear(target.x, target.y) : nullptr;
    if (!pTarget)
    {
        Clear();
        return false;
    }
    if (!BuildFromPoint(start, pTarget))
        return false;
    // The end keeps the target's x and y but takes the node's height, so the target's own z is not
    // used.
    const D3DXVECTOR3 end(target.x, target.y, pTarget->m_Position.z);
    if (m_Kind == KIND_POLYLINE)
        AddPolylinePoint(end);
    else
        m_Curve.AddPoint(end);
    return true;
}

bool CPath::BuildSegment(const D3DXVECTOR3& start, const D3DXVECTOR3& end)
{
    Clear();
    m_Kind = KIND_SEGMENT;
    m_SegmentStart = start;
    m_SegmentEnd = end;
    // For equal ends m_Direction keeps its earlier value, because Clear does not reset it; the
    // build still succeeds.
    if (start != end)
    {
        const D3DXVECTOR3 offset = end - start;
        D3DXVec3Normalize(&m_Direction, &offset);
    }
    return true;
}

bool CPath::BuildArc(const D3DXVECTOR3& start, const D3DXVECTOR3& centre, int direction, float sweep)
{
    Clear();
    const D3DXVECTOR3 offset = start - centre;
    // A little wider than the start's distance, so that the arc clears
    // the unit at the centre.
    const float radius = D3DXVec3Length(&offset) * 1.01f;
    // A start 100 from the centre gives a radius of 101. The negated test also rejects NaN, so a
    // start on the centre fails here.
    if (!(radius > 0.0f))
        return false;
    m_Kind = KIND_ARC;
    m_SegmentStart = start;
    m_ArcCentre = centre;
    m_ArcRadius = radius;
    m_ArcSweep = sweep;
    m_ArcDirection = direction;
    DirectionToAngles(offset, &m_ArcStartAngle, nullptr);
    return true;
}

bool CPath::BuildTurn(const D3DXVECTOR3& start, const Object* pPivot, const Object* pEnd)
{
    if (!pPivot || !pEnd || pPivot == pEnd)
    {
        // The point overload is not reached on this branch, so the path is cleared here.
        Clear();
        return false;
    }
    return BuildTurn(start, pPivot->GetWorldPosition(), pEnd->GetWorldPosition());
}

bool CPath::BuildTurn(const D3DXVECTOR3& start, const D3DXVECTOR3& pivot, const D3DXVECTOR3& end)
{
    Clear();
    D3DXVECTOR3 u = start - pivot;
    D3DXVECTOR3 v = end - pivot;
    const float d1 = D3DXVec3Length(&u);
    const float d2 = D3DXVec3Length(&v);
    // On the pivot there is no direction to turn from or to.
    if (d1 == 0.0f || d2 == 0.0f)
        return false;
    u /= d1;
    v /= d2;
    D3DXVECTOR3 cross;
    D3DXVec3Cross(&cross, &u, &v);
    // Gives the unsigned angle from 0 to pi. For example, u = (1,0,0) and v = (0,1,0) give pi/2;
    // right is then (1,0,0), the sign is +1, and the rotation below carries u onto v.
    const float angle = std::atan2(D3DXVec3Length(&cross), D3DXVec3Dot(&u, &v));
    // The short way: the angle grows when u lies to the right of v.
    const D3DXVECTOR3 right(v.y, -v.x, 0.0f);
    const float sign = D3DXVec3Dot(&u, &right) > 0.0f ? 1.0f : -1.0f;
    m_Kind = KIND_CURVE;
    m_Curve.AddPoint(start);
    // Nine inner points at tenths of the turn, so with start and end the curve has eleven points.
    for (int i = 1; i <= 9; ++i)
    {
        const float t = i / 10.0f;
        const float rotation = sign * angle * t;
        const float c = std::cos(rotation), s = std::sin(rotation);
        const D3DXVECTOR3 turned(u.x * c - u.y * s, u.x * s + u.y * c, u.z);
        // The rotation is in the x-y plane only and keeps u's z. The distance from the pivot moves
        // linearly, so d1 = 10 and d2 = 20 at t = 0.3 give 13.
        m_Curve.AddPoint(pivot + turned * ((1.0f - t) * d1 + t * d2));
    }
    m_Curve.AddPoint(end);
    return true;
}

bool CPath::BuildFromPoints(const std::vector<D3DXVECTOR3>& points, bool bAlwaysPolyline, const char* function)
{
    Clear();
    if (points.size() < 2)
    {
        LogPrintf(&g_MainLog, "Error at function CPath::%s not enough points, must be at least 2.\n", function);
        return false;
    }
    // Three points always give a polyline; four or more give a curve unless bAlwaysPolyline is
    // set. Only the polyline drops repeated points.
    m_Kind = !bAlwaysPolyline && points.size() >= 4 ? KIND_CURVE : KIND_POLYLINE;
    for (const D3DXVECTOR3& point : points)
    {
        if (m_Kind == KIND_CURVE)
            m_Curve.AddPoint(point);
        else
            AddPolylinePoint(point);
    }
    return true;
}

bool CPath::BuildCustomPath(const std::vector<D3DXVECTOR3>& points)
{
    return BuildFromPoints(points, false, "BuildCustomPath");
}

bool CPath::BuildCustomPathPolyline(const std::vector<D3DXVECTOR3>& points)
{
    return BuildFromPoints(points, true, "BuildCustomPathPolyline");
}

bool CPath::BuildIntermediatePath(CPath* pNewPath, float* pNewPathDistance, float distance, float blendLength)
{
    if (!pNewPath)
    {
        LogPrintf(&g_MainLog, "Error at function CPath::BuildIntermediatePath, new path is null.\n");
        return false;
    }
    D3DXVECTOR3 from;
    // Replaces this path with a bridge from the point at distance on it onto pNewPath. from and
    // heading are read before this path is rebuilt.
    if (!GetPositionAtStartHeight(distance, &from))
    {
        LogPrintf(&g_MainLog,
                  "Error at function CPath::BuildIntermediatePath, failed to get initial position on this path.\n");
        return false;
    }
    const D3DXVECTOR3 heading = m_Direction;
    D3DXVECTOR3 nearest;
    float newDistance = 0.0f;
    if (!pNewPath->FindNearestPosition(from, &nearest, &newDistance))
    {
        LogPrintf(&g_MainLog,
                  "Error at function CPath::BuildIntermediatePath, failed to get nearest position on new path.\n");
        return false;
    }
    // With no blend the bridge is a straight segment to the nearest point, and *pNewPathDistance
    // is not written.
    if (blendLength == 0.0f)
        return BuildSegment(from, nearest);

    Clear();
    m_Kind = KIND_CURVE;
    m_Curve.AddPoint(from);
    // Builds a four-point curve. With blendLength 30, the inner points lie 10 ahead of from along
    // the old heading and 10 behind join along the new path's direction, and join lies 30 past the
    // nearest point.
    m_Curve.AddPoint(from + heading * (blendLength / 3.0f));
    newDistance += blendLength;
    D3DXVECTOR3 join;
    if (!pNewPath->GetPositionAtStartHeight(newDistance, &join))
    {
        LogPrintf(&g_MainLog,
                  "Error at function CPath::BuildIntermediatePath, failed to get additional position on new path.\n");
        Clear();
        return false;
    }
    m_Curve.AddPoint(join - pNewPath->GetDirection() * (blendLength / 3.0f));
    m_Curve.AddPoint(join);
    if (pNewPathDistance)
        *pNewPathDistance = newDistance;
    return true;
}

bool CPath::Resample(CPath& source, int count)
{
    if (count < 3)
    {
        Clear();
        return false;
    }
    // The samples run to the source's true end, not wrapped back to its
    // start.
    const bool bLoop = source.m_Loop;
    source.m_Loop = false;
    // Gives count samples evenly spaced from 0 to the full length; for example, length 100 and
    // count 5 sample at 0, 25, 50, 75 and 100.
    const float step = source.GetLength() / (count - 1);
    std::vector<D3DXVECTOR3> points(static_cast<size_t>(count));
    bool bSampled = true;
    for (int k = 0; k < count && bSampled; ++k)
        bSampled = source.GetSamplePosition(k * step, &points[static_cast<size_t>(k)]);
    source.m_Loop = bLoop;
    if (!bSampled)
    {
        Clear();
        return false;
    }
    // A closed source already ends where it starts.
    if (bLoop && points.back() != points.front())
        points.push_back(points.front());
    const bool bBuilt = BuildCustomPath(points);
    // Set after the build because BuildCustomPath clears m_Loop. Three samples of an open source
    // make a polyline; more samples make a curve.
    m_Loop = bLoop;
    return bBuilt;
}
