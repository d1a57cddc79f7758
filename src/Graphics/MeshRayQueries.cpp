/*
 * Builds and queries an octree over the mesh's triangles for ray picking. BuildIntersectionTree
 * snapshots the positions from the CPU vertex copy and centres a root cube on the origin, sized
 * from m_BoxCorners. It then splits the cube recursively into eight children, each keeping the
 * triangles that meet it, within depth, growth and size limits. IntersectRay walks the tree in
 * object space when one has been built; otherwise it tests every triangle from the buffers in
 * world space. ComputeBounds must run before a build, and the tree must be rebuilt after the
 * vertices change. SortTriangles reorders the index buffer by distance from an eye point.
 */
#include "Graphics/Mesh.h"

#include "Graphics/TriangleQueries.h"
#include "Render/BoxIntersection.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace
{
constexpr float kFloatMax = 3.4028235e38f;
// Each level halves the cube's side, so depth-6 leaves are 1/64 of the root's side.
constexpr int kMaxTreeDepth = 6;
// Large or crowded triangles meet every cube they are split into: a split
// that lists its triangles more than twice over among its children
// separates little, and no tree lists more than 16 entries per triangle.
constexpr size_t kMaxSplitGrowth = 2;
constexpr size_t kTreeEntriesPerTriangle = 16;
}

void Mesh::BuildIntersectionTree()
{
    const std::vector<uint8_t>& vertices = *m_pVertexData;
    // A refused vertex format leaves no vertices, and maybe no stride.
    const size_t count = m_nStride > 0 ? vertices.size() / m_nStride : 0;
    m_IntersectionPositions.resize(count);
    for (size_t i = 0; i < count; ++i)
        memcpy(&m_IntersectionPositions[i], vertices.data() + i * m_nStride, sizeof(D3DXVECTOR3));

    const std::vector<uint16_t>& indices = *m_pIndexData;
    std::vector<MeshIntersectionNode::Triangle> triangles(indices.size() / 3);
    for (size_t t = 0; t < triangles.size(); ++t)
    {
        for (int c = 0; c < 3; ++c)
            triangles[t].indices[c] = indices[3 * t + c];
    }
    // The root cube has side 2c and is centred on the origin, so it covers the box. Example:
    // corners with x from -3 to 1 give c = 3 and a cube from -3 to 3.
    float c = 0.0f;
    for (const D3DXVECTOR3& corner : m_BoxCorners)
        c = std::max({c, fabsf(corner.x), fabsf(corner.y), fabsf(corner.z)});
    // A mesh collapsed onto the origin still gets a cube to map into.
    if (c <= 0.0f)
        c = 0.5f;
    // Built afresh: the vertices may have changed since the last build.
    m_IntersectionRoot = MeshIntersectionNode();
    const D3DXVECTOR3 centre(0.0f, 0.0f, 0.0f);
    // Example: 100 triangles allow 1600 entries across all child lists together.
    size_t budget = kTreeEntriesPerTriangle * triangles.size();
    BuildIntersectionNode(m_IntersectionRoot, 2.0f * c, centre, KeepMeetingTriangles(triangles, 2.0f * c, centre), 0,
                          &budget);
}

std::vector<MeshIntersectionNode::Triangle> Mesh::KeepMeetingTriangles(
    const std::vector<MeshIntersectionNode::Triangle>& triangles, float size, const D3DXVECTOR3& centre) const
{
    std::vector<MeshIntersectionNode::Triangle> kept;
    for (const MeshIntersectionNode::Triangle& triangle : triangles)
    {
        D3DXVECTOR3 mapped[3];
        for (int c = 0; c < 3; ++c)
            mapped[c] = (m_IntersectionPositions[triangle.indices[c]] - centre) / size;
        if (TriangleCubeIntersection(mapped[0], mapped[1], mapped[2]) == 0)
            kept.push_back(triangle);
    }
    return kept;
}

