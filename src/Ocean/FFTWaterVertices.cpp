// The per-frame work of the water surface: crest factors of all cells, then
// positions, normals, texture coordinates and tangent frames of all
// vertices, written to the vertex buffer.
#include "Ocean/FFTWater.h"

#include "Ocean/FFTWaterSpectrum.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <emmintrin.h>

namespace
{
constexpr int kCrestNear = 1;
constexpr int kCrestFar = 10;
constexpr float kCrestNearWeight = 0.0024f;
constexpr float kCrestFarWeight = 0.014f;
// The triangles around a vertex inside a grid of quads.
constexpr int kVertexSlots = 6;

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

// Four points of four floats each (the fourth ignored), as three vectors.
inline TVectors LoadPoints(const float* a, const float* b, const float* c, const float* d)
{
    __m128 r0 = _mm_loadu_ps(a), r1 = _mm_loadu_ps(b), r2 = _mm_loadu_ps(c), r3 = _mm_loadu_ps(d);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    return {r0, r1, r2};
}

// The same at byte offsets from a table: no scaling of the indices.
inline const float* At(const char* pTable, int offset)
{
    return reinterpret_cast<const float*>(pTable + offset);
}

inline TVectors LoadPoints(const char* pTable, int a, int b, int c, int d)
{
    return LoadPoints(At(pTable, a), At(pTable, b), At(pTable, c), At(pTable, d));
}

// Grid points of four cells: each is read as four floats, which the
// spectrum's spare last point allows.
inline TVectors GatherPoints(const D3DXVECTOR3* pGrid, const int* points)
{
    return LoadPoints(&pGrid[points[0]].x, &pGrid[points[1]].x, &pGrid[points[2]].x, &pGrid[points[3]].x);
}

// Three vectors back to four points of four floats, the fourth zero.
inline void StorePoints(const TVectors& v, D3DXVECTOR4* pTarget)
{
    __m128 r0 = v.x, r1 = v.y, r2 = v.z, r3 = _mm_setzero_ps();
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    _mm_storeu_ps(&pTarget[0].x, r0);
    _mm_storeu_ps(&pTarget[1].x, r1);
    _mm_storeu_ps(&pTarget[2].x, r2);
    _mm_storeu_ps(&pTarget[3].x, r3);
}

inline __m128 Select(__m128 mask, __m128 a, __m128 b)
{
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

// GetStabFactor for four cells.
__m128 StabFactors(__m128 x, __m128 y, float fMinRadius, float fMaxRadius)
{
    const __m128 r = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)));
    const __m128 minRadius = _mm_set1_ps(fMinRadius), maxRadius = _mm_set1_ps(fMaxRadius);
    const __m128 ramp = _mm_div_ps(_mm_sub_ps(maxRadius, r), _mm_sub_ps(maxRadius, minRadius));
    const __m128 flat = fMaxRadius <= fMinRadius ? _mm_castsi128_ps(_mm_set1_epi32(-1)) : _mm_cmpge_ps(r, maxRadius);
    return Select(_mm_cmple_ps(r, minRadius), _mm_set1_ps(1.0f), _mm_andnot_ps(flat, ramp));
}

// The spectrum's Sample of four cells at their places x, y with stab
// factors s, then the surface's scale and origin.
class TPlacement
{
public:
    TPlacement(float fLength, const D3DXVECTOR2& origin, float fHeightScale)
        : m_Length(_mm_set1_ps(fLength)), m_OriginX(_mm_set1_ps(origin.x)), m_OriginY(_mm_set1_ps(origin.y)),
          m_HeightScale(_mm_set1_ps(fHeightScale))
    {
    }
    TVectors operator()(const TVectors& e, const float* pX, const float* pY, __m128 s) const
    {
        const __m128 x = _mm_add_ps(_mm_loadu_ps(pX), _mm_mul_ps(s, e.x));
        const __m128 y = _mm_add_ps(_mm_loadu_ps(pY), _mm_mul_ps(s, e.y));
        const __m128 z = _mm_mul_ps(s, e.z);
        return {_mm_add_ps(_mm_mul_ps(x, m_Length), m_OriginX), _mm_add_ps(_mm_mul_ps(y, m_Length), m_OriginY),
                _mm_mul_ps(z, m_HeightScale)};
    }

private:
    __m128 m_Length, m_OriginX, m_OriginY, m_HeightScale;
};

