/*
 * Screen-space drawing helpers on the shared render device. DrawTexturedRect pushes the device
 * states and sets a depth-free, fog-free blend for one textured quad in pixel coordinates.
 * SetBlendStages picks the texture-stage setup from the blend pair, and the states are popped
 * after the draw. DrawTexturedRectAlpha is its alpha or additive form. Alongside are helpers that
 * pack a float colour, project a point to viewport pixels, read the first render target's
 * description and test a cube against frustum planes.
 */
#include "Render/DXUtil.h"

#include "Render/GeometryHelpers.h"
#include "Render/RenderDevice.h"
#include "Render/ScreenVertex.h"

namespace
{

// DESTCOLOR with SRCCOLOR blends to 2·src·dest, where grey 0x7F leaves dest about unchanged. Stage
// 1 fades the textured colour toward that grey as the alpha falls, so a low alpha fades the effect
// out rather than darkening it.
void SetBlendStages(RenderDevice* rd, BYTE alpha, bool bGreyBlend)
{
    if (bGreyBlend)
    {
        rd->SetRenderState(D3DRS_TEXTUREFACTOR, (static_cast<DWORD>(alpha) << 24) | 0x7F7F7F);
        rd->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        rd->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        rd->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        rd->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        rd->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
        rd->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        rd->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
        rd->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
        rd->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_TFACTOR);
        rd->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_BLENDCURRENTALPHA);
        rd->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
        rd->SetTextureStageState(2, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        return;
    }
    // In the plain path the colour comes from the texture alone, so the vertex colour plays no
    // part. The alpha is the texture's alpha scaled by the given alpha, held in the factor's top
    // byte.
    rd->SetRenderState(D3DRS_TEXTUREFACTOR, static_cast<DWORD>(alpha) << 24);
    rd->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    rd->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    rd->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    rd->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
    rd->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    rd->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    rd->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    rd->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}
}

namespace DXUtil
{
// Each channel is clamped to 0..1 and rounded, then packed as ARGB: 0.5 gives 128 and 1.2 gives
// 255.
D3DCOLOR PackColor(const D3DXCOLOR& color)
{
    auto channel = [](float c) -> DWORD {
        if (c >= 1.0f)
            return 255;
        if (c <= 0.0f)
            return 0;
        return static_cast<DWORD>(c * 255.0f + 0.5f);
    };
    return (channel(color.a) << 24) | (channel(color.r) << 16) | (channel(color.g) << 8) | channel(color.b);
}

void DrawTexturedRect(IDirect3DDevice9* pDevice, const RECT* pRect, IDirect3DTexture9* pTexture, BYTE alpha,
                      D3DBLEND srcBlend, D3DBLEND destBlend, bool bAlphaBlend, D3DCOLOR color)
{
    // Shifting the corners by half a pixel lines texel centres up with pixel centres under
    // Direct3D 9 rasterisation, so the texture maps one to one.
    float left = pRect->left - 0.5f;
    float top = pRect->top - 0.5f;
    float right = pRect->right - 0.5f;
    float bottom = pRect->bottom - 0.5f;
    // Two triangles, already transformed (rhw 1), with UVs running 0 to 1 across the rectangle.
    const TScreenVertex vertices[6] = {
        {left, top, 0.0f, 1.0f, color, 0.0f, 0.0f},     {right, top, 0.0f, 1.0f, color, 1.0f, 0.0f},
        {right, bottom, 0.0f, 1.0f, color, 1.0f, 1.0f}, {left, top, 0.0f, 1.0f, color, 0.0f, 0.0f},
        {right, bottom, 0.0f, 1.0f, color, 1.0f, 1.0f}, {left, bottom, 0.0f, 1.0f, color, 0.0f, 1.0f},
    };

    RenderDevice* rd = GetRenderDevice();
    // PopStates after the draw restores every render-device state set below.
    rd->PushStates();
    rd->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    rd->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    rd->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    rd->SetRenderState(D3DRS_ZENABLE, FALSE);
    rd->SetRenderState(D3DRS_DEPTHBIAS, 0);
    rd->SetRenderState(D3DRS_FOGENABLE, FALSE);
    rd->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    rd->SetRenderState(D3DRS_ALPHABLENDENABLE, bAlphaBlend ? TRUE : FALSE);
    rd->SetRenderState(D3DRS_SRCBLEND, srcBlend);
    rd->SetRenderState(D3DRS_DESTBLEND, destBlend);
    rd->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
    // Only the exact pair DESTCOLOR/SRCCOLOR takes the grey path.
    SetBlendStages(rd, alpha, srcBlend == D3DBLEND_DESTCOLOR && destBlend == D3DBLEND_SRCCOLOR);

    pDevice->SetTexture(0, pTexture);
    pDevice->SetFVF(SCREEN_VERTEX_FVF);
    pDevice->SetVertexShader(nullptr);
    pDevice->SetPixelShader(nullptr);
    pDevice->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, vertices, sizeof(TScreenVertex));
    rd->PopStates();
}

