#pragma once
// What the debug overlay holds of a frame's world-space drawings, for tests
// of debug drawings: its lines and triangles in the order they were added,
// each with the packed colour of its first corner.
//
//   GetDebugInfo()->Clear();
//   object.DrawDebugInfo();
//   EXPECT_EQ(DebugLines().size(), 2u);

#include "Text/DebugInfo.h"
#include "Text/SimpleMesh.h"

#include <d3dx9math.h>

#include <vector>

struct TDebugLine
{
    D3DXVECTOR3 from, to;
    D3DCOLOR colour;
};

struct TDebugTriangle
{
    D3DXVECTOR3 corners[3];
    D3DCOLOR colour;
};

inline D3DXVECTOR3 DebugVertexPosition(const CDebugInfo::TLineVertex& vertex)
{
    return D3DXVECTOR3(vertex.x, vertex.y, vertex.z);
}

inline std::vector<TDebugLine> DebugLines()
{
    const CDebugInfo::TLineMesh& mesh = GetDebugInfo()->GetLines();
    const auto& vertices = mesh.GetVertices();
    const auto& indices = mesh.GetIndices();
    std::vector<TDebugLine> lines;
    for (size_t i = 0; i + 1 < indices.size(); i += 2)
    {
        const CDebugInfo::TLineVertex& from = vertices[indices[i]];
        lines.push_back({DebugVertexPosition(from), DebugVertexPosition(vertices[indices[i + 1]]), from.colour});
    }
    return lines;
}

inline std::vector<TDebugTriangle> DebugTriangles()
{
    const CDebugInfo::TTriangleMesh& mesh = GetDebugInfo()->GetTriangles();
    const auto& vertices = mesh.GetVertices();
    const auto& indices = mesh.GetIndices();
    std::vector<TDebugTriangle> triangles;
    for (size_t i = 0; i + 2 < indices.size(); i += 3)
    {
        const CDebugInfo::TLineVertex& first = vertices[indices[i]];
        triangles.push_back({{DebugVertexPosition(first), DebugVertexPosition(vertices[indices[i + 1]]),
                              DebugVertexPosition(vertices[indices[i + 2]])},
                             first.colour});
    }
    return triangles;
}