// x / n: for n a power of two the same bits as x times 1 / n.
float CellPlace(int x, int n)
{
    const float fN = static_cast<float>(n);
    return (n & (n - 1)) == 0 ? static_cast<float>(x) * (1.0f / fN) : static_cast<float>(x) / fN;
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
    const D3DXVECTOR3* pGrid = m_pSpectrum->GetPoints();
    const int n = m_N;
    // The heights row by row, each row wrapped on for kCrestFar cells on
    // either side and to whole fours, so that four cells and each of their
    // neighbours are one load.
    const int width = (n + 3) / 4 * 4 + 2 * kCrestFar;
    m_CrestHeights.resize(static_cast<size_t>(n) * width);
    for (int p = 0; p < n; ++p)
        for (int k = 0; k < width; ++k)
            m_CrestHeights[p * width + k] = pGrid[p * n + WrapCell(k - kCrestFar, n)].z;
    const __m128 heightScale = _mm_set1_ps(m_fHeightScale), quarter = _mm_set1_ps(0.25f);
    const __m128 scale = _mm_set1_ps(5.0f / m_fHeightScale);
    const __m128 nearWeight = _mm_set1_ps(kCrestNearWeight), farWeight = _mm_set1_ps(kCrestFarWeight);
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    auto row = [&](int p) { return m_CrestHeights.data() + WrapCell(p, n) * width + kCrestFar; };
    for (int p = 0; p < n; ++p)
    {
        const float *h = row(p), *nearNext = row(p + kCrestNear), *nearLast = row(p - kCrestNear);
        const float *farNext = row(p + kCrestFar), *farLast = row(p - kCrestFar);
        for (int q = 0; q < n; q += 4)
        {
            auto at = [q](const float* pRow, int offset) { return _mm_loadu_ps(pRow + q + offset); };
            const __m128 hc = _mm_mul_ps(heightScale, at(h, 0));
            const __m128 a1 = _mm_mul_ps(_mm_mul_ps(_mm_add_ps(_mm_add_ps(at(h, kCrestNear), at(nearNext, 0)),
                                                               _mm_add_ps(at(h, -kCrestNear), at(nearLast, 0))),
                                                    heightScale),
                                         quarter);
            const __m128 a2 = _mm_mul_ps(_mm_mul_ps(_mm_add_ps(_mm_add_ps(at(h, kCrestFar), at(farNext, 0)),
                                                               _mm_add_ps(at(h, -kCrestFar), at(farLast, 0))),
                                                    heightScale),
                                         quarter);
            const __m128 crest = _mm_mul_ps(
                _mm_add_ps(_mm_mul_ps(_mm_sub_ps(hc, a1), nearWeight), _mm_mul_ps(_mm_sub_ps(hc, a2), farWeight)),
                scale);
            // Held to [0, 1]; NaN (a zero height scale) counts as no crest,
            // as max gives its second operand then.
            alignas(16) float saturated[4];
            _mm_store_ps(saturated, _mm_min_ps(_mm_max_ps(crest, zero), one));
            std::copy(saturated, saturated + std::min(4, n - q), &m_Crest[p * n + q]);
        }
    }
}

void CFFTWater::ForgetLayout()
{
    m_bLayoutReady = false;
    m_bVerticesInBuffer = false;
}

const std::vector<WaterVertex>& CFFTWater::GetVertices() const
{
    if (m_bVerticesInBuffer)
    {
        memcpy(m_Vertices.data(), m_pVertexBuffer->GetData(), m_Vertices.size() * sizeof(WaterVertex));
        m_bVerticesInBuffer = false;
    }
    return m_Vertices;
}

