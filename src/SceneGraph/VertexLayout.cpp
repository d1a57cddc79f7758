/*
 * Reads an FVF code into presence flags, the vertex size and each part's byte offset, placing the
 * parts one after another in FVF order.
 */
#include "VertexLayout.h"

#include "Render/GeometryHelpers.h"

#include <d3dx9.h>

VertexLayout::VertexLayout(DWORD fvf)
{
    m_nVertexSize = D3DXGetFVFVertexSize(fvf);
    m_bPosition = (fvf & D3DFVF_XYZ) != 0;
    m_bNormal = (fvf & D3DFVF_NORMAL) != 0;
    m_bDiffuse = (fvf & D3DFVF_DIFFUSE) != 0;
    m_bSpecular = (fvf & D3DFVF_SPECULAR) != 0;
    m_nTexCoordSets = static_cast<int>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);

    // Example: XYZ | NORMAL | TEX1 with two-float texture coordinates puts the normal at 12 and
    // texture set 0 at 24.
    uint32_t offset = m_bPosition ? 3 * sizeof(float) : 0;
    m_nNormalOffset = offset;
    offset += m_bNormal ? 3 * sizeof(float) : 0;
    m_nDiffuseOffset = offset;
    offset += m_bDiffuse ? sizeof(DWORD) : 0;
    m_nSpecularOffset = offset;
    offset += m_bSpecular ? sizeof(DWORD) : 0;
    for (int set = 0; set < m_nTexCoordSets; ++set)
    {
        m_TexCoordSizes[set] = GetFVFTexCoordFloats(fvf, set);
        m_TexCoordOffsets[set] = offset;
        offset += m_TexCoordSizes[set] * sizeof(float);
    }
}
