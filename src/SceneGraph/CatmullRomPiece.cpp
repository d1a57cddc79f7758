/*
 * Holds one Catmull-Rom segment from p1 to p2, shaped by p0 and p3, and evaluates it by arc length
 * rather than by raw parameter. The constructor measures the curve and builds a table giving, for
 * each of m_nSteps even parameter steps, the share of the length reached so far. Evaluate inverts
 * that table by linear interpolation and records the travel direction in m_Tangent.
 */
#include "SceneGraph/CatmullRomPiece.h"

#include "Platform/LogFile.h"

#include "ArcLength.h"
#include "DebugLines.h"

CatmullRomPiece::CatmullRomPiece(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, const D3DXVECTOR3& p2,
                                 const D3DXVECTOR3& p3)
    : m_P0(p0), m_P1(p1), m_P2(p2), m_P3(p3)
{
    auto pointAt = [this](float t) { return PointAt(t); };
    m_fLength = SumOfChords(m_P1, 0.1f, 0.05f, 1.000001f, pointAt);
    m_Table = ArcLengthTable(m_P1, m_nSteps, m_fLength, pointAt);
    // Pinning the last entry to exactly 1 lets u = 1 find a step whatever rounding the table
    // picked up.
    m_Table[m_nSteps] = 1.0f;
}

D3DXVECTOR3 CatmullRomPiece::PointAt(float t) const
{
    D3DXVECTOR3 p;
    D3DXVec3CatmullRom(&p, &m_P0, &m_P1, &m_P2, &m_P3, t);
    return p;
}

D3DXVECTOR3 CatmullRomPiece::Evaluate(float u)
{
    // Every point of a zero-length piece is its start; the direction of
    // travel there is undefined, so the last one stays.
    if (m_fLength <= 0.0f && u >= 0.0f && u <= 1.0f)
        return m_P1;
    for (uint32_t i = 1; i <= m_nSteps; ++i)
    {
        if (u > m_Table[i])
            continue;
        // Example with m_nSteps 10: if u lies 40% of the way from m_Table[3] to m_Table[4], then t
        // = (0.4 + 3) / 10 = 0.34.
        const float fFraction = (u - m_Table[i - 1]) / (m_Table[i] - m_Table[i - 1]);
        const float t = (fFraction + static_cast<float>(i - 1)) / m_nSteps;
        const D3DXVECTOR3 result = PointAt(t);
        const D3DXVECTOR3 d = result - PointAt(t - 0.01f);
        D3DXVec3Normalize(&m_Tangent, &d);
        return result;
    }
    // Reached only when u is above 1; the end point p2 comes back and m_Tangent keeps its last
    // value.
    LogPrintf(&g_MainLog, "Error! %f\n", u);
    return m_P2;
}

void CatmullRomPiece::DebugDraw(const D3DXCOLOR& colour) const
{
    DrawDebugCurve([this](float t) { return PointAt(t); }, m_nSteps, colour);
}
