#pragma once
// A copy of a mesh cut to a camera's view frustum, for debug geometry:
// triangles wholly inside stay as they are, the others are clipped against
// the six planes (new vertices interpolated along the cut edges: position,
// three normal floats and three texture coordinate pairs, as far as they
// lie inside the vertex) and drawn as fans.
//
//   FrustumClipping clipper(pCamera);
//   clipper.Create(pVertices, pIndices);   // the mesh's managed buffers
//   clipper.Clip(world);                   // each frame
//   ... GetVertexBuffer(), GetIndexBuffer(), GetOutputIndexCount() ...
//
// The results live in two dynamic buffers ("FrustumClipping") 1.5 times the
// size of the source; triangles whose cut would pass that room, or the 16-
// bit index range, are left out. The camera is not owned.

#include "Graphics/BufferManager.h"
#include "Render/GeometryHelpers.h"

#include <cstdint>
#include <memory>
#include <vector>

class Camera;

class FrustumClipping
{
public:
    explicit FrustumClipping(Camera* pCamera) : m_pCamera(pCamera) {}

    // 16-bit indices.
    void Create(const std::shared_ptr<CManagedVertexBuffer>& pVertices,
                const std::shared_ptr<CManagedIndexBuffer>& pIndices);
    void Clip(const D3DXMATRIX& world);

    std::shared_ptr<CManagedVertexBuffer> GetVertexBuffer() const { return m_pVertexBuffer; }
    std::shared_ptr<CManagedIndexBuffer> GetIndexBuffer() const { return m_pIndexBuffer; }
    int GetOutputIndexCount() const { return m_nOutputIndexCount; }

private:
    static constexpr int kMaxPolygon = 30;

    // Clips the polygon against one plane; false when a new vertex does not
    // fit.
    bool ClipPolygon(const D3DXPLANE& plane, const uint16_t* in, int inCount, uint16_t* out, int& outCount,
                     uint8_t* pVertices);
    float* VertexAt(uint8_t* pVertices, int index) const;

    Camera* m_pCamera;
    int m_nIndexCapacity = 0;
    int m_nVertexCapacity = 0;
    int m_nVertexCount = 0;
    int m_nIndexCount = 0;
    std::shared_ptr<CManagedVertexBuffer> m_pSourceVertices;
    std::vector<uint16_t> m_Indices;
    int m_nNextVertex = 0;
    int m_nOutputIndexCount = 0;
    std::shared_ptr<CManagedIndexBuffer> m_pIndexBuffer;
    std::shared_ptr<CManagedVertexBuffer> m_pVertexBuffer;
    FVFLayout m_Layout;
    int m_nStride = 0;
};
