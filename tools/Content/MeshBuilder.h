#pragma once
// Procedural geometry: vertices with normals, one texture pair and optional
// skin weights, and a triangle list, written into a scene file's Mesh
// message in one of the vertex formats the loader knows.

#include "Vec3.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ScenePack
{
class Mesh;
}

// Direct3D flexible vertex formats of the scene files.
constexpr int kFvfPositionNormalTex1 = 274;
// Position, three blend weights, four byte bone indices, normal, one pair.
constexpr int kFvfSkinned = 4380;
// Bone index of an unused weight slot.
constexpr uint8_t kNoBone = 255;

struct MeshVertex
{
    Vec3 position;
    Vec3 normal{0, 0, 1};
    float u = 0, v = 0;
    float weights[3] = {1, 0, 0};
    uint8_t bones[4] = {0, kNoBone, kNoBone, kNoBone};
};

class CMeshBuilder
{
public:
    int AddVertex(const MeshVertex& vertex);
    int AddVertex(const Vec3& position, float u, float v);
    void AddTriangle(int a, int b, int c);
    // Two triangles a-b-c and a-c-d.
    void AddQuad(int a, int b, int c, int d);
    // A grid of (columns + 1) x (rows + 1) vertices from a function of
    // (s, t) in 0..1 that fills position, u and v; returns the first index.
    template <class F>
    int AddGrid(int columns, int rows, F&& vertexAt);

    // Turns the triangles from index firstIndex on so that the first of them
    // faces along direction (the winding decides which side is the front).
    void FaceTowards(size_t firstIndex, const Vec3& direction);
    // Smooth normals, area weighted.
    void ComputeNormals();

    std::vector<MeshVertex>& Vertices() { return m_Vertices; }
    const std::vector<MeshVertex>& Vertices() const { return m_Vertices; }
    const std::vector<uint16_t>& Indices() const { return m_Indices; }

    // Writes the vertices in the given format and the 16-bit index list,
    // each triangle turned to the engine's winding (see the .cpp).
    void Encode(ScenePack::Mesh& mesh, int vertexFormat, const std::string& materialName) const;

private:
    std::vector<MeshVertex> m_Vertices;
    std::vector<uint16_t> m_Indices;
};

template <class F>
int CMeshBuilder::AddGrid(int columns, int rows, F&& vertexAt)
{
    const int first = static_cast<int>(m_Vertices.size());
    for (int j = 0; j <= rows; ++j)
        for (int i = 0; i <= columns; ++i)
        {
            MeshVertex vertex;
            vertexAt(static_cast<float>(i) / columns, static_cast<float>(j) / rows, vertex);
            AddVertex(vertex);
        }
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i)
        {
            const int a = first + j * (columns + 1) + i;
            AddQuad(a, a + 1, a + columns + 2, a + columns + 1);
        }
    return first;
}
