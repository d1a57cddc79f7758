/*
 * Keeps a list of keys and turns them into Catmull-Rom pieces, one per neighbouring pair, each
 * tagged with its start and end distance along the spline. Editing the keys marks the spline
 * dirty, and GetPosition and GetLength rebuild lazily, so callers address the curve by distance
 * rather than by key index. FindPointAtDistance marches along that distance to find the point at a
 * given straight-line radius, and PointOnLineAtDistance solves the last step on a chord.
 */
#include "SceneGraph/Spline.h"

#include "Platform/LogFile.h"
#include "Render/RenderDevice.h"
#include "Text/DebugInfo.h"

#include "DebugLines.h"

#include <algorithm>
#include <cmath>

void CSpline::AddKey(const TSplineKey& key)
{
    m_Keys.push_back(key);
    m_bDirty = true;
}

void CSpline::RemoveKey(size_t index)
{
    if (index >= m_Keys.size())
        return;
    m_Keys.erase(m_Keys.begin() + static_cast<std::ptrdiff_t>(index));
    m_bDirty = true;
}

// Leaves m_bDirty as it was; with no segments, GetPosition returns false whether or not a rebuild
// runs.
void CSpline::Clear()
{
    m_Keys.clear();
    m_Segments.clear();
}

void CSpline::Build()
{
    m_Segments.clear();
    const size_t n = m_Keys.size();
    // m_bDirty stays set on this path, so every later query retries the build and logs again.
    if (n < 2)
    {
        LogPrintf(&g_MainLog, "Error: spline must have more than one point!\n");
        return;
    }
    m_Segments.reserve(n - 1);
    m_bDirty = false;

    // The end keys stand in for the missing neighbours: with keys 0..3 the pieces are (0,0,1,2),
    // (0,1,2,3) and (1,2,3,3), giving three pieces for four keys.
    if (n == 2)
    {
        AddSegment(0, 0, 1, 1);
        return;
    }
    AddSegment(0, 0, 1, 2);
    for (size_t i = 1; i + 2 < n; ++i)
        AddSegment(i - 1, i, i + 1, i + 2);
    AddSegment(n - 3, n - 2, n - 1, n - 1);
}

void CSpline::AddSegment(size_t i0, size_t i1, size_t i2, size_t i3)
{
    const float fStart = m_Segments.empty() ? 0.0f : m_Segments.back()->end;
    CatmullRomPiece curve(m_Keys[i0].position, m_Keys[i1].position, m_Keys[i2].position, m_Keys[i3].position);
    const float fEnd = fStart + curve.GetLength();
    m_Segments.push_back(std::make_shared<TSplineSegment>(TSplineSegment{fStart, fEnd, curve}));
    // Each key from index 1 on gets the distance at which its piece ends. Key 0's time is not set
    // here, and GetLength reads the last key's time.
    m_Keys[i2].time = fEnd;
}

bool CSpline::GetPosition(float t, D3DXVECTOR3* pOut)
{
    if (m_bDirty)
        Build();
    for (const std::shared_ptr<TSplineSegment>& pSegment : m_Segments)
    {
        // A t on a shared boundary goes to the earlier piece, because the scan stops at the first
        // match.
        if (!(pSegment->start <= t && t <= pSegment->end))
            continue;
        const float fSpan = pSegment->end - pSegment->start;
        *pOut = pSegment->curve.Evaluate(fSpan > 0.0f ? (t - pSegment->start) / fSpan : 0.0f);
        // m_Tangent is a side effect, and DrawTangent reads it straight after this call.
        m_Tangent = pSegment->curve.GetTangent();
        return true;
    }
    return false;
}

float CSpline::GetLength()
{
    if (m_bDirty)
        Build();
    return m_Keys.empty() ? 0.0f : m_Keys.back().time;
}

