/*
 * Draws world-space line segments in one flat colour through the render device, leaving the device
 * state as it found it.
 */
#include "DebugLines.h"

#include "Render/DXUtil.h"
#include "Render/RenderDevice.h"

void DrawDebugLines(const D3DXVECTOR3* pPoints, UINT lineCount, const D3DXCOLOR& colour)
{
    RenderDevice* rd = GetRenderDevice();
    IDirect3DDevice9* pDevice = rd->GetDevice();
    if (pDevice == nullptr || lineCount == 0)
        return;
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    // States are pushed first and popped after the draw, so the colour setup below does not carry
    // into later rendering.
    rd->PushStates();
    rd->SetRenderState(D3DRS_TEXTUREFACTOR, DXUtil::PackColor(colour));
    rd->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    rd->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    rd->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    rd->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    rd->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    rd->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    pDevice->SetTexture(0, nullptr);
    rd->SetTransform(D3DTS_WORLD, &identity);
    pDevice->SetFVF(D3DFVF_XYZ);
    pDevice->SetVertexShader(nullptr);
    // A line list takes two points per line, so pPoints must hold 2 * lineCount points.
    pDevice->DrawPrimitiveUP(D3DPT_LINELIST, lineCount, pPoints, sizeof(D3DXVECTOR3));
    rd->PopStates();
}
