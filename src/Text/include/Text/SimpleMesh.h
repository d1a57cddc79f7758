/*
 * Geometry is collected on the CPU with AddVertex and AddIndex, and Draw does the device work. It
 * sizes the buffers through EnsureCapacity, copies both arrays with Upload, binds them with the
 * fixed-function FVF and issues one indexed draw. Clear empties the arrays but keeps the buffers
 * and their capacities.
 */
#pragma once
// A list of vertices and 32-bit indices drawn as one primitive list, all
// of it uploaded at every draw into pool buffers that only grow (by 1.2
// over what was needed), so steady use re-creates nothing.

#include "Graphics/BufferManager.h"
#include "Render/RenderDevice.h"

#include <d3d9.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

template <class TVertex, DWORD FVF, D3DPRIMITIVETYPE PRIMITIVE>
class SimpleMesh
{
public:
    void Clear()
    {
        m_Vertices.clear();
        m_Indices.clear();
    }

    // The returned position is the value AddIndex takes to refer to this vertex.
    uint32_t AddVertex(const TVertex& vertex)
    {
        m_Vertices.push_back(vertex);
        return static_cast<uint32_t>(m_Vertices.size() - 1);
    }

    void AddIndex(uint32_t index) { m_Indices.push_back(index); }

    // Capacities count elements. Example: a first need of 100 vertices reserves 120; a later need
    // of 110 reuses it, while 121 makes a new buffer for 145. This also fetches the render device
    // on its first call.
    void EnsureCapacity(int vertexCount, int indexCount)
    {
        if (!m_pRenderDevice)
            m_pRenderDevice = GetRenderDevice();
        if (m_nVertexCapacity < vertexCount)
        {
            m_nVertexCapacity = static_cast<int>(vertexCount * 1.2);
            m_pVertexBuffer = CVertexBufferManager::GetInstance()->CreateManagedBuffer(
                m_nVertexCapacity * sizeof(TVertex), FVF, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DPOOL_DEFAULT, true,
                kBufferName);
        }
        if (m_nIndexCapacity < indexCount)
        {
            m_nIndexCapacity = static_cast<int>(indexCount * 1.2);
            m_pIndexBuffer = CIndexBufferManager::GetInstance()->CreateManagedBuffer(
                m_nIndexCapacity * sizeof(uint32_t), D3DFMT_INDEX32, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                D3DPOOL_DEFAULT, false, kBufferName);
        }
    }

    void Upload()
    {
        EnsureCapacity(static_cast<int>(m_Vertices.size()), static_cast<int>(m_Indices.size()));
        memcpy(m_pVertexBuffer->Lock(), m_Vertices.data(), m_Vertices.size() * sizeof(TVertex));
        memcpy(m_pIndexBuffer->Lock(), m_Indices.data(), m_Indices.size() * sizeof(uint32_t));
    }

    void Draw()
    {
        if (m_Vertices.empty() || m_Indices.empty())
            return;
        // Upload must come first, because through EnsureCapacity it sets m_pRenderDevice on the
        // first draw.
        Upload();
        m_pDevice = m_pRenderDevice->GetDevice();
        if (!m_pDevice)
            return;
        m_pDevice->SetStreamSource(0, m_pVertexBuffer->GetBuffer(), m_pVertexBuffer->GetOffset(), sizeof(TVertex));
        m_pDevice->SetIndices(m_pIndexBuffer->GetBuffer());
        m_pDevice->SetVertexShader(nullptr);
        m_pDevice->SetFVF(FVF);
        // A line takes two indices and a triangle three; a trailing partial primitive is dropped,
        // so 7 line-list indices draw 3 lines.
        const UINT primitives = static_cast<UINT>(m_Indices.size() / (PRIMITIVE == D3DPT_LINELIST ? 2 : 3));
        if (primitives == 0)
            return;
        // GetOffset is in bytes, so dividing by the element size gives the first index that
        // DrawIndexedPrimitive expects.
        m_pDevice->DrawIndexedPrimitive(PRIMITIVE, 0, 0, static_cast<UINT>(m_Vertices.size()),
                                        m_pIndexBuffer->GetOffset() / m_pIndexBuffer->GetElementSize(), primitives);
    }

    const std::vector<TVertex>& GetVertices() const { return m_Vertices; }
    const std::vector<uint32_t>& GetIndices() const { return m_Indices; }
    int GetVertexCapacity() const { return m_nVertexCapacity; }
    int GetIndexCapacity() const { return m_nIndexCapacity; }

private:
    static constexpr const char* kBufferName = "SimpleMesh";

    std::vector<TVertex> m_Vertices;
    std::vector<uint32_t> m_Indices;
    IDirect3DDevice9* m_pDevice = nullptr;
    std::shared_ptr<CManagedVertexBuffer> m_pVertexBuffer;
    std::shared_ptr<CManagedIndexBuffer> m_pIndexBuffer;
    RenderDevice* m_pRenderDevice = nullptr;
    int m_nVertexCapacity = 0;
    int m_nIndexCapacity = 0;
};
