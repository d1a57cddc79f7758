/*
 * Draws a texture stretched over a width by height rectangle of pre-transformed vertices from the
 * screen's top-left corner, using one lazily created quad buffer pair for the whole run. Each call
 * rewrites the four vertices, binds the buffers for fixed-function drawing, makes stage 0 output
 * the texture's colour and alpha unchanged, and draws two triangles.
 */
#include "Graphics/ScreenRect.h"

#include "Graphics/ScreenQuad.h"

#include <cstring>

namespace
{
struct TRectVertex
{
    float x, y, z, rhw;
    float u, v;
};
static_assert(sizeof(TRectVertex) == 24, "pre-transformed vertex with one texture");
constexpr DWORD RECT_VERTEX_FVF = D3DFVF_XYZRHW | D3DFVF_TEX1;
const char* const BUFFER_NAME = "DXUtil::DrwaRect";

// Taken from the pools on first use, kept for the whole run.
TScreenQuadBuffers& GetRectBuffers()
{
    static TScreenQuadBuffers s_Buffers =
        CreateScreenQuadBuffers(sizeof(TRectVertex), RECT_VERTEX_FVF, true, BUFFER_NAME);
    return s_Buffers;
}
}

namespace DXUtil
{
void DrawScreenRect(IDirect3DDevice9* pDevice, int width, int height, IDirect3DTexture9* pTexture)
{
    if (!pDevice)
        return;
    TScreenQuadBuffers& buffers = GetRectBuffers();
    // The half-pixel shift puts Direct3D 9's texel centres on pixel centres; with width 640 the
    // right edge lies at 639.5.
    float right = width - 0.5f;
    float bottom = height - 0.5f;
    // The order top-left, top-right, bottom-left, bottom-right matches the index pattern 0-1-2,
    // 1-3-2, with u and v running from 0 to 1 across the rectangle.
    const TRectVertex vertices[4] = {
        {-0.5f, -0.5f, 0.0f, 1.0f, 0.0f, 0.0f},
        {right, -0.5f, 0.0f, 1.0f, 1.0f, 0.0f},
        {-0.5f, bottom, 0.0f, 1.0f, 0.0f, 1.0f},
        {right, bottom, 0.0f, 1.0f, 1.0f, 1.0f},
    };
    memcpy(buffers.pVertices->Lock(), vertices, sizeof(vertices));

    pDevice->SetStreamSource(0, buffers.pVertices->GetBuffer(), buffers.pVertices->GetOffset(), sizeof(TRectVertex));
    pDevice->SetIndices(buffers.pIndices->GetBuffer());
    pDevice->SetFVF(RECT_VERTEX_FVF);
    // A null vertex shader selects fixed-function processing of the FVF vertices.
    pDevice->SetVertexShader(nullptr);
    pDevice->SetTexture(0, pTexture);
    pDevice->SetTexture(1, nullptr);
    pDevice->SetTexture(2, nullptr);

    RenderDevice* rd = GetRenderDevice();
    rd->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    rd->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    rd->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    rd->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    rd->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    DisableTextureStagesAbove0(rd);
    SetScreenQuadBlending(rd);
    rd->SetRenderState(D3DRS_COLORVERTEX, FALSE);
    rd->SetRenderState(D3DRS_AMBIENT, 0xFFFFFFFF);

    // Our buffers start pools of their own, but later users of the same kind
    // may join them: draw from where our indices begin.
    UINT startIndex = buffers.pIndices->GetOffset() / sizeof(WORD);
    pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, startIndex, 2);
}
}