void Mesh::BuildIntersectionNode(MeshIntersectionNode& node, float size, const D3DXVECTOR3& centre,
                                 std::vector<MeshIntersectionNode::Triangle> triangles, int depth,
                                 size_t* pBudget) const
{
    node.centre = centre;
    node.size = size;
    // A node becomes a leaf when it holds at most one triangle or reaches the depth limit.
    if (triangles.size() <= 1 || depth >= kMaxTreeDepth)
    {
        node.triangles.swap(triangles);
        return;
    }
    // Children have half the side and are centred a quarter side away on each axis. Example: a
    // size of 8 gives children of size 4 centred at ±2.
    const float q = size / 4.0f;
    const D3DXVECTOR3 offsets[8] = {D3DXVECTOR3(q, q, q),    D3DXVECTOR3(q, q, -q), D3DXVECTOR3(-q, q, -q),
                                    D3DXVECTOR3(-q, q, q),   D3DXVECTOR3(q, -q, q), D3DXVECTOR3(q, -q, -q),
                                    D3DXVECTOR3(-q, -q, -q), D3DXVECTOR3(-q, -q, q)};
    std::vector<MeshIntersectionNode::Triangle> kept[8];
    size_t entries = 0;
    for (int i = 0; i < 8; ++i)
    {
        kept[i] = KeepMeetingTriangles(triangles, size / 2.0f, centre + offsets[i]);
        entries += kept[i].size();
    }
    // Example: 10 triangles whose children list 25 entries exceed 20, so the node stays a leaf.
    // The budget is shared through the pointer and spent depth first.
    if (entries > kMaxSplitGrowth * triangles.size() || entries > *pBudget)
    {
        node.triangles.swap(triangles);
        return;
    }
    *pBudget -= entries;
    // Interior nodes hold no triangles; IntersectNode relies on that to tell them from leaves.
    triangles.clear();
    triangles.shrink_to_fit();
    node.children.resize(8);
    for (int i = 0; i < 8; ++i)
        BuildIntersectionNode(node.children[i], size / 2.0f, centre + offsets[i], std::move(kept[i]), depth + 1,
                              pBudget);
}

bool Mesh::IntersectNode(const MeshIntersectionNode& node, const D3DXVECTOR3& origin, const D3DXVECTOR3& direction,
                         float* pBestT, D3DXVECTOR3* pPoint) const
{
    const D3DXVECTOR3 half(node.size / 2.0f, node.size / 2.0f, node.size / 2.0f);
    // A ray that misses the node's cube cannot hit anything inside it.
    if (!RayIntersectsBox(node.centre - half, node.centre + half, origin, direction))
        return false;
    bool bHit = false;
    // An empty leaf also takes this branch, but it has no children, so it reports no hit.
    if (node.triangles.empty())
    {
        // Nearer children first; a farther child may still hold a nearer hit
        // when a triangle spans several children, so every child is asked.
        int order[8];
        float distance[8];
        const int count = static_cast<int>(node.children.size());
        for (int i = 0; i < count; ++i)
        {
            order[i] = i;
            const D3DXVECTOR3 offset = node.children[i].centre - origin;
            distance[i] = D3DXVec3Length(&offset);
        }
        std::stable_sort(order, order + count, [&](int a, int b) { return distance[a] < distance[b]; });
        for (int i = 0; i < count; ++i)
            bHit = IntersectNode(node.children[order[i]], origin, direction, pBestT, pPoint) || bHit;
        return bHit;
    }
    for (const MeshIntersectionNode::Triangle& triangle : node.triangles)
    {
        D3DXVECTOR3 point;
        float t;
        // Comparing against *pBestT keeps only the nearest hit across all nodes visited.
        if (IntersectRayTriangle(&point, m_IntersectionPositions[triangle.indices[0]],
                                 m_IntersectionPositions[triangle.indices[1]],
                                 m_IntersectionPositions[triangle.indices[2]], origin, direction, &t) &&
            t < *pBestT)
        {
            *pBestT = t;
            *pPoint = point;
            bHit = true;
        }
    }
    return bHit;
}

