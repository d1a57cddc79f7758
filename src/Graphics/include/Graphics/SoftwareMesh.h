#pragma once
// Position and normal of every vertex of one mesh of one mesh frame: the
// frames that vertex animation blends into a Mesh (Mesh::BlendFrames).
// A message whose vertex bytes do not fit its count and format is logged
// and gives as many vertices as it holds whole.

#include "Graphics/RefCounter.h"

#include <d3dx9.h>

#include <vector>

namespace ScenePack
{
class Mesh;
}

class SoftwareMesh : public RefCounter
{
public:
    struct TVertex
    {
        D3DXVECTOR3 position;
        D3DXVECTOR3 normal;
    };

    explicit SoftwareMesh(const ScenePack::Mesh& message);

    size_t GetVertexCount() const { return m_Vertices.size(); }
    const TVertex& GetVertex(size_t i) const { return m_Vertices[i]; }

private:
    std::vector<TVertex> m_Vertices;
};
