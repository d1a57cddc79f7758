/*
 * Gives each vertex of an indexed triangle list a unit tangent and binormal from its triangles'
 * texture mapping, splitting a vertex into copies when its triangles' frames point apart. Face
 * frames come first, then a flat list of each vertex's triangle corners, then the corners are
 * grouped per vertex; each extra group appends a copy of the vertex, records its origin in mapping
 * and redirects those corners' indices. Each group's summed frame is finally made orthonormal
 * against the vertex normal. The working lists are kept per thread until
 * ReleaseTangentFrameScratch drops them.
 */
#include "Graphics/TangentFrameGenerator.h"

#include <d3dx9.h>

#include <cmath>
#include <vector>

namespace
{
struct TFace
{
    D3DXVECTOR3 tangent;  // area-weighted
    D3DXVECTOR3 binormal; // area-weighted
    // Unit versions of tangent and binormal, zero when the mapping is degenerate; they decide
    // grouping, while the weighted vectors, whose length equals the area, are summed.
    D3DXVECTOR3 tangentDirection;
    D3DXVECTOR3 binormalDirection;
};

// One group of the triangles around a vertex that share a tangent frame.
struct TGroup
{
    // The output vertex the group's corners now use: the original for the first group, an appended
    // copy otherwise.
    uint32_t vertex;
    D3DXVECTOR3 tangentDirection;
    D3DXVECTOR3 binormalDirection;
    D3DXVECTOR3 tangentSum;
    D3DXVECTOR3 binormalSum;
};

struct TScratch
{
    std::vector<TFace> faces;
    std::vector<uint8_t> valid;
    // first holds, for vertex v, where its corners start in around; next is the fill cursor while
    // around is built.
    std::vector<uint32_t> first;
    std::vector<uint32_t> next;
    std::vector<uint32_t> around;
    std::vector<TGroup> groups;
};

// The working lists live between calls: a list on fresh pages pays a page
// fault per page at its first touch, which costs more than the work on it.
// Entries are overwritten before they are read.
thread_local TScratch t_Scratch;

D3DXVECTOR3 Vec(const float* p)
{
    return D3DXVECTOR3(p[0], p[1], p[2]);
}

D3DXVECTOR3 Direction(const D3DXVECTOR3& v)
{
    float length = D3DXVec3Length(&v);
    return length > 1e-20f ? v / length : D3DXVECTOR3(0, 0, 0);
}

TFace FaceFrame(const MenderVertex& a, const MenderVertex& b, const MenderVertex& c)
{
    D3DXVECTOR3 e1 = Vec(b.position) - Vec(a.position);
    D3DXVECTOR3 e2 = Vec(c.position) - Vec(a.position);
    float s1 = b.s - a.s, t1 = b.t - a.t;
    float s2 = c.s - a.s, t2 = c.t - a.t;
    TFace face;
    float det = s1 * t2 - s2 * t1;
    if (std::fabs(det) < 1e-20f)
    {
        face.tangent = face.binormal = D3DXVECTOR3(0, 0, 0);
    }
    else
    {
        // Scaled by the triangle's area so larger faces weigh more.
        D3DXVECTOR3 cross;
        D3DXVec3Cross(&cross, &e1, &e2);
        float area = 0.5f * D3DXVec3Length(&cross);
        // Solves e1 = s1 T + t1 B and e2 = s2 T + t2 B for T and B.
        D3DXVECTOR3 tangent = (e1 * t2 - e2 * t1) / det;
        D3DXVECTOR3 binormal = (e2 * s1 - e1 * s2) / det;
        face.tangent = Direction(tangent) * area;
        face.binormal = Direction(binormal) * area;
    }
    // A degenerate face gets zero directions, whose dot products are 0, so it joins a vertex's
    // first group and adds nothing to its sums.
    face.tangentDirection = Direction(face.tangent);
    face.binormalDirection = Direction(face.binormal);
    return face;
}

// Unit tangent and binormal orthogonal to the normal and to each other.
void Orthonormalise(const D3DXVECTOR3& normal, D3DXVECTOR3 tangent, D3DXVECTOR3 binormal, float* pTangent,
                    float* pBinormal)
{
    D3DXVECTOR3 n = Direction(normal);
    if (D3DXVec3LengthSq(&n) == 0.0f)
        n = D3DXVECTOR3(0, 0, 1);
    tangent = Direction(tangent - n * D3DXVec3Dot(&n, &tangent));
    if (D3DXVec3LengthSq(&tangent) == 0.0f)
    {
        // No usable texture direction: any direction across the normal.
        D3DXVECTOR3 axis = std::fabs(n.x) < 0.9f ? D3DXVECTOR3(1, 0, 0) : D3DXVECTOR3(0, 1, 0);
        // The axis is X unless the normal lies within about 26 degrees of the X axis, then Y, so
        // the projection stays well away from zero.
        tangent = Direction(axis - n * D3DXVec3Dot(&n, &axis));
    }
    D3DXVECTOR3 cross;
    D3DXVec3Cross(&cross, &n, &tangent);
    // The binormal keeps the handedness of the texture mapping.
    if (D3DXVec3Dot(&cross, &binormal) < 0.0f)
        cross = -cross;
    for (int i = 0; i < 3; ++i)
    {
        pTangent[i] = tangent[i];
        pBinormal[i] = cross[i];
    }
}
}