void DrawTexturedRectAlpha(IDirect3DDevice9* pDevice, const RECT* pRect, IDirect3DTexture9* pTexture, BYTE alpha,
                           bool bAdditive, bool bAlphaBlend, D3DCOLOR color)
{
    // Additive adds the alpha-weighted texture onto the target; otherwise the usual over blend
    // applies.
    DrawTexturedRect(pDevice, pRect, pTexture, alpha, D3DBLEND_SRCALPHA,
                     bAdditive ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA, bAlphaBlend, color);
}

// Uses the device's current view and projection with no world matrix, so the point is in world
// space. Clip x/w from -1 to 1 maps to 0..Width, and y flips so +1 lands on row 0; x/w = 0 gives
// Width/2. z is clip z, not divided by w.
D3DXVECTOR3* ProjectToScreen(D3DXVECTOR3* pOut, const D3DXVECTOR3* pPoint)
{
    RenderDevice* rd = GetRenderDevice();
    D3DXMATRIX viewProjection =
        D3DXMATRIX(*rd->GetTransformSlot(D3DTS_VIEW)) * D3DXMATRIX(*rd->GetTransformSlot(D3DTS_PROJECTION));
    D3DXVECTOR4 clip;
    D3DXVec3Transform(&clip, pPoint, &viewProjection);
    D3DVIEWPORT9 viewport = {};
    rd->GetDevice()->GetViewport(&viewport);
    pOut->x = (clip.x / clip.w * 0.5f + 0.5f) * viewport.Width;
    pOut->y = (0.5f - clip.y / clip.w * 0.5f) * viewport.Height;
    pOut->z = clip.z;
    return pOut;
}

bool GetRenderTargetDesc(IDirect3DDevice9* pDevice, D3DSURFACE_DESC* pDesc)
{
    IDirect3DSurface9* pTarget = nullptr;
    // GetRenderTarget adds a reference, which is released once the description has been read.
    if (FAILED(pDevice->GetRenderTarget(0, &pTarget)))
        return false;
    const bool bDescribed = SUCCEEDED(pTarget->GetDesc(pDesc));
    pTarget->Release();
    return bDescribed;
}

bool IsCubeInFrustum(const D3DXPLANE* pPlanes, const D3DXVECTOR3& center, float fHalfSize)
{
    D3DXVECTOR3 points[8];
    for (int i = 0; i < 8; ++i)
    {
        // The i-th corner takes +half size on x, y and z when bits 0, 1 and 2 of i are set. For
        // example, i = 5 gives (+, -, +).
        points[i] =
            D3DXVECTOR3(center.x + (i & 1 ? fHalfSize : -fHalfSize), center.y + (i & 2 ? fHalfSize : -fHalfSize),
                        center.z + (i & 4 ? fHalfSize : -fHalfSize));
    }
    BoxCorners corners;
    SetBoxCorners(&corners, points);
    // The cube is rejected as soon as one plane fails AnyCornerPositive.
    for (int plane = 0; plane < FRUSTUM_PLANES; ++plane)
    {
        if (!AnyCornerPositive(pPlanes[plane], corners))
            return false;
    }
    return true;
}
}
