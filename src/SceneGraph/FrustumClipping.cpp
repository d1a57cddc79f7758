/*
 * Clips a 16-bit indexed triangle list against the camera frustum on the CPU, writing the result
 * into dynamic system-memory buffers. Create records the vertex layout, copies the source indices
 * and sizes the output buffers at 1.5 times the source counts. Clip copies the source vertices
 * into the output vertex buffer and passes fully inside triangles through unchanged. Other
 * triangles are clipped plane by plane with ClipPolygon, which appends cut vertices after the
 * originals, and the surviving polygon is fanned back into triangles. When capacity runs out the
 * remaining triangles are dropped, and m_nOutputIndexCount holds the number of indices written.
 */
#include "SceneGraph/FrustumClipping.h"

#include "SceneGraph/Camera.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Largest value a 16-bit index can hold; a cut vertex numbered above it could not be referenced
// from the index buffer.
constexpr int kMaxIndex = 65535;

// Plane equation evaluated at the first three floats of a vertex, its position; the result is
// positive on the side the plane's normal faces.
float PlaneValue(const D3DXPLANE& plane, const float* p)
{
    return plane.a * p[0] + plane.b * p[1] + plane.c * p[2] + plane.d;
}
}

void FrustumClipping::Create(const std::shared_ptr<CManagedVertexBuffer>& pVertices,
                             const std::shared_ptr<CManagedIndexBuffer>& pIndices)
{
    m_Layout = GetFVFLayout(pVertices->GetElementDescription());
    m_nStride = static_cast<int>(pVertices->GetElementSize());
    m_nVertexCount = static_cast<int>(pVertices->GetElementCount());
    m_nIndexCount = static_cast<int>(pIndices->GetElementCount());
    // Headroom for cut vertices, for example 1000 source vertices give 1500 slots, so 500 can be
    // added per Clip call; indices are sized the same way.
    m_nVertexCapacity = static_cast<int>(static_cast<float>(m_nVertexCount) * 1.5f);
    m_nIndexCapacity = static_cast<int>(static_cast<float>(m_nIndexCount) * 1.5f);
    m_pSourceVertices = pVertices;
    m_pVertexBuffer = CVertexBufferManager::GetInstance()->CreateManagedBuffer(
        m_nVertexCapacity * m_nStride, pVertices->GetElementDescription(), D3DUSAGE_DYNAMIC, D3DPOOL_SYSTEMMEM, true,
        "FrustumClipping");
    // The size is in bytes: two bytes per D3DFMT_INDEX16 index.
    m_pIndexBuffer = CIndexBufferManager::GetInstance()->CreateManagedBuffer(
        m_nIndexCapacity * 2, D3DFMT_INDEX16, D3DUSAGE_DYNAMIC, D3DPOOL_SYSTEMMEM, true, "FrustumClipping");
    // The source indices are read as 16-bit values and kept in memory, so Clip never reads back
    // from the source index buffer.
    const uint16_t* pSource = reinterpret_cast<const uint16_t*>(pIndices->GetData());
    m_Indices.assign(pSource, pSource + m_nIndexCount);
}

float* FrustumClipping::VertexAt(uint8_t* pVertices, int index) const
{
    return reinterpret_cast<float*>(pVertices + index * m_nStride);
}

// Clips one convex polygon against one plane by walking each edge a to b. It keeps a when it is
// strictly inside (value > 0) and adds a cut vertex wherever the edge crosses the plane. It
// returns false, leaving out partly written, when the vertex capacity, the 16-bit index range or
// kMaxPolygon would be exceeded.
bool FrustumClipping::ClipPolygon(const D3DXPLANE& plane, const uint16_t* in, int inCount, uint16_t* out, int& outCount,
                                  uint8_t* pVertices)
{
    outCount = 0;
    for (int j = 0; j < inCount; ++j)
    {
        const uint16_t a = in[j], b = in[(j + 1) % inCount];
        const float* pa = VertexAt(pVertices, a);
        const float* pb = VertexAt(pVertices, b);
        const float da = PlaneValue(plane, pa), db = PlaneValue(plane, pb);
        const bool aInside = da > 0.0f, bInside = db > 0.0f;
        if (aInside)
            out[outCount++] = a;
        if (aInside == bInside)
            continue;
        // A cut point: a new vertex interpolated from a towards b.
        if (m_nNextVertex >= m_nVertexCapacity || m_nNextVertex > kMaxIndex || outCount >= kMaxPolygon)
            return false;
        // Fraction along a to b where the plane value reaches zero. For example da = 2 and db = -6
        // give |db/da| = 3 and t = 0.25, and 2 + 0.25 * (-6 - 2) = 0.
        const float t = 1.0f / (std::fabs(db / da) + 1.0f);
        float* pNew = VertexAt(pVertices, m_nNextVertex);
        // Copying all of a first gives every field that is not interpolated below the value from
        // a.
        std::memcpy(pNew, pa, m_nStride);
        // Position, 3 normal floats, 3 texture pairs: only what lies inside the vertex.
        const struct
        {
            int offset;
            int floats;
        } blocks[] = {{0, 3}, {m_Layout.normalOffset, 3}, {m_Layout.texOffset, 6}};
        for (const auto& block : blocks)
        {
            // The stride bound stops each block at the end of the vertex, so a short layout is
            // never written past.
            for (int f = 0; f < block.floats && block.offset + (f + 1) * 4 <= m_nStride; ++f)
            {
                const int i = block.offset / 4 + f;
                pNew[i] = pa[i] + (pb[i] - pa[i]) * t;
            }
        }
        // Cut vertices go after the source vertices; m_nNextVertex only grows during one Clip
        // call.
        out[outCount++] = static_cast<uint16_t>(m_nNextVertex++);
    }
    return true;
}

