// The per-frame work of the water surface: crest factors of all cells, then
// positions, normals, texture coordinates and tangent frames of all
// vertices, uploaded to the vertex buffer.
#include "Ocean/FFTWater.h"

#include "Ocean/FFTWaterSpectrum.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <emmintrin.h>

namespace
{
constexpr int kCrestNear = 1;
constexpr int kCrestFar = 10;
constexpr float kCrestNearWeight = 0.0024f;
constexpr float kCrestFarWeight = 0.014f;

// Four vectors, one per lane. The passes below do, lane by lane, the same
// float operations in the same order as the plain formulas for one vertex,
// so four at a time gives the same bits as one at a time.
struct TVectors
{
    __m128 x, y, z;
};

inline TVectors operator-(const TVectors& a, const TVectors& b)
{
    return {_mm_sub_ps(a.x, b.x), _mm_sub_ps(a.y, b.y), _mm_sub_ps(a.z, b.z)};
}

// D3DXVec3Normalize's result (a zero vector stays zero), component by
// component divided by the length as D3DXVECTOR3's division does.
inline TVectors Normalize(const TVectors& v)
{
    const __m128 squared = _mm_add_ps(_mm_add_ps(_mm_mul_ps(v.x, v.x), _mm_mul_ps(v.y, v.y)), _mm_mul_ps(v.z, v.z));
    const __m128 length = _mm_sqrt_ps(squared);
    const __m128 nonZero = _mm_cmpgt_ps(length, _mm_setzero_ps());
    return {_mm_and_ps(nonZero, _mm_div_ps(v.x, length)), _mm_and_ps(nonZero, _mm_div_ps(v.y, length)),
            _mm_and_ps(nonZero, _mm_div_ps(v.z, length))};
}

inline TVectors Gather(const D3DXVECTOR3* p, const int* lanes)
{
    const D3DXVECTOR3 &a = p[lanes[0]], &b = p[lanes[1]], &c = p[lanes[2]], &d = p[lanes[3]];
    return {_mm_setr_ps(a.x, b.x, c.x, d.x), _mm_setr_ps(a.y, b.y, c.y, d.y), _mm_setr_ps(a.z, b.z, c.z, d.z)};
}

inline __m128 Select(__m128 mask, __m128 a, __m128 b)
{
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

// Four items from first; the lanes past count repeat the last item, and
// their results are not stored.
struct TLanes
{
    int Item[4];
    int Count;

    TLanes(size_t first, size_t count)
    {
        Count = static_cast<int>(std::min<size_t>(4, count - first));
        for (int i = 0; i < 4; ++i)
            Item[i] = static_cast<int>(first + std::min(i, Count - 1));
    }
};

// GetStabFactor for four cells.
__m128 StabFactors(__m128 x, __m128 y, float fMinRadius, float fMaxRadius)
{
    const __m128 r = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)));
    const __m128 minRadius = _mm_set1_ps(fMinRadius), maxRadius = _mm_set1_ps(fMaxRadius);
    const __m128 ramp = _mm_div_ps(_mm_sub_ps(maxRadius, r), _mm_sub_ps(maxRadius, minRadius));
    const __m128 flat = fMaxRadius <= fMinRadius ? _mm_castsi128_ps(_mm_set1_epi32(-1)) : _mm_cmpge_ps(r, maxRadius);
    return Select(_mm_cmple_ps(r, minRadius), _mm_set1_ps(1.0f), _mm_andnot_ps(flat, ramp));
}

// x / n for four cells: for n a power of two the same bits as x times 1 / n,
// which costs a fraction of the division.
class TCellScale
{
public:
    explicit TCellScale(int n)
        : m_N(_mm_set1_ps(static_cast<float>(n))), m_Inverse(_mm_set1_ps(1.0f / static_cast<float>(n))),
          m_bPowerOfTwo(n > 0 && (n & (n - 1)) == 0)
    {
    }
    __m128 operator()(__m128 x) const { return m_bPowerOfTwo ? _mm_mul_ps(x, m_Inverse) : _mm_div_ps(x, m_N); }

private:
    __m128 m_N, m_Inverse;
    bool m_bPowerOfTwo;
};

// The cells of four vertices, as ints and as floats.
struct TCells
{
    int X[4], Y[4];
    __m128 FloatX, FloatY;

    TCells(const CFFTWater::CGridCorrespond& cells, const TLanes& lanes)
    {
        for (int i = 0; i < 4; ++i)
        {
            X[i] = cells.GetCoord(lanes.Item[i]).first;
            Y[i] = cells.GetCoord(lanes.Item[i]).second;
        }
        FloatX = _mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(X)));
        FloatY = _mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Y)));
    }
};