void CFFTWater::BuildLayout()
{
    const size_t count = m_Vertices.size();
    m_Layout.assign((count + 3) / 4, TVertexQuad{});
    for (size_t v = 0; v < m_Layout.size() * 4; ++v)
    {
        // Spare lanes repeat the last vertex.
        const size_t vertex = std::min(v, count - 1);
        const std::pair<int, int>& cell = m_Cells.GetCoord(static_cast<int>(vertex));
        const int x = cell.first, y = cell.second;
        TVertexQuad& quad = m_Layout[v / 4];
        const size_t lane = v % 4;
        quad.Point00[lane] = CellIndex(x, y, m_N);
        quad.Point10[lane] = CellIndex(x + 1, y, m_N);
        quad.Point01[lane] = CellIndex(x, y + 1, m_N);
        quad.X[lane] = CellPlace(x, m_N);
        quad.Y[lane] = CellPlace(y, m_N);
        quad.NextX[lane] = CellPlace(x + 1, m_N);
        quad.NextY[lane] = CellPlace(y + 1, m_N);
        quad.U[lane] = m_Vertices[vertex].U;
        quad.V[lane] = m_Vertices[vertex].V;
        quad.Depth[lane] = m_Vertices[vertex].Depth;
    }
    UpdateStabFactors();

    // Each vertex's first kVertexSlots triangles in its slots, spare slots
    // naming a zero normal (subtracting it changes no bits), the rest after.
    const size_t corners = m_Indices.size() / 3 * 3;
    const int zeroNormal = static_cast<int>((corners / 3 + 3) / 4 * 4);
    const int kNormalBytes = sizeof(D3DXVECTOR4);
    m_VertexTriangleOffsets.assign(m_Layout.size() * 4 * kVertexSlots, zeroNormal * kNormalBytes);
    std::vector<int> filled(count, 0);
    m_MoreTriangleStart.assign(count + 1, 0);
    for (size_t c = 0; c < corners; ++c)
        if (filled[m_Indices[c]]++ >= kVertexSlots)
            ++m_MoreTriangleStart[m_Indices[c] + 1];
    for (size_t v = 0; v < count; ++v)
        m_MoreTriangleStart[v + 1] += m_MoreTriangleStart[v];
    m_MoreTriangles.resize(m_MoreTriangleStart[count]);
    std::fill(filled.begin(), filled.end(), 0);
    for (size_t c = 0; c < corners; ++c)
    {
        const unsigned vertex = m_Indices[c];
        const int slot = filled[vertex]++;
        const int triangle = static_cast<int>(c / 3);
        if (slot < kVertexSlots)
            m_VertexTriangleOffsets[vertex * kVertexSlots + slot] = triangle * kNormalBytes;
        else
            m_MoreTriangles[m_MoreTriangleStart[vertex] + slot - kVertexSlots] = triangle;
    }

    m_Positions.assign(m_Layout.size() * 4, D3DXVECTOR4(0.0f, 0.0f, 0.0f, 0.0f));
    m_TriangleNormals.assign(zeroNormal + 1, D3DXVECTOR4(0.0f, 0.0f, 0.0f, 0.0f));
    // Whole groups of four triangles, the last one's spare lanes repeating
    // its last triangle.
    m_CornerOffsets.resize(static_cast<size_t>(zeroNormal) * 3);
    for (size_t c = 0; c < m_CornerOffsets.size(); ++c)
    {
        const size_t triangle = std::min(c / 3, corners / 3 - 1);
        m_CornerOffsets[c] = static_cast<int>(m_Indices[3 * triangle + c % 3] * sizeof(D3DXVECTOR4));
    }
    m_bLayoutReady = true;
}

