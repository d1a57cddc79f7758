#pragma once
// Draws a line list (pairs of points) in one colour directly on the render
// device, every state it changes put back afterwards.

#include <d3dx9.h>

#include <vector>

void DrawDebugLines(const D3DXVECTOR3* pPoints, UINT lineCount, const D3DXCOLOR& colour);

// A curve piece as the lines joining its points at t = i / count for i = 0
// ... count (pointAt takes t).
template <class TPointAt>
void DrawDebugCurve(TPointAt pointAt, UINT count, const D3DXCOLOR& colour)
{
    std::vector<D3DXVECTOR3> lines;
    lines.reserve(2 * static_cast<size_t>(count));
    for (UINT i = 1; i <= count; ++i)
    {
        lines.push_back(pointAt(static_cast<float>(i - 1) / static_cast<float>(count)));
        lines.push_back(pointAt(static_cast<float>(i) / static_cast<float>(count)));
    }
    DrawDebugLines(lines.data(), count, colour);
}
