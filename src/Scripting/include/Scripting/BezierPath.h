#pragma once
// A smooth curve through a list of path points that a unit follows by
// distance. The points are the control polygon of a chain of cubic Bezier
// segments: the curve starts at the first point, ends at the last, and is
// only pulled towards the points between. The chain is sampled at even
// distances into a CSpline, whose arc-length table answers position and
// direction at any distance.
//
//   CBezierPath path;
//   for (const D3DXVECTOR3& p : points) path.AddPoint(p);
//   D3DXVECTOR3 at;
//   if (path.GetPosition(path.GetLength() * 0.5f, &at)) heading = path.GetDirection();
//
// Fewer than four points give no segment and no position. Each added point
// measures one new segment; sampling waits for the first query after a
// change. A value owned by its path; main thread only.

#include "SceneGraph/Spline.h"

#include <d3dx9math.h>

#include <vector>

struct BezierSegment
{
    float start;
    float end;
    D3DXVECTOR3 p0, p1, p2, p3;
};

class CBezierPath
{
public:
    CBezierPath() = default;

    // From the fourth point on, each point adds a segment that starts at the
    // middle of the last one (by distance) and ends at the new point.
    void AddPoint(const D3DXVECTOR3& point);
    // On the sampled curve; false outside it.
    bool GetPosition(float distance, D3DXVECTOR3* pOut);
    // The unit tangent where the last position was taken.
    const D3DXVECTOR3& GetDirection() const { return m_Direction; }
    // Along the sampled curve.
    float GetLength();
    // Along the segments, as measured by chords.
    float GetBezierLength() const { return m_Length; }
    // At least 1; resamples at once.
    void SetSamplesPerSegment(int count);
    // Drops the points, segments and samples; the length measured keeps its
    // value until a fourth point is added again.
    void Clear();
    void DebugDraw(const D3DXCOLOR& colour);

    // The point of the segments at a distance, searching from the last
    // segment back; false below 0, past the length or without segments.
    bool EvaluateBezier(float distance, D3DXVECTOR3* pOut);
    // The length of the cubic by m_Subdivisions chords.
    float SegmentLength(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, const D3DXVECTOR3& p2,
                        const D3DXVECTOR3& p3) const;
    // Keys at 0, step, 2 step ... short of the end, then the last point.
    void Resample();

    const std::vector<D3DXVECTOR3>& GetPoints() const { return m_Points; }
    const std::vector<BezierSegment>& GetSegments() const { return m_Segments; }
    const CSpline& GetSpline() const { return m_Spline; }

private:
    std::vector<D3DXVECTOR3> m_Points;
    std::vector<BezierSegment> m_Segments;
    float m_Length = 0.0f;
    int m_Subdivisions = 20;
    CSpline m_Spline;
    bool m_Sampled = false;
    int m_SamplesPerSegment = 3;
    D3DXVECTOR3 m_Direction = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
};