void CFFTWater::UpdateStabFactors()
{
    m_fLayoutMinStabRadius = m_fMinStabRadius;
    m_fLayoutMaxStabRadius = m_fMaxStabRadius;
    const size_t count = m_Vertices.size();
    for (size_t q = 0; q < m_Layout.size(); ++q)
    {
        alignas(16) int x[4], y[4];
        for (size_t i = 0; i < 4; ++i)
        {
            const std::pair<int, int>& cell = m_Cells.GetCoord(static_cast<int>(std::min(4 * q + i, count - 1)));
            x[i] = cell.first;
            y[i] = cell.second;
        }
        const __m128 fx = _mm_cvtepi32_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(x)));
        const __m128 fy = _mm_cvtepi32_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(y)));
        _mm_storeu_ps(m_Layout[q].Stab, StabFactors(fx, fy, m_fMinStabRadius, m_fMaxStabRadius));
    }
}

void CFFTWater::UpdateVertices()
{
    if (m_Vertices.empty())
        return;
    if (!m_bLayoutReady)
        BuildLayout();
    else if (m_fMinStabRadius != m_fLayoutMinStabRadius || m_fMaxStabRadius != m_fLayoutMaxStabRadius)
        UpdateStabFactors();
    UpdatePositions();
    UpdateTriangleNormals();
    // Straight into the vertex buffer; GetVertices reads them back.
    const size_t bytes = m_Vertices.size() * sizeof(WaterVertex);
    if (m_pVertexBuffer && m_pVertexBuffer->GetSize() >= bytes)
    {
        FinishVertices(static_cast<WaterVertex*>(m_pVertexBuffer->Lock()));
        m_bVerticesInBuffer = true;
    }
    else
    {
        FinishVertices(m_Vertices.data());
    }
}

void CFFTWater::UpdatePositions()
{
    const D3DXVECTOR3* pGrid = m_pSpectrum->GetPoints();
    const TPlacement place(m_N * m_fCellLength, m_Origin, m_fHeightScale);
    D3DXVECTOR4* pPositions = m_Positions.data();
    for (const TVertexQuad& quad : m_Layout)
    {
        StorePoints(place(GatherPoints(pGrid, quad.Point00), quad.X, quad.Y, _mm_loadu_ps(quad.Stab)), pPositions);
        pPositions += 4;
    }
}

void CFFTWater::UpdateTriangleNormals()
{
    const char* pPositions = reinterpret_cast<const char*>(m_Positions.data());
    const int* pCorners = m_CornerOffsets.data();
    for (size_t t = 0; t < m_TriangleNormals.size() - 1; t += 4, pCorners += 12)
    {
        // Four triangles from their twelve corners, triangle by triangle.
        auto corner = [&](int k) {
            return LoadPoints(pPositions, pCorners[k], pCorners[k + 3], pCorners[k + 6], pCorners[k + 9]);
        };
        const TVectors p0 = corner(0), p1 = corner(1), p2 = corner(2);
        const TVectors e1 = p1 - p0, e2 = p2 - p0;
        // D3DXVec3Cross's products in its order.
        const TVectors n = {_mm_sub_ps(_mm_mul_ps(e1.y, e2.z), _mm_mul_ps(e1.z, e2.y)),
                            _mm_sub_ps(_mm_mul_ps(e1.z, e2.x), _mm_mul_ps(e1.x, e2.z)),
                            _mm_sub_ps(_mm_mul_ps(e1.x, e2.y), _mm_mul_ps(e1.y, e2.x))};
        StorePoints(Normalize(n), &m_TriangleNormals[t]);
    }
}

