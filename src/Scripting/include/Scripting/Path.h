#pragma once
// The route a unit follows: a shape that answers the position and the
// direction at a distance travelled along it. Four shapes: a smooth curve
// through points (CBezierPath), a polyline, a straight segment and an arc
// around a centre. Paths come from a search on the walkable surface, from
// points a script gave (the unit manager's custom paths), from a unit's own
// manoeuvres (a straight move, a turn around a pivot, an arc around another
// unit) and as a blend from one path onto another.
//
//   CPath path;
//   path.SetSurface(&surface);
//   if (path.BuildPath(from, to))
//   {
//       float distance = 0.0f;
//       D3DXVECTOR3 at;
//       while (path.GetPosition(distance, &at)) distance += step;   // false: end reached
//   }
//
// Every Build operation first empties the path (no shape, loop off) and
// returns false on missing inputs or a failed search, leaving no shape; the
// custom and blend builds also log why. GetPosition's false means "no
// position" for an empty path and an arc, and "end reached" (the end
// position is given) for the curve, the polyline and the segment, except a
// polyline asked for exactly its length, which gives nothing. A value owned
// by its unit (or the unit manager); the surface and the scene objects it
// reads must outlive it. Main thread only.

#include "Scripting/BezierPath.h"

#include <d3dx9math.h>

#include <functional>
#include <vector>

class CDebugInfo;
class CUnit;
class Object;
class UnitManager;
class WalkableSurface;
struct NetNode;

class CPath
{
public:
    enum EKind
    {
        KIND_NONE = 0,
        KIND_CURVE = 1,
        KIND_POLYLINE = 2,
        KIND_SEGMENT = 3,
        KIND_ARC = 4,
    };

    // Which way an arc turns, seen from above (z up).
    enum EArcDirection
    {
        ARC_ANGLE_DECREASING = 1,
        ARC_ANGLE_INCREASING = 2,
    };

    struct TPolylineEntry
    {
        // Along the polyline from its first point; 0 for the first entry.
        float length;
        D3DXVECTOR3 point;
    };

    CPath() = default;
    CPath(const CPath&) = default;
    CPath& operator=(const CPath&) = default;
    // Every field, the curve and its samples included.
    void Assign(const CPath& other) { *this = other; }

    void SetSurface(WalkableSurface* pSurface) { m_pSurface = pSurface; }
    WalkableSurface* GetSurface() const { return m_pSurface; }

    // The curve samples itself on first use after a change.
    float GetLength();
    // The point at a distance along the path; also kept as the last position
    // and direction. On a looping path a distance beyond the length wraps
    // around, and the caller's distance takes the wrapped value.
    bool GetPosition(float& distance, D3DXVECTOR3* pOut);
    // The name the unit manager's collision pass reads positions by.
    bool GetPointAtDistance(float& distance, D3DXVECTOR3* pOut) { return GetPosition(distance, pOut); }
    // Of 31 even samples from the start to the end, the first nearest to the
    // target; false when a sample has no position.
    bool FindNearestPosition(const D3DXVECTOR3& target, D3DXVECTOR3* pOut, float* pDistance);
    // Whether one of count even samples up to the limit (or the end) has no
    // position; a negative limit is always a gap, a count of 0 never. The
    // end of the path is not a gap.
    bool HasGap(float limit, int count);
    // As HasGap, and also true at the first sample where another unit than
    // pUnit stands (UnitManager::IsPositionOccupied).
    bool FindBlockedPosition(CUnit* pUnit, UnitManager* pManager, float limit, int count);

    bool GetStickToSurface() const { return m_StickToSurface; }
    void SetStickToSurface(bool bStick) { m_StickToSurface = bStick; }
    bool GetLoop() const { return m_Loop; }
    void SetLoop(bool bLoop) { m_Loop = bLoop; }
    bool GetSmoothSearch() const { return m_SmoothSearch; }
    void SetSmoothSearch(bool bSmooth) { m_SmoothSearch = bSmooth; }

    int GetKind() const { return m_Kind; }
    // The last position and direction handed out.
    const D3DXVECTOR3& GetLastPosition() const { return m_Position; }
    const D3DXVECTOR3& GetDirection() const { return m_Direction; }
    const std::vector<NetNode*>& GetNodes() const { return m_Nodes; }
    CBezierPath& GetCurve() { return m_Curve; }
    const std::vector<TPolylineEntry>& GetPolyline() const { return m_Polyline; }
    const D3DXVECTOR3& GetSegmentStart() const { return m_SegmentStart; }
    const D3DXVECTOR3& GetSegmentEnd() const { return m_SegmentEnd; }
    const D3DXVECTOR3& GetArcCentre() const { return m_ArcCentre; }
    float GetArcRadius() const { return m_ArcRadius; }
    float GetArcStartAngle() const { return m_ArcStartAngle; }

