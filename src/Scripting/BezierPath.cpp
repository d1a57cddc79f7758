/*
 * Builds a path of cubic Bézier segments from control points: the first four make one segment, and
 * each later point adds one that starts at the middle of the previous one, split by de Casteljau.
 * Each segment holds its distance range along the path, from a chord-based length estimate.
 * Distance lookups go through a CSpline resampled from evenly spaced Bézier evaluations. Adding a
 * point marks the samples stale, and the next GetPosition, GetLength or DebugDraw resamples.
 */
#include "Scripting/BezierPath.h"

#include <algorithm>

namespace
{
// The cubic at t, its weights in double precision; t may pass 1.
D3DXVECTOR3 Cubic(const BezierSegment& s, double t)
{
    const double u = 1.0 - t;
    const double w0 = u * u * u, w1 = 3.0 * t * u * u, w2 = 3.0 * t * t * u, w3 = t * t * t;
    return D3DXVECTOR3(static_cast<float>(w0 * s.p0.x + w1 * s.p1.x + w2 * s.p2.x + w3 * s.p3.x),
                       static_cast<float>(w0 * s.p0.y + w1 * s.p1.y + w2 * s.p2.y + w3 * s.p3.y),
                       static_cast<float>(w0 * s.p0.z + w1 * s.p1.z + w2 * s.p2.z + w3 * s.p3.z));
}

D3DXVECTOR3 Midpoint(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    return a + (b - a) * 0.5f;
}

float Distance(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    const D3DXVECTOR3 offset = b - a;
    return D3DXVec3Length(&offset);
}
}

void CBezierPath::AddPoint(const D3DXVECTOR3& point)
{
    m_Points.push_back(point);
    m_Sampled = false;
    const size_t n = m_Points.size();
    if (n < 4)
        return;
    if (n == 4)
    {
        const float length = SegmentLength(m_Points[0], m_Points[1], m_Points[2], m_Points[3]);
        m_Segments.push_back({0.0f, length, m_Points[0], m_Points[1], m_Points[2], m_Points[3]});
        m_Length = length;
        return;
    }
    // The last segment split at its middle (de Casteljau): the new one goes
    // on from there along the same tangent. The last segment keeps its
    // extent but serves only the distances below the split, because
    // lookups search from the last segment back.
    const BezierSegment last = m_Segments.back();
    const D3DXVECTOR3& c = m_Points[n - 3];
    const D3DXVECTOR3& d = m_Points[n - 2];
    const D3DXVECTOR3 ab = Midpoint(last.p0, last.p1);
    const D3DXVECTOR3 bc = Midpoint(last.p1, c);
    const D3DXVECTOR3 cd = Midpoint(c, d);
    const D3DXVECTOR3 abc = Midpoint(ab, bc);
    const D3DXVECTOR3 bcd = Midpoint(bc, cd);
    const D3DXVECTOR3 m = Midpoint(abc, bcd);
    // The distance at the middle of the last segment: a segment spanning 0 to 10 gives 5, and the
    // new segment then spans 5 to 5 plus its length.
    const float mid = last.end - (last.end - last.start) * 0.5f;
    const float length = SegmentLength(m, bcd, d, point);
    m_Segments.push_back({mid, mid + length, m, bcd, d, point});
    m_Length = mid + length;
}

float CBezierPath::SegmentLength(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, const D3DXVECTOR3& p2,
                                 const D3DXVECTOR3& p3) const
{
    const BezierSegment segment = {0.0f, 0.0f, p0, p1, p2, p3};
    // Sums the chords between samples at steps of 1/m_Subdivisions, then a last chord to p3; with
    // 4 subdivisions, samples at 0.25, 0.5, 0.75 make four chords.
    const float h = 1.0f / static_cast<float>(m_Subdivisions);
    float length = 0.0f;
    D3DXVECTOR3 previous = p0;
    for (float t = h; t < 1.0f; t += h)
    {
        const D3DXVECTOR3 sample = Cubic(segment, t);
        length += Distance(previous, sample);
        previous = sample;
    }
    return length + Distance(previous, p3);
}

bool CBezierPath::EvaluateBezier(float distance, D3DXVECTOR3* pOut)
{
    if (m_Points.size() < 4 || distance < 0.0f || distance > m_Length)
        return false;
    for (auto it = m_Segments.rbegin(); it != m_Segments.rend(); ++it)
    {
        if (distance < it->start || distance > it->end)
            continue;
        // A segment of no length is its start point.
        const float span = it->end - it->start;
        // The distance as a fraction of the segment: a segment spanning 5 to 15 at distance 10
        // gives t = 0.5.
        const double t = span > 0.0f ? static_cast<double>((distance - it->start) / span) : 0.0;
        *pOut = Cubic(*it, t);
        // The direction is a forward difference of 0.01 in t; Cubic extrapolates past 1, so this
        // also works at a segment's end. A zero difference keeps the previous direction.
        const D3DXVECTOR3 ahead = Cubic(*it, t + 0.01) - *pOut;
        const float length = D3DXVec3Length(&ahead);
        if (length > 0.0f)
            m_Direction = ahead / length;
        return true;
    }
    return false;
}

void CBezierPath::Resample()
{
    m_Spline.Clear();
    // Samples every step along the Bézier distance: length 30 over 2 segments at 4 samples each
    // gives a step of 3.75 and samples at 0 to 22.5. The loop stops once no more than one step
    // remains, so the gap to the last point is more than one step and at most two.
    const float step =
        static_cast<float>(m_Length / static_cast<double>(m_Segments.size() * static_cast<size_t>(m_SamplesPerSegment)));
    if (m_Length > step)
    {
        float d = 0.0f;
        do
        {
            D3DXVECTOR3 sample;
            if (EvaluateBezier(d, &sample))
                m_Spline.AddKey({0.0f, sample});
            d += step;
        } while (m_Length - d > step);
    }
    if (!m_Points.empty())
        m_Spline.AddKey({0.0f, m_Points.back()});
    m_Sampled = true;
}

bool CBezierPath::GetPosition(float distance, D3DXVECTOR3* pOut)
{
    if (!m_Sampled)
        Resample();
    if (!m_Spline.GetPosition(distance, pOut))
        return false;
    // Resample's evaluations overwrite m_Direction, so the spline's tangent must be copied after
    // the lookup.
    m_Direction = m_Spline.GetTangent();
    return true;
}

float CBezierPath::GetLength()
{
    if (!m_Sampled)
        Resample();
    return m_Spline.GetLength();
}

void CBezierPath::SetSamplesPerSegment(int count)
{
    // Fewer than one sample per segment would never reach the end.
    m_SamplesPerSegment = std::max(1, count);
    // Resamples at once rather than on the next lookup.
    Resample();
}

void CBezierPath::Clear()
{
    m_Points.clear();
    m_Segments.clear();
    m_Spline.Clear();
    m_Sampled = false;
}

void CBezierPath::DebugDraw(const D3DXCOLOR& colour)
{
    if (!m_Sampled)
        Resample();
    m_Spline.DebugDraw(colour);
}