void CFFTWater::FinishVertices(WaterVertex* pTarget)
{
    const D3DXVECTOR3* pGrid = m_pSpectrum->GetPoints();
    const D3DXVECTOR4* pNormals = m_TriangleNormals.data();
    const char* pNormalBytes = reinterpret_cast<const char*>(pNormals);
    const int* pSlots = m_VertexTriangleOffsets.data();
    const int* pMoreStart = m_MoreTriangleStart.data();
    const int* pMore = m_MoreTriangles.data();
    const __m128 length = _mm_set1_ps(m_N * m_fCellLength);
    const __m128 heightScale = _mm_set1_ps(m_fHeightScale);
    const __m128 zero = _mm_setzero_ps();
    const TPlacement place(m_N * m_fCellLength, m_Origin, m_fHeightScale);
    const size_t count = m_Vertices.size();
    const size_t quads = m_Layout.size();
    for (size_t q = 0; q < quads; ++q)
    {
        const TVertexQuad& quad = m_Layout[q];
        const size_t first = 4 * q;
        // Seen from below: the normals face away from the triangles'
        // winding, summed in the triangles' order.
        // Whether any of the four has triangles beyond its slots (rare).
        const bool bMore = pMoreStart[std::min(first + 4, count)] != pMoreStart[first];
        __m128 sums[4];
#pragma GCC unroll 4
        for (int i = 0; i < 4; ++i)
        {
            const int* pSlot = pSlots + (first + i) * kVertexSlots;
            __m128 sum = zero;
#pragma GCC unroll 6
            for (int k = 0; k < kVertexSlots; ++k)
                sum = _mm_sub_ps(sum, _mm_loadu_ps(At(pNormalBytes, pSlot[k])));
            const size_t vertex = std::min(first + i, count - 1);
            for (int k = bMore ? pMoreStart[vertex] : 0; bMore && k < pMoreStart[vertex + 1]; ++k)
                sum = _mm_sub_ps(sum, _mm_loadu_ps(&pNormals[pMore[k]].x));
            sums[i] = sum;
        }
        _MM_TRANSPOSE4_PS(sums[0], sums[1], sums[2], sums[3]);
        const TVectors normal = Normalize({sums[0], sums[1], sums[2]});
        alignas(16) float crest[4];
        for (int i = 0; i < 4; ++i)
            crest[i] = m_Crest[quad.Point00[i]];
        const __m128 s = _mm_loadu_ps(quad.Stab);

        // The spectrum's SampleTriple: each grid point placed at its cell.
        const __m128 x = _mm_loadu_ps(quad.X), y = _mm_loadu_ps(quad.Y);
        const __m128 x1 = _mm_loadu_ps(quad.NextX), y1 = _mm_loadu_ps(quad.NextY);
        const TVectors g00 = GatherPoints(pGrid, quad.Point00), g10 = GatherPoints(pGrid, quad.Point10),
                       g01 = GatherPoints(pGrid, quad.Point01);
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
        // Placed anew from the point at hand: fewer steps than reading the
        // positions back.
        const TVectors position = place(g00, quad.X, quad.Y, s);
        __m128 rows[4][4] = {
            {position.x, position.y, position.z, normal.x},
            {normal.y, normal.z, _mm_loadu_ps(quad.U), _mm_loadu_ps(quad.V)},
            {_mm_mul_ps(s, _mm_load_ps(crest)), _mm_loadu_ps(quad.Depth), tangentX.x, tangentX.y},
            {tangentX.z, tangentY.x, tangentY.y, tangentY.z},
        };
        for (__m128* row : rows)
            _MM_TRANSPOSE4_PS(row[0], row[1], row[2], row[3]);
        // Straight from the registers: a loop over the lanes would keep
        // the rows in memory.
        const size_t lanes = std::min<size_t>(4, count - first);
        float* pVertex = reinterpret_cast<float*>(pTarget + first);
#pragma GCC unroll 4
        for (size_t i = 0; i < 4; ++i)
        {
            if (i < lanes)
            {
                _mm_storeu_ps(pVertex + 16 * i, rows[0][i]);
                _mm_storeu_ps(pVertex + 16 * i + 4, rows[1][i]);
                _mm_storeu_ps(pVertex + 16 * i + 8, rows[2][i]);
                _mm_storeu_ps(pVertex + 16 * i + 12, rows[3][i]);
            }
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
