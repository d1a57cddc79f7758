#pragma once
// Chord sums along a curve piece, shared by the spline pieces: a length
// estimate, and the table of normalised arc lengths that evaluation by
// distance looks up.

#include <d3dx9.h>

#include <cstdint>
#include <vector>

// The chords of pointAt(t) from `start` through t = first, first + step,
// ... while t stays below `end` (the steps added up in floats), summed.
template <class F>
float SumOfChords(const D3DXVECTOR3& start, float first, float step, float end, F&& pointAt)
{
    float fSum = 0.0f;
    D3DXVECTOR3 q = start;
    for (float t = first; t < end; t += step)
    {
        const D3DXVECTOR3 p = pointAt(t);
        const D3DXVECTOR3 d = p - q;
        fSum += D3DXVec3Length(&d);
        q = p;
    }
    return fSum;
}

// Entry i of steps + 1: the chords from `start` up to t = i / steps over
// `length`; all 0 for a piece that never leaves its start (length 0).
template <class F>
std::vector<float> ArcLengthTable(const D3DXVECTOR3& start, uint32_t steps, float length, F&& pointAt)
{
    std::vector<float> table(steps + 1);
    D3DXVECTOR3 q = start;
    float fArc = 0.0f;
    for (uint32_t i = 0; i <= steps; ++i)
    {
        const D3DXVECTOR3 p = pointAt(static_cast<float>(i) / steps);
        const D3DXVECTOR3 d = p - q;
        fArc += D3DXVec3Length(&d);
        q = p;
        table[i] = length > 0.0f ? fArc / length : 0.0f;
    }
    return table;
}