D3DXVECTOR3 CSpline::FindPointAtDistance(float t, float r)
{
    if (m_Keys.empty())
        return D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    const D3DXVECTOR3 lastKey = m_Keys.back().position;
    D3DXVECTOR3 p0 = lastKey;
    if (!GetPosition(t, &p0))
        return lastKey;
    // Samples every r/20, starting one step short of t + r. Example: r = 10 gives a step of 0.5
    // and a first sample at t + 9.5. With r = 0 the step cannot move s, so the last key is
    // returned at once.
    const float fStep = r * 0.05f;
    float s = t + r - fStep;
    D3DXVECTOR3 p1 = p0;
    GetPosition(s, &p1);
    D3DXVECTOR3 d = p1 - p0;
    float l = D3DXVec3Length(&d);
    for (;;)
    {
        const float fNext = s + fStep;
        // A step too small to move s would never reach the end.
        if (fNext == s)
            return lastKey;
        s = fNext;
        D3DXVECTOR3 p2;
        if (!GetPosition(s, &p2))
            return lastKey;
        d = p2 - p0;
        const float m = D3DXVec3Length(&d);
        // Stops at the first pair of samples whose straight-line distances from p0 bracket r, then
        // solves for the exact point between them.
        if (l <= r && r <= m)
            return PointOnLineAtDistance(p1, l, p2, m, p0, r);
        l = m;
        p1 = p2;
    }
}

void CSpline::DebugDraw(const D3DXCOLOR& colour)
{
    GetRenderDevice();
    CDebugInfo* pDebugInfo = GetDebugInfo();
    if (m_Keys.empty())
        return;
    // Builds once here, so a spline that cannot be built logs once, not per
    // point.
    const float fLength = GetLength();
    D3DXVECTOR3 previous = m_Keys.front().position;
    // Samples run from 0 to 0.999 of the length in 1000 steps. A failed sample is skipped, and the
    // line joins on to the next good one.
    for (int i = 0; i < 1000 && !m_Segments.empty(); ++i)
    {
        D3DXVECTOR3 p;
        if (!GetPosition(static_cast<float>(i) * 0.001f * fLength, &p))
            continue;
        pDebugInfo->AddLine(previous, p, colour);
        previous = p;
    }
    for (const TSplineKey& key : m_Keys)
        pDebugInfo->AddDiamond(key.position, 5.0f, colour);
}

void CSpline::DrawTangent(float t, float length, const D3DXCOLOR& colour)
{
    D3DXVECTOR3 line[2];
    if (!GetPosition(t, &line[0]))
        return;
    line[1] = line[0] + m_Tangent * length;
    DrawDebugLines(line, 1, colour);
}

// Returns the point on the line through a and b at distance r from c, given d1 = |c−a| and d2 =
// |c−b|. The distance from c to the line is h = d2·s2, and the point lies k = √(r²−h²) − √(d1²−h²)
// from a toward b. Example: c at the origin, a = (3,1,0), b = (5,1,0) and r = 4 give h = 1, k =
// 3.873 − 3 = 0.873, and the point (3.873, 1, 0).
D3DXVECTOR3 PointOnLineAtDistance(const D3DXVECTOR3& a, float d1, const D3DXVECTOR3& b, float d2, const D3DXVECTOR3& c,
                                  float r)
{
    D3DXVECTOR3 u = a - b;
    D3DXVec3Normalize(&u, &u);
    // When c is at a, the answer is r along the line from a toward b.
    if (d1 < 1.1920929e-7f)
        return a - u * r;
    const D3DXVECTOR3 e1 = (c - a) / d1;
    const D3DXVECTOR3 e2 = (c - b) / d2;
    D3DXVECTOR3 cross;
    D3DXVec3Cross(&cross, &u, &e1);
    const float s1 = D3DXVec3Length(&cross);
    D3DXVec3Cross(&cross, &u, &e2);
    const float s2 = D3DXVec3Length(&cross);
    // Rounding can lift a sine just past 1, where asin has no value.
    const float k = r * std::cos(std::asin(std::min(d2 * s2 / r, 1.0f))) - d1 * std::cos(std::asin(std::min(s1, 1.0f)));
    return a - u * k;
}
