/*
 * Collects vertices and a triangle index list, then lets callers fix the winding with FaceTowards
 * and smooth the normals with ComputeNormals once triangles exist. Encode comes last and
 * serialises both into a ScenePack::Mesh. Indices are 16-bit, so AddVertex refuses to grow past
 * 65535 vertices. Every index it hands out therefore fits the casts in AddTriangle and the
 * two-byte output of Encode.
 */
#include "MeshBuilder.h"

#include "Scene.pb.h"

#include <cstring>
#include <utility>
#include <stdexcept>

namespace
{
// Appends the float's four bytes in host layout.
void PutFloat(std::string& out, float v)
{
    char bytes[4];
    std::memcpy(bytes, &v, 4);
    out.append(bytes, 4);
}

void PutVec(std::string& out, const Vec3& v)
{
    PutFloat(out, v.x);
    PutFloat(out, v.y);
    PutFloat(out, v.z);
}
}

int CMeshBuilder::AddVertex(const MeshVertex& vertex)
{
    // With at most 65535 vertices, the largest index is 65534, which fits uint16_t. The return
    // value is the new vertex's index.
    if (m_Vertices.size() >= 65535)
        throw std::runtime_error("mesh exceeds 16-bit indices");
    m_Vertices.push_back(vertex);
    return static_cast<int>(m_Vertices.size()) - 1;
}

int CMeshBuilder::AddVertex(const Vec3& position, float u, float v)
{
    MeshVertex vertex;
    vertex.position = position;
    vertex.u = u;
    vertex.v = v;
    return AddVertex(vertex);
}

void CMeshBuilder::AddTriangle(int a, int b, int c)
{
    m_Indices.push_back(static_cast<uint16_t>(a));
    m_Indices.push_back(static_cast<uint16_t>(b));
    m_Indices.push_back(static_cast<uint16_t>(c));
}

void CMeshBuilder::AddQuad(int a, int b, int c, int d)
{
    AddTriangle(a, b, c);
    AddTriangle(a, c, d);
}

// Only the first triangle is tested. If its normal (b - a) x (c - a) points against direction,
// swapping the second and third corners flips that triangle and every later one. A dot product of
// zero counts as facing. Fewer than three indices from firstIndex on leave everything as it is.
void CMeshBuilder::FaceTowards(size_t firstIndex, const Vec3& direction)
{
    if (firstIndex + 2 >= m_Indices.size())
        return;
    const Vec3& a = m_Vertices[m_Indices[firstIndex]].position;
    const Vec3& b = m_Vertices[m_Indices[firstIndex + 1]].position;
    const Vec3& c = m_Vertices[m_Indices[firstIndex + 2]].position;
    if ((b - a).Cross(c - a).Dot(direction) >= 0)
        return;
    for (size_t i = firstIndex; i + 2 < m_Indices.size(); i += 3)
        std::swap(m_Indices[i + 1], m_Indices[i + 2]);
}

// The cross product's length is twice the triangle's area, so summing it unnormalised weights
// larger triangles more.
void CMeshBuilder::ComputeNormals()
{
    std::vector<Vec3> sums(m_Vertices.size());
    for (size_t i = 0; i + 2 < m_Indices.size(); i += 3)
    {
        const Vec3& a = m_Vertices[m_Indices[i]].position;
        const Vec3& b = m_Vertices[m_Indices[i + 1]].position;
        const Vec3& c = m_Vertices[m_Indices[i + 2]].position;
        const Vec3 n = (b - a).Cross(c - a);
        for (int k = 0; k < 3; ++k)
            sums[m_Indices[i + k]] += n;
    }
    for (size_t i = 0; i < m_Vertices.size(); ++i)
        m_Vertices[i].normal = sums[i].Normalized();
}

// Per vertex: position, then (skinned only) three weights and four bone bytes, then normal, u and
// v. Plain vertices take 32 bytes and skinned ones 48. Any format other than kFvfSkinned gets the
// plain layout.
void CMeshBuilder::Encode(ScenePack::Mesh& mesh, int vertexFormat, const std::string& materialName) const
{
    std::string vertices;
    for (const MeshVertex& v : m_Vertices)
    {
        PutVec(vertices, v.position);
        if (vertexFormat == kFvfSkinned)
        {
            for (float w : v.weights)
                PutFloat(vertices, w);
            vertices.append(reinterpret_cast<const char*>(v.bones), 4);
        }
        PutVec(vertices, v.normal);
        PutFloat(vertices, v.u);
        PutFloat(vertices, v.v);
    }
    // The engine's camera mirrors the right-handed scene, so its front faces
    // turn clockwise about their normal: each triangle goes out as a, c, b.
    std::string indices;
    for (size_t i = 0; i < m_Indices.size(); ++i)
    {
        // Maps output slots 0, 1, 2 of each triangle to corners 0, 2, 1. For the triangle at 3,
        // slots 3, 4, 5 read indices 3, 5, 4.
        const size_t corner = i % 3 == 0 ? i : i % 3 == 1 ? i + 1 : i - 1;
        const uint16_t index = m_Indices[corner];
        // Each index is written low byte first.
        indices.push_back(static_cast<char>(index & 0xff));
        indices.push_back(static_cast<char>(index >> 8));
    }
    mesh.set_materialname(materialName);
    mesh.set_vertexformat(vertexFormat);
    mesh.set_numvertices(static_cast<int>(m_Vertices.size()));
    mesh.set_vertices(vertices);
    mesh.set_numindices(static_cast<int>(m_Indices.size()));
    mesh.set_indices(indices);
}