    // Markers at the ends and the shape's lines; the marker size is the
    // surface's larger cell size, or 100 without a surface. The curve's
    // own line goes to the process-wide overlay, as splines draw.
    void DrawDebug(CDebugInfo* pDebug);

    // No shape, loop off, no nodes, no points.
    void Clear();
    // A search between two nodes: five nodes or more make a curve through
    // them, two to four a polyline.
    bool BuildFromNodes(NetNode* pStart, NetNode* pTarget);
    // A search from a point: six nodes or more make a curve from the point
    // through the nodes between the entry and the target node, one to five a
    // polyline from the point through every node.
    bool BuildFromPoint(const D3DXVECTOR3& start, NetNode* pTarget);
    // BuildFromPoint to the node near the target, then on to the target
    // itself at that node's height.
    bool BuildPath(const D3DXVECTOR3& start, const D3DXVECTOR3& target);
    // True; a segment of no length is its start point, with the end reached.
    bool BuildSegment(const D3DXVECTOR3& start, const D3DXVECTOR3& end);
    // Around the centre at 1.01 times the start's distance from it, up to the
    // sweep (radians); false when that radius is 0.
    bool BuildArc(const D3DXVECTOR3& start, const D3DXVECTOR3& centre, int direction, float sweep);
    // A curve of eleven points from the start around the pivot to the end,
    // the short way; false for null or equal objects, or a start or end on
    // the pivot.
    bool BuildTurn(const D3DXVECTOR3& start, const Object* pPivot, const Object* pEnd);
    bool BuildTurn(const D3DXVECTOR3& start, const D3DXVECTOR3& pivot, const D3DXVECTOR3& end);
    // Two or three points make a polyline, four or more a curve through
    // them. Fewer than two points are refused (logged). A point repeated is
    // one more control point of a curve and adds no leg to a polyline.
    bool BuildCustomPath(const std::vector<D3DXVECTOR3>& points);
    // Always a polyline; the same refusal.
    bool BuildCustomPathPolyline(const std::vector<D3DXVECTOR3>& points);
    // This path becomes a blend from its position at the distance onto the
    // nearest point of the new path, blendLength further along it (a
    // straight segment onto the nearest point when blendLength is 0). The
    // distance on the new path where the blend ends goes to
    // *pNewPathDistance.
    bool BuildIntermediatePath(CPath* pNewPath, float* pNewPathDistance, float distance, float blendLength);
    // Count even samples of the source from its start to its end (and its
    // start again when it loops) as a custom path with the source's loop
    // flag; false for a count below 3 or a sample without a position.
    bool Resample(CPath& source, int count);

private:
    // GetPosition with the point starting out at the shape's start, so that
    // an arc, which gives x and y only, has its start's height.
    bool GetPositionAtStartHeight(float& distance, D3DXVECTOR3* pOut);
    // The position at the distance, or at the end when the distance has
    // reached it (also where GetPosition gives nothing there).
    bool GetSamplePosition(float distance, D3DXVECTOR3* pOut);
    // Where the path ends; false for no shape.
    bool GetEndPosition(D3DXVECTOR3* pOut);
    // The arc's point at an angle travelled; false off the surface.
    bool GetArcPosition(float angle, D3DXVECTOR3* pOut);
    // Samples at count even steps up to the limit, loop off meanwhile; true
    // at the first without a position or that blocked() refuses.
    bool IsBlockedAhead(float limit, int count, const std::function<bool(const D3DXVECTOR3&)>& blocked);
    // Appends a polyline point, its length cumulative; a point equal to the
    // last one adds no span.
    void AddPolylinePoint(const D3DXVECTOR3& point);
    bool BuildFromPoints(const std::vector<D3DXVECTOR3>& points, bool bAlwaysPolyline, const char* function);

    WalkableSurface* m_pSurface = nullptr;
    std::vector<NetNode*> m_Nodes;
    CBezierPath m_Curve;
    std::vector<TPolylineEntry> m_Polyline;
    D3DXVECTOR3 m_SegmentEnd = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    D3DXVECTOR3 m_SegmentStart = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    D3DXVECTOR3 m_Position = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    D3DXVECTOR3 m_Direction = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    int m_Kind = KIND_NONE;
    D3DXVECTOR3 m_ArcCentre = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    float m_ArcRadius = 0.0f;
    float m_ArcStartAngle = 0.0f;
    float m_ArcSweep = 0.0f;
    int m_ArcDirection = ARC_ANGLE_DECREASING;
    bool m_StickToSurface = true;
    bool m_Loop = false;
    bool m_SmoothSearch = true;
};