void StoreLanes(const TVectors& v, D3DXVECTOR3* pTarget, const TLanes& lanes)
{
    alignas(16) float x[4], y[4], z[4];
    _mm_store_ps(x, v.x);
    _mm_store_ps(y, v.y);
    _mm_store_ps(z, v.z);
    for (int i = 0; i < lanes.Count; ++i)
        pTarget[lanes.Item[i]] = D3DXVECTOR3(x[i], y[i], z[i]);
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
    auto h = [&](int x, int y) { return spectrum.GetPoint(x, y).z; };
    // By row and column: a division per cell would cost more than the rest.
    for (int p = 0, c = 0; p < m_N; ++p)
        for (int q = 0; q < m_N; ++q, ++c)
        {
            const float hc = m_fHeightScale * h(p, q);
            const float a1 =
                ((h(p, q + kCrestNear) + h(p + kCrestNear, q)) + (h(p, q - kCrestNear) + h(p - kCrestNear, q))) *
                m_fHeightScale * 0.25f;
            const float a2 =
                ((h(p, q + kCrestFar) + h(p + kCrestFar, q)) + (h(p, q - kCrestFar) + h(p - kCrestFar, q))) *
                m_fHeightScale * 0.25f;
            m_Crest[c] = Saturate(((hc - a1) * kCrestNearWeight + (hc - a2) * kCrestFarWeight) * scale);
        }
}

void CFFTWater::UpdateVertices()
{
    if (m_Vertices.empty())
        return;
    UpdatePositions();
    UpdateNormalSums();
    FinishVertices();
}

void CFFTWater::UpdatePositions()
{
    const D3DXVECTOR3* pGrid = m_pSpectrum->GetPoints();
    const TCellScale perN(m_N);
    const __m128 length = _mm_set1_ps(m_N * m_fCellLength);
    const __m128 originX = _mm_set1_ps(m_Origin.x), originY = _mm_set1_ps(m_Origin.y);
    const __m128 heightScale = _mm_set1_ps(m_fHeightScale);
    m_Positions.resize(m_Vertices.size());
    for (size_t v = 0; v < m_Vertices.size(); v += 4)
    {
        const TLanes lanes(v, m_Vertices.size());
        const TCells cell(m_Cells, lanes);
        int points[4];
        for (int i = 0; i < 4; ++i)
            points[i] = CellIndex(cell.X[i], cell.Y[i], m_N);
        const __m128 s = StabFactors(cell.FloatX, cell.FloatY, m_fMinStabRadius, m_fMaxStabRadius);
        // The spectrum's Sample, then the surface's scale and origin.
        const TVectors e = Gather(pGrid, points);
        const __m128 x = _mm_add_ps(perN(cell.FloatX), _mm_mul_ps(s, e.x));
        const __m128 y = _mm_add_ps(perN(cell.FloatY), _mm_mul_ps(s, e.y));
        const __m128 z = _mm_mul_ps(s, e.z);
        StoreLanes({_mm_add_ps(_mm_mul_ps(x, length), originX), _mm_add_ps(_mm_mul_ps(y, length), originY),
                    _mm_mul_ps(z, heightScale)},
                   m_Positions.data(), lanes);
    }
}

void CFFTWater::UpdateNormalSums()
{
    // One triangle at a time: gathering four triangles' corners into lanes
    // costs more than the lanes save.
    m_NormalSums.assign(m_Vertices.size(), D3DXVECTOR3(0.0f, 0.0f, 0.0f));
    const D3DXVECTOR3* pPositions = m_Positions.data();
    for (size_t t = 0; t + 2 < m_Indices.size(); t += 3)
    {
        const unsigned i0 = m_Indices[t], i1 = m_Indices[t + 1], i2 = m_Indices[t + 2];
        const D3DXVECTOR3 e1 = pPositions[i1] - pPositions[i0];
        const D3DXVECTOR3 e2 = pPositions[i2] - pPositions[i0];
        D3DXVECTOR3 n;
        D3DXVec3Cross(&n, &e1, &e2);
        const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        n = length > 0.0f ? n / length : D3DXVECTOR3(0.0f, 0.0f, 0.0f);
        // Seen from below: the normals face away from the triangles' winding.
        m_NormalSums[i0] -= n;
        m_NormalSums[i1] -= n;
        m_NormalSums[i2] -= n;
    }
}

