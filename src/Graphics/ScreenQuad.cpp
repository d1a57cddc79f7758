/*
 * Builds the shared pieces of a textured screen-space quad: a four-vertex dynamic vertex buffer
 * with a fixed six-entry index buffer of two triangles, and the render states that disable texture
 * stages 1 and 2 and set plain alpha blending without depth, culling or fog.
 */
#include "Graphics/ScreenQuad.h"

#include "Render/RenderDevice.h"

#include <cstring>

TScreenQuadBuffers CreateScreenQuadBuffers(uint32_t vertexSize, DWORD fvf, bool bSeparate, const char* name)
{
    TScreenQuadBuffers buffers;
    buffers.pVertices = CVertexBufferManager::GetInstance()->CreateManagedBuffer(
        4 * vertexSize, fvf, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DPOOL_DEFAULT, bSeparate, name);
    buffers.pIndices = CIndexBufferManager::GetInstance()->CreateManagedBuffer(
        6 * sizeof(WORD), D3DFMT_INDEX16, D3DUSAGE_WRITEONLY, D3DPOOL_DEFAULT, bSeparate, name);
    // Two triangles, 0-1-2 and 1-3-2, share the edge between vertices 1 and 2; the caller writes
    // the vertices later through the dynamic buffer.
    const WORD indices[6] = {0, 1, 2, 1, 3, 2};
    std::memcpy(buffers.pIndices->Lock(), indices, sizeof(indices));
    return buffers;
}

void DisableTextureStagesAbove0(RenderDevice* rd)
{
    for (DWORD stage : {1u, 2u})
    {
        rd->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
        rd->SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    }
}

void SetScreenQuadBlending(RenderDevice* rd)
{
    rd->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    rd->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    rd->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    rd->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    rd->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    rd->SetRenderState(D3DRS_ZENABLE, FALSE);
    rd->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    rd->SetRenderState(D3DRS_FOGENABLE, FALSE);
}
