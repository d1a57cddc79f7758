/*
 * Draws the current path on the debug overlay in a way that depends on its kind. A curve uses its
 * own debug drawing plus blue markers at both ends; a polyline draws spans alternating blue and
 * red between end markers; a segment is one line; an arc is drawn as green chords. Marker size is
 * the larger net cell side, or 100 when there is no surface. The loop flag is cleared while
 * drawing and restored afterwards, so that length and position queries cover the shape once.
 */
#include "Scripting/Path.h"

#include "Scripting/WalkableSurface.h"
#include "Text/DebugInfo.h"

#include <algorithm>

namespace
{
const D3DXCOLOR kBlue(0.0f, 0.0f, 1.0f, 1.0f);
const D3DXCOLOR kRed(1.0f, 0.0f, 0.0f, 1.0f);
const D3DXCOLOR kGreen(0.0f, 1.0f, 0.0f, 1.0f);

// A post of the size with a small cross on top.
void AddMarker(CDebugInfo* pDebug, const D3DXVECTOR3& p, float size, const D3DXCOLOR& colour)
{
    // For size 100 the post is 100 tall and each arm reaches 25 from its top. The lines from p to
    // the four arm ends, together with the two crossbars, form a small pyramid.
    const float arm = size / 4.0f;
    const D3DXVECTOR3 top = p + D3DXVECTOR3(0.0f, 0.0f, size);
    const D3DXVECTOR3 arms[4] = {top + D3DXVECTOR3(arm, 0.0f, 0.0f), top - D3DXVECTOR3(arm, 0.0f, 0.0f),
                                 top + D3DXVECTOR3(0.0f, arm, 0.0f), top - D3DXVECTOR3(0.0f, arm, 0.0f)};
    pDebug->AddLine(p, top, colour);
    for (const D3DXVECTOR3& end : arms)
        pDebug->AddLine(p, end, colour);
    pDebug->AddLine(arms[0], arms[1], colour);
    pDebug->AddLine(arms[2], arms[3], colour);
}
}

void CPath::DrawDebug(CDebugInfo* pDebug)
{
    // The whole shape once, not wrapped around.
    const bool bLoop = m_Loop;
    m_Loop = false;
    const float marker =
        m_pSurface ? std::max(m_pSurface->GetNet().GetCellSizeX(), m_pSurface->GetNet().GetCellSizeY()) : 100.0f;
    switch (m_Kind)
    {
    case KIND_CURVE:
    {
        m_Curve.DebugDraw(kBlue);
        D3DXVECTOR3 p;
        float distance = 0.0f;
        if (GetPosition(distance, &p))
            AddMarker(pDebug, p, marker, kBlue);
        distance = GetLength() - 0.01f;
        if (GetPosition(distance, &p))
            AddMarker(pDebug, p, marker, kBlue);
        break;
    }
    case KIND_POLYLINE:
        if (m_Polyline.size() < 2)
            break;
        AddMarker(pDebug, m_Polyline.front().point, marker, kBlue);
        for (size_t i = 1; i < m_Polyline.size(); ++i)
            pDebug->AddLine(m_Polyline[i - 1].point, m_Polyline[i].point, i % 2 ? kBlue : kRed);
        AddMarker(pDebug, m_Polyline.back().point, marker, kBlue);
        break;
    case KIND_SEGMENT:
        pDebug->AddLine(m_SegmentStart, m_SegmentEnd, kBlue);
        break;
    case KIND_ARC:
    {
        // One step is a tenth of sweep times radius. Each pass draws the chord between two
        // consecutive step distances.
        const float step = m_ArcSweep * m_ArcRadius / 10.0f;
        for (int i = 1; i <= 9; ++i)
        {
            D3DXVECTOR3 from = m_SegmentStart, to = m_SegmentStart;
            float a = (i - 1) * step, b = i * step;
            if (GetPosition(a, &from) && GetPosition(b, &to))
                pDebug->AddLine(from, to, kGreen);
        }
        break;
    }
    default:
        break;
    }
    m_Loop = bLoop;
}
