#pragma once
// Direct3D helpers shared by the shell and the scene code.

#include <d3d9.h>
#include <d3dx9.h>

#include <string>

class TuningControl;

namespace DXUtil
{
// The colour as vertex bytes: a channel is 255 from 1 up, 0 from 0 down,
// else c x 255 + 0.5 truncated.
D3DCOLOR PackColor(const D3DXCOLOR& color);

// Draws the texture over the pixel rectangle (corners moved by -0.5 so
// texels meet pixels) with the given blend; every state it sets goes
// through the render device and is put back afterwards. The texture's alpha
// is scaled by alpha; with the blend pair (DESTCOLOR, SRCCOLOR) the colour is
// the texture modulated by the vertex colour and blended towards grey by
// alpha, otherwise the texture's colour alone.
void DrawTexturedRect(IDirect3DDevice9* pDevice, const RECT* pRect, IDirect3DTexture9* pTexture, BYTE alpha,
                      D3DBLEND srcBlend, D3DBLEND destBlend, bool bAlphaBlend, D3DCOLOR color);
// DrawTexturedRect blending SRCALPHA with ONE (additive) or INVSRCALPHA.
void DrawTexturedRectAlpha(IDirect3DDevice9* pDevice, const RECT* pRect, IDirect3DTexture9* pTexture, BYTE alpha,
                           bool bAdditive, bool bAlphaBlend, D3DCOLOR color);

// A debugging aid: draws the texture on its own device where the tuning
// values prefix.X, .Y, .Width, .Height (pixels) and .Alpha (0 to 255) say,
// blended by its alpha, while prefix.Enable is not 0. A "." is added to a
// prefix that lacks one; missing values are created (Enable 0, X 200, Y 10,
// Width 300, Height 300, Alpha 255).
void DrawTunedTexture(IDirect3DTexture9* pTexture, TuningControl& tuning, std::string prefix);

// Textures read through the main storage and created on the render device's
// device with the D3DX defaults, their memory counted as loaded textures.
// Null for a missing file or a failed creation.
IDirect3DTexture9* CreateTextureFromStorage(const std::string& name);
IDirect3DCubeTexture9* CreateCubeTextureFromStorage(const std::string& name);
// Scaled to 512 x 256 with one level, managed; *pInfo describes the file.
IDirect3DTexture9* CreateTextureFromStorageSized(const std::string& name, D3DXIMAGE_INFO* pInfo);

// The description of render target 0; false when there is none.
bool GetRenderTargetDesc(IDirect3DDevice9* pDevice, D3DSURFACE_DESC* pDesc);

// Whether the cube (centre +- fHalfSize on each axis) may be seen through
// the six frustum planes (a camera's UpdateFrustumPlanes): false only when
// all its corners lie outside one same plane.
bool IsCubeInFrustum(const D3DXPLANE* pPlanes, const D3DXVECTOR3& center, float fHalfSize);

// The world point through the render device's view and projection, in
// pixels of the current viewport (its X and Y offsets not added); z is the
// projected z before division by w.
D3DXVECTOR3* ProjectToScreen(D3DXVECTOR3* pOut, const D3DXVECTOR3* pPoint);

// Maps a 16-bit gamma-ramp entry and a parameter to a new entry.
using GammaCurve = WORD (*)(WORD entry, double parameter);

// Entry x factor (for factors up to 1).
WORD GammaLinear(WORD entry, double factor);
// (entry / 65535) ^ (1 / gamma) x 65535.
WORD GammaPower(WORD entry, double gamma);

// Sets the device's gamma ramp (swap chain 0) to the curve applied to the
// ramp the device had at the first call, so repeated calls do not compound.
void SetGamma(IDirect3DDevice9* pDevice, GammaCurve curve, double parameter);

// The first-call ramp as SetGamma keeps it: a ramp whose entries all fit in
// 8 bits (as some drivers report it) is widened to 16 bits; a true 16-bit
// ramp stays as it is.
void WidenEightBitRamp(D3DGAMMARAMP& ramp);
// The saved ramp with entries 2 to 255 of each channel mapped by the curve;
// entries 0 and 1 keep their values.
D3DGAMMARAMP ApplyGammaCurve(const D3DGAMMARAMP& saved, GammaCurve curve, double parameter);
}