bool Mesh::IntersectRay(D3DXVECTOR3* pPoint, uint32_t* pTriangle, const D3DXVECTOR3& origin,
                        const D3DXVECTOR3& direction, const D3DXMATRIX& world) const
{
    // A tree exists when the root holds triangles or has children.
    if (!m_IntersectionRoot.triangles.empty() || !m_IntersectionRoot.children.empty())
    {
        // Into object space through the inverse, which also holds for a
        // world matrix that scales.
        D3DXMATRIX inverse;
        // A singular world matrix gives no hit.
        if (!D3DXMatrixInverse(&inverse, nullptr, &world))
            return false;
        D3DXVECTOR3 localOrigin, localDirection;
        D3DXVec3TransformCoord(&localOrigin, &origin, &inverse);
        // TransformNormal ignores translation, which is right for a direction. The t values are
        // compared only among these local hits.
        D3DXVec3TransformNormal(&localDirection, &direction, &inverse);
        float bestT = kFloatMax;
        D3DXVECTOR3 point;
        if (!IntersectNode(m_IntersectionRoot, localOrigin, localDirection, &bestT, &point))
            return false;
        // Only the fallback path below writes *pTriangle.
        D3DXVec3TransformCoord(pPoint, &point, &world);
        return true;
    }

    // The fallback reads the buffers' data and transforms each corner into world space.
    const uint8_t* pVertices = m_pVertexBuffer->GetData();
    const uint16_t* pIndices = reinterpret_cast<const uint16_t*>(m_pIndexBuffer->GetData());
    // Bounded by both the CPU index count and the bytes in the index buffer.
    const size_t triangles = std::min<size_t>(m_pIndexData->size(), m_pIndexBuffer->GetSize() / 2) / 3;
    const uint32_t vertices = m_nStride > 0 ? m_pVertexBuffer->GetSize() / m_nStride : 0;
    float best = kFloatMax;
    bool bHit = false;
    for (size_t t = 0; t < triangles; ++t)
    {
        D3DXVECTOR3 corners[3];
        bool bInside = true;
        for (int c = 0; c < 3 && bInside; ++c)
        {
            const uint16_t index = pIndices[3 * t + c];
            // A triangle with a corner past the buffer's vertices is skipped.
            bInside = index < vertices;
            if (bInside)
            {
                memcpy(&corners[c], pVertices + static_cast<size_t>(index) * m_nStride, sizeof(D3DXVECTOR3));
                D3DXVec3TransformCoord(&corners[c], &corners[c], &world);
            }
        }
        D3DXVECTOR3 point;
        if (!bInside || !IntersectRayTriangle(&point, corners[0], corners[1], corners[2], origin, direction))
            continue;
        const D3DXVECTOR3 offset = point - origin;
        // Hits are ranked by world-space distance from the ray origin.
        const float distance = D3DXVec3Length(&offset);
        if (distance < best)
        {
            best = distance;
            *pPoint = point;
            if (pTriangle)
                *pTriangle = static_cast<uint32_t>(t);
            bHit = true;
        }
    }
    return bHit;
}

void Mesh::SortTriangles(const D3DXVECTOR3& eye, const D3DXMATRIX& world, bool bFarFirst)
{
    uint16_t* pTriangles = static_cast<uint16_t*>(m_pIndexBuffer->Lock());
    // Each triangle takes 6 bytes of 16-bit indices, so the count is bounded by the index buffer's
    // size.
    SortTrianglesByDistance(eye, world, bFarFirst, m_pVertexBuffer->GetData(), m_nVertexCount,
                            static_cast<uint32_t>(m_nStride), pTriangles,
                            std::min<uint32_t>(m_nTriangleCount, m_pIndexBuffer->GetSize() / 6));
}
