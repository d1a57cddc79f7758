// The per-frame work of the water surface: crest factors of all cells, then
// positions, normals, texture coordinates and tangent frames of all
// vertices, uploaded to the vertex buffer.
#include "Ocean/FFTWater.h"

#include "Ocean/FFTWaterSpectrum.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{
constexpr int kCrestNear = 1;
constexpr int kCrestFar = 10;
constexpr float kCrestNearWeight = 0.0024f;
constexpr float kCrestFarWeight = 0.014f;

// D3DXVec3Normalize's result (a zero vector stays zero) without a call
// into the D3DX library for each of the many vectors of a frame.
inline void Normalize(D3DXVECTOR3& out, const D3DXVECTOR3& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    out = length > 0.0f ? v / length : D3DXVECTOR3(0.0f, 0.0f, 0.0f);
}

// NaN (a zero height scale) counts as no crest.
float Saturate(float value)
{
    if (!(value > 0.0f))
        return 0.0f;
    return value > 1.0f ? 1.0f : value;
}
}

float CFFTWater::GetStabFactor(int x, int y) const
{
    // In floats: the squares of distant cells overflow an int.
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    const float r = std::sqrt(fx * fx + fy * fy);
    if (r <= m_fMinStabRadius)
        return 1.0f;
    if (m_fMaxStabRadius <= m_fMinStabRadius || r >= m_fMaxStabRadius)
        return 0.0f;
    return (m_fMaxStabRadius - r) / (m_fMaxStabRadius - m_fMinStabRadius);
}

void CFFTWater::UpdateCrests()
{
    const CSpectrum& spectrum = *m_pSpectrum;
    const float scale = 5.0f / m_fHeightScale;
    for (int c = 0; c < m_N * m_N; ++c)
    {
        const int p = c / m_N;
        const int q = c % m_N;
        auto h = [&](int x, int y) { return spectrum.GetPoint(x, y).z; };
        const float hc = m_fHeightScale * h(p, q);
        const float a1 =
            ((h(p, q + kCrestNear) + h(p + kCrestNear, q)) + (h(p, q - kCrestNear) + h(p - kCrestNear, q))) *
            m_fHeightScale * 0.25f;
        const float a2 = ((h(p, q + kCrestFar) + h(p + kCrestFar, q)) + (h(p, q - kCrestFar) + h(p - kCrestFar, q))) *
                         m_fHeightScale * 0.25f;
        m_Crest[c] = Saturate(((hc - a1) * kCrestNearWeight + (hc - a2) * kCrestFarWeight) * scale);
    }
}

void CFFTWater::UpdateVertices()
{
    const CSpectrum& spectrum = *m_pSpectrum;
    const float length = m_N * m_fCellLength;
    for (size_t v = 0; v < m_Vertices.size(); ++v)
    {
        const std::pair<int, int>& cell = m_Cells.GetCoord(static_cast<int>(v));
        const float s = GetStabFactor(cell.first, cell.second);
        const D3DXVECTOR3 e = spectrum.Sample(cell.first, cell.second, s);
        WaterVertex& vertex = m_Vertices[v];
        vertex.Position = D3DXVECTOR3(e.x * length + m_Origin.x, e.y * length + m_Origin.y, e.z * m_fHeightScale);
        vertex.Crest = s * m_Crest[CellIndex(cell.first, cell.second, m_N)];
        ComputeTangentFrame(vertex, cell.first, cell.second, s);
        vertex.Normal = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    }
    AddTriangleNormals();

    // The last pass over the vertices finishes each and writes it out.
    WaterVertex* pTarget = m_pVertexBuffer ? static_cast<WaterVertex*>(m_pVertexBuffer->Lock()) : nullptr;
    const size_t written =
        pTarget ? std::min<size_t>(m_pVertexBuffer->GetSize() / sizeof(WaterVertex), m_Vertices.size()) : 0;
    for (size_t v = 0; v < m_Vertices.size(); ++v)
    {
        WaterVertex& vertex = m_Vertices[v];
        Normalize(vertex.Normal, vertex.Normal);
        if (v < written)
            pTarget[v] = vertex;
    }
}

void CFFTWater::AddTriangleNormals()
{
    for (size_t t = 0; t + 2 < m_Indices.size(); t += 3)
    {
        WaterVertex& v0 = m_Vertices[m_Indices[t]];
        WaterVertex& v1 = m_Vertices[m_Indices[t + 1]];
        WaterVertex& v2 = m_Vertices[m_Indices[t + 2]];
        const D3DXVECTOR3 e1 = v1.Position - v0.Position;
        const D3DXVECTOR3 e2 = v2.Position - v0.Position;
        D3DXVECTOR3 n;
        D3DXVec3Cross(&n, &e1, &e2);
        Normalize(n, n);
        // Seen from below: the normals face away from the triangles' winding.
        v0.Normal -= n;
        v1.Normal -= n;
        v2.Normal -= n;
    }
}

void CFFTWater::ComputeTexCoords()
{
    if (m_Vertices.empty())
        return;
    int minX = m_Cells.GetCoord(0).first, maxX = minX;
    int minY = m_Cells.GetCoord(0).second, maxY = minY;
    for (size_t v = 1; v < m_Vertices.size(); ++v)
    {
        const std::pair<int, int>& cell = m_Cells.GetCoord(static_cast<int>(v));
        minX = std::min(minX, cell.first);
        maxX = std::max(maxX, cell.first);
        minY = std::min(minY, cell.second);
        maxY = std::max(maxY, cell.second);
    }
    // A single row or column of cells has no range to spread over: 0.
    // Differences in 64 bits: cells may lie further apart than an int holds.
    const float rangeX = static_cast<float>(int64_t(maxX) - minX);
    const float rangeY = static_cast<float>(int64_t(maxY) - minY);
    for (size_t v = 0; v < m_Vertices.size(); ++v)
    {
        const std::pair<int, int>& cell = m_Cells.GetCoord(static_cast<int>(v));
        m_Vertices[v].U = rangeX > 0.0f ? static_cast<float>(int64_t(cell.first) - minX) / rangeX : 0.0f;
        m_Vertices[v].V = rangeY > 0.0f ? static_cast<float>(int64_t(cell.second) - minY) / rangeY : 0.0f;
    }
}

void CFFTWater::ComputeTangentFrame(WaterVertex& vertex, int x, int y, float fStab) const
{
    D3DXVECTOR3 p00, p10, p01;
    m_pSpectrum->SampleTriple(x, y, p00, p10, p01);
    const float length = m_N * m_fCellLength;
    const float sz = fStab * m_fHeightScale;
    // The horizontal displacement enters unattenuated; only the height fades.
    const D3DXVECTOR3 alongX((p10.x - p00.x) * length, (p10.y - p00.y) * length, (p10.z - p00.z) * sz);
    const D3DXVECTOR3 alongY((p01.x - p00.x) * length, (p01.y - p00.y) * length, (p01.z - p00.z) * sz);
    Normalize(vertex.TangentX, alongX);
    Normalize(vertex.TangentY, alongY);
}
