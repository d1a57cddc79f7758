/*
 * A single cubic Hermite segment between two points with their tangents, reparameterised by arc
 * length. The constructor measures the curve and builds a table of cumulative lengths, with one
 * segment per requested step. Evaluate turns a distance along the curve into a curve parameter
 * through that table and remembers where it found the match. It also stores a forward-difference
 * tangent, which GetTangent returns normalised, so GetTangent reflects the last Evaluate call.
 */
#include "SceneGraph/HermitePiece.h"

#include "SceneGraph/VectorValues.h"

#include "ArcLength.h"
#include "DebugLines.h"

#include <algorithm>
#include <cmath>

namespace
{
// A step too small for the piece would ask for a table beyond any use.
constexpr float kMaxCount = 1 << 20;
}

HermitePiece::HermitePiece(const D3DXVECTOR3& v1, const D3DXVECTOR3& t1, const D3DXVECTOR3& v2, const D3DXVECTOR3& t2,
                           float fStepLength)
    : m_V1(v1), m_T1(t1), m_V2(v2), m_T2(t2)
{
    auto pointAt = [this](float t) { return PointAt(t); };
    // Chords every 0.01 up to 1 (the float sum stops a step short of it).
    m_fLength = SumOfChords(m_V1, 0.01f, 0.01f, 1.000001f, pointAt);
    // A step of zero or less, or a very short curve, ends up as a single segment because of the
    // max with 1. For example, a length of 10 with step 2.5 gives 4 segments.
    const float fCount = fStepLength > 0.0f ? m_fLength / fStepLength : 0.0f;
    m_nCount = std::max(1, static_cast<int>(std::min(fCount, kMaxCount)));
    m_Table = ArcLengthTable(m_V1, static_cast<uint32_t>(m_nCount), m_fLength, pointAt);
}

D3DXVECTOR3 HermitePiece::PointAt(float t) const
{
    D3DXVECTOR3 p;
    D3DXVec3Hermite(&p, &m_V1, &m_T1, &m_V2, &m_T2, t);
    return p;
}

D3DXVECTOR3 HermitePiece::Evaluate(float u)
{
    // Distances past the end are held at the total length. The table has m_nCount + 1 entries, so
    // m_Table[i + 1] below stays in range.
    u = std::min(u, m_Table.back());
    // The search starts at the segment found last time and wraps round. Steady forward movement
    // usually matches on the first try.
    for (int step = 0; step < m_nCount; ++step)
    {
        const int i = (m_nCursor + step) % m_nCount;
        if (u < m_Table[i] || u > m_Table[i + 1])
            continue;
        const float fSpan = m_Table[i + 1] - m_Table[i];
        const float fFraction = fSpan > 0.0f ? (u - m_Table[i]) / fSpan : 0.0f;
        // Maps the local fraction back to the curve parameter. With 4 segments and u halfway
        // through segment 2, t = (0.5 + 2) / 4 = 0.625.
        const float t = (fFraction + static_cast<float>(i)) / m_nCount;
        const D3DXVECTOR3 result = PointAt(t);
        m_nCursor = i;
        // The tangent is a short forward difference. It is updated only on a hit, so a miss leaves
        // the previous tangent in place.
        m_Tangent = PointAt(t + 0.001f) - result;
        return result;
    }
    // Only reached when u is below the first table entry, for example a negative distance.
    return m_V1;
}

void HermitePiece::DebugDraw(const D3DXCOLOR& colour) const
{
    DrawDebugCurve([this](float t) { return PointAt(t); }, static_cast<UINT>(m_nCount), colour);
}

D3DXVECTOR3 HermitePiece::GetTangent() const
{
    return Normalised(m_Tangent);
}