void CFFTWater::FinishVertices()
{
    const D3DXVECTOR3* pGrid = m_pSpectrum->GetPoints();
    const TCellScale perN(m_N);
    const __m128 length = _mm_set1_ps(m_N * m_fCellLength);
    const __m128 heightScale = _mm_set1_ps(m_fHeightScale);
    const __m128 zero = _mm_setzero_ps();
    WaterVertex* pTarget = m_pVertexBuffer ? static_cast<WaterVertex*>(m_pVertexBuffer->Lock()) : nullptr;
    const size_t written =
        pTarget ? std::min<size_t>(m_pVertexBuffer->GetSize() / sizeof(WaterVertex), m_Vertices.size()) : 0;
    for (size_t v = 0; v < m_Vertices.size(); v += 4)
    {
        const TLanes lanes(v, m_Vertices.size());
        const TCells cell(m_Cells, lanes);
        int p00[4], p10[4], p01[4], nextX[4], nextY[4];
        alignas(16) float crest[4], u[4], tv[4], depth[4];
        for (int i = 0; i < 4; ++i)
        {
            p00[i] = CellIndex(cell.X[i], cell.Y[i], m_N);
            p10[i] = CellIndex(cell.X[i] + 1, cell.Y[i], m_N);
            p01[i] = CellIndex(cell.X[i], cell.Y[i] + 1, m_N);
            nextX[i] = cell.X[i] + 1;
            nextY[i] = cell.Y[i] + 1;
            crest[i] = m_Crest[p00[i]];
            const int vertex = lanes.Item[i];
            u[i] = m_Vertices[vertex].U;
            tv[i] = m_Vertices[vertex].V;
            depth[i] = m_Vertices[vertex].Depth;
        }
        const __m128 s = StabFactors(cell.FloatX, cell.FloatY, m_fMinStabRadius, m_fMaxStabRadius);
        const TVectors normal = Normalize(Gather(m_NormalSums.data(), lanes.Item));

        // The spectrum's SampleTriple: each grid point placed at its cell.
        const __m128 x = perN(cell.FloatX), y = perN(cell.FloatY);
        const __m128 x1 = perN(_mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(nextX))));
        const __m128 y1 = perN(_mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(nextY))));
        const TVectors g00 = Gather(pGrid, p00), g10 = Gather(pGrid, p10), g01 = Gather(pGrid, p01);
        const TVectors q00 = {_mm_add_ps(g00.x, x), _mm_add_ps(g00.y, y), _mm_add_ps(g00.z, zero)};
        const TVectors q10 = {_mm_add_ps(g10.x, x1), _mm_add_ps(g10.y, y), _mm_add_ps(g10.z, zero)};
        const TVectors q01 = {_mm_add_ps(g01.x, x), _mm_add_ps(g01.y, y1), _mm_add_ps(g01.z, zero)};
        // The horizontal displacement enters unattenuated; only the height fades.
        const __m128 sz = _mm_mul_ps(s, heightScale);
        const TVectors dx = q10 - q00, dy = q01 - q00;
        const TVectors tangentX = Normalize({_mm_mul_ps(dx.x, length), _mm_mul_ps(dx.y, length), _mm_mul_ps(dx.z, sz)});
        const TVectors tangentY = Normalize({_mm_mul_ps(dy.x, length), _mm_mul_ps(dy.y, length), _mm_mul_ps(dy.z, sz)});

        // position | normal | u, v, crest, depth | tangents, as four rows of
        // four floats per vertex.
        const TVectors position = Gather(m_Positions.data(), lanes.Item);
        __m128 rows[4][4] = {
            {position.x, position.y, position.z, normal.x},
            {normal.y, normal.z, _mm_load_ps(u), _mm_load_ps(tv)},
            {_mm_mul_ps(s, _mm_load_ps(crest)), _mm_load_ps(depth), tangentX.x, tangentX.y},
            {tangentX.z, tangentY.x, tangentY.y, tangentY.z},
        };
        for (__m128* row : rows)
            _MM_TRANSPOSE4_PS(row[0], row[1], row[2], row[3]);
        for (int i = 0; i < lanes.Count; ++i)
        {
            const size_t vertex = lanes.Item[i];
            float* pVertex = reinterpret_cast<float*>(&m_Vertices[vertex]);
            for (int r = 0; r < 4; ++r)
                _mm_storeu_ps(pVertex + 4 * r, rows[r][i]);
            if (vertex < written)
                pTarget[vertex] = m_Vertices[vertex];
        }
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