void GenerateTangentFrames(std::vector<MenderVertex>& vertices, std::vector<uint32_t>& indices,
                           std::vector<uint32_t>& mapping)
{
    const uint32_t inputCount = static_cast<uint32_t>(vertices.size());
    const size_t triangleCount = indices.size() / 3;
    // mapping starts as the identity; each split appends the index of the input vertex it copies.
    mapping.resize(inputCount);
    for (uint32_t i = 0; i < inputCount; ++i)
        mapping[i] = i;

    TScratch& scratch = t_Scratch;
    if (scratch.faces.size() < triangleCount)
        scratch.faces.resize(triangleCount);
    TFace* faces = scratch.faces.data();
    scratch.valid.assign(triangleCount, 0);
    uint8_t* valid = scratch.valid.data();
    // Triangles around each vertex as 3 x triangle + corner, in triangle
    // order, flat: vertex v's uses are entries first[v] to first[v + 1].
    scratch.first.assign(static_cast<size_t>(inputCount) + 1, 0);
    uint32_t* first = scratch.first.data();
    for (size_t f = 0; f < triangleCount; ++f)
    {
        const uint32_t* tri = &indices[3 * f];
        // Triangles with an out-of-range index are left out of all frames and keep their indices
        // unchanged.
        if (tri[0] >= inputCount || tri[1] >= inputCount || tri[2] >= inputCount)
            continue;
        valid[f] = 1;
        faces[f] = FaceFrame(vertices[tri[0]], vertices[tri[1]], vertices[tri[2]]);
        // Counts go one slot up so the prefix sum below turns them into start offsets: counts 0,
        // 2, 1 for vertices 0 and 1 become 0, 2, 3.
        for (uint32_t corner = 0; corner < 3; ++corner)
            ++first[tri[corner] + 1];
    }
    for (uint32_t v = 0; v < inputCount; ++v)
        first[v + 1] += first[v];
    if (scratch.around.size() < first[inputCount])
        scratch.around.resize(first[inputCount]);
    uint32_t* around = scratch.around.data();
    // next starts at each vertex's offset and advances as corners are placed, so each vertex's
    // corners stay in triangle order.
    scratch.next.assign(first, first + inputCount);
    uint32_t* next = scratch.next.data();
    for (size_t f = 0; f < triangleCount; ++f)
    {
        if (!valid[f])
            continue;
        for (uint32_t corner = 0; corner < 3; ++corner)
            around[next[indices[3 * f + corner]]++] = static_cast<uint32_t>(3 * f + corner);
    }

    std::vector<TGroup>& groups = scratch.groups;
    groups.clear();
    for (uint32_t v = 0; v < inputCount; ++v)
    {
        const size_t firstGroup = groups.size();
        for (uint32_t u = first[v]; u < first[v + 1]; ++u)
        {
            const uint32_t use = around[u];
            const TFace& face = faces[use / 3];
            size_t chosen = groups.size();
            for (size_t g = firstGroup; g < groups.size(); ++g)
            {
                // Cosine thresholds of 0: frames pointing away from each other do not share a vertex.
                if (D3DXVec3Dot(&groups[g].tangentDirection, &face.tangentDirection) >= 0.0f &&
                    D3DXVec3Dot(&groups[g].binormalDirection, &face.binormalDirection) >= 0.0f)
                {
                    chosen = g;
                    break;
                }
            }
            if (chosen == groups.size())
            {
                uint32_t vertex = v;
                // The first group of a vertex keeps the vertex itself; each further one appends a
                // copy and records v in mapping.
                if (chosen != firstGroup)
                {
                    vertex = static_cast<uint32_t>(vertices.size());
                    vertices.push_back(vertices[v]);
                    mapping.push_back(v);
                }
                groups.push_back({vertex, face.tangentDirection, face.binormalDirection, D3DXVECTOR3(0, 0, 0),
                                  D3DXVECTOR3(0, 0, 0)});
            }
            TGroup& group = groups[chosen];
            group.tangentSum += face.tangent;
            group.binormalSum += face.binormal;
            // The entry is 3 times the triangle plus the corner, so it is exactly this corner's
            // slot in indices.
            indices[use] = group.vertex;
        }
        // A vertex no valid triangle uses still gets a group, so it receives a frame built only
        // from its normal.
        if (firstGroup == groups.size())
            groups.push_back(
                {v, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 0)});
    }
    for (const TGroup& group : groups)
    {
        MenderVertex& vertex = vertices[group.vertex];
        Orthonormalise(Vec(vertex.normal), group.tangentSum, group.binormalSum, vertex.tangent, vertex.binormal);
        vertex.unused = 0.0f;
    }
}

void ReleaseTangentFrameScratch()
{
    t_Scratch = TScratch();
}
