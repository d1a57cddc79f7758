#pragma once
// Where the parts of a vertex sit, read from its Direct3D FVF code, so the
// skinning can copy positions, normals and texture sets out of vertices of
// any format. Offsets follow Direct3D's order: position, normal, diffuse,
// specular, then the texture sets one after another.
//
//   VertexLayout layout(mesh.GetFVF());
//   const float* pUv = layout.GetTexCoord(pVertices, i, 0);
//
// Does not check that a buffer holds vertex i.

#include <d3d9.h>

#include <cstdint>

class VertexLayout
{
public:
    static constexpr int kMaxTexCoordSets = 8;

    explicit VertexLayout(DWORD fvf);

    uint32_t GetVertexSize() const { return m_nVertexSize; }
    bool HasPosition() const { return m_bPosition; }
    bool HasNormal() const { return m_bNormal; }
    bool HasDiffuse() const { return m_bDiffuse; }
    bool HasSpecular() const { return m_bSpecular; }
    int GetTexCoordSetCount() const { return m_nTexCoordSets; }
    // 1 to 4.
    int GetTexCoordSize(int set) const { return m_TexCoordSizes[set]; }
    uint32_t GetNormalOffset() const { return m_nNormalOffset; }
    uint32_t GetDiffuseOffset() const { return m_nDiffuseOffset; }
    uint32_t GetSpecularOffset() const { return m_nSpecularOffset; }
    uint32_t GetTexCoordOffset(int set) const { return m_TexCoordOffsets[set]; }

    float* GetPosition(void* pBase, uint32_t i) const { return At(pBase, i, 0); }
    float* GetNormal(void* pBase, uint32_t i) const { return At(pBase, i, m_nNormalOffset); }
    float* GetTexCoord(void* pBase, uint32_t i, int set) const { return At(pBase, i, m_TexCoordOffsets[set]); }
    const float* GetPosition(const void* pBase, uint32_t i) const { return At(pBase, i, 0); }
    const float* GetNormal(const void* pBase, uint32_t i) const { return At(pBase, i, m_nNormalOffset); }
    const float* GetTexCoord(const void* pBase, uint32_t i, int set) const
    {
        return At(pBase, i, m_TexCoordOffsets[set]);
    }

private:
    float* At(void* pBase, uint32_t i, uint32_t offset) const
    {
        return reinterpret_cast<float*>(static_cast<uint8_t*>(pBase) + i * m_nVertexSize + offset);
    }
    const float* At(const void* pBase, uint32_t i, uint32_t offset) const
    {
        return reinterpret_cast<const float*>(static_cast<const uint8_t*>(pBase) + i * m_nVertexSize + offset);
    }

    uint32_t m_nVertexSize = 0;
    bool m_bPosition = false;
    bool m_bNormal = false;
    bool m_bDiffuse = false;
    bool m_bSpecular = false;
    int m_nTexCoordSets = 0;
    int m_TexCoordSizes[kMaxTexCoordSets] = {};
    uint32_t m_nNormalOffset = 0;
    uint32_t m_nDiffuseOffset = 0;
    uint32_t m_nSpecularOffset = 0;
    uint32_t m_TexCoordOffsets[kMaxTexCoordSets] = {};
};