void FrustumClipping::Clip(const D3DXMATRIX& world)
{
    D3DXPLANE planes[FRUSTUM_PLANES];
    // The planes come from world * view * projection, so they lie in the mesh's local space and
    // untransformed local positions can be tested directly.
    ExtractFrustumPlanes(planes, world * m_pCamera->GetViewMatrix() * m_pCamera->GetProjectionMatrix());
    // Each call restarts cut vertices right after the source vertices and overwrites those made by
    // the previous call.
    m_nNextVertex = m_nVertexCount;
    m_nOutputIndexCount = 0;
    // With no source data the output stays empty, since the index count was already reset to zero.
    if (!m_pSourceVertices || !m_pSourceVertices->GetData())
        return;
    uint16_t* pOutIndices = static_cast<uint16_t*>(m_pIndexBuffer->Lock(true));
    uint8_t* pVertices = static_cast<uint8_t*>(m_pVertexBuffer->Lock(true));
    if (!pOutIndices || !pVertices)
        return;
    // The source vertices fill the first m_nVertexCount slots, so the original indices stay valid
    // in the output buffer.
    std::memcpy(pVertices, m_pSourceVertices->GetData(), static_cast<size_t>(m_nVertexCount) * m_nStride);

    // Two buffers take turns: each plane reads one polygon and writes the other, and current
    // tracks which buffer holds the latest result.
    uint16_t polygon[2][kMaxPolygon];
    for (int t = 0; t + 2 < m_nIndexCount; t += 3)
    {
        const uint16_t* triangle = &m_Indices[t];
        // Triangles that refer to a vertex beyond the source vertex count are skipped.
        if (std::max({triangle[0], triangle[1], triangle[2]}) >= m_nVertexCount)
            continue;
        // Trivial accept: every corner has a plane value of 0 or more on every plane. Here a
        // corner lying on a plane counts as inside, while ClipPolygon keeps only values strictly
        // above 0.
        bool bInside = true;
        for (int p = 0; p < FRUSTUM_PLANES && bInside; ++p)
        {
            for (int k = 0; k < 3 && bInside; ++k)
                bInside = PlaneValue(planes[p], VertexAt(pVertices, triangle[k])) >= 0.0f;
        }
        if (bInside)
        {
            // Output stops here when it is full; triangles already written stay, and the rest are
            // left out.
            if (m_nOutputIndexCount + 3 > m_nIndexCapacity)
                return;
            std::copy(triangle, triangle + 3, pOutIndices + m_nOutputIndexCount);
            m_nOutputIndexCount += 3;
            continue;
        }
        int count = 3;
        std::copy(triangle, triangle + 3, polygon[0]);
        int current = 0;
        bool bFits = true;
        for (int p = 0; p < FRUSTUM_PLANES && bFits && count > 0; ++p)
        {
            int clippedCount = 0;
            bFits = ClipPolygon(planes[p], polygon[current], count, polygon[1 - current], clippedCount, pVertices);
            count = clippedCount;
            current = 1 - current;
        }
        // A polygon that overflowed, or was cut down to fewer than 3 points, is dropped; any cut
        // vertices it added stay in the buffer unused.
        if (!bFits || count < 3)
            continue;
        if (m_nOutputIndexCount + (count - 2) * 3 > m_nIndexCapacity)
            return;
        // Fan from point 0. A 5-point polygon gives (0,1,2), (0,2,3) and (0,3,4), which is (5 - 2)
        // * 3 = 9 indices, matching the capacity check above.
        for (int k = 1; k + 1 < count; ++k)
        {
            pOutIndices[m_nOutputIndexCount++] = polygon[current][0];
            pOutIndices[m_nOutputIndexCount++] = polygon[current][k];
            pOutIndices[m_nOutputIndexCount++] = polygon[current][k + 1];
        }
    }
}
