#pragma once
// Per-format access to the texels of locked textures: channel layouts, texel
// readers and writers through a colour of four floats in [0, 1], and the
// two whole-texture operations the maps need (an alpha channel from the
// colours, a colour copy that keeps the destination's alpha).
//
// Readers and writers know the 32-, 24- and 16-bit colour formats, V8U8 and
// L6V5U5; other formats read as black and are not written. Compressed
// textures are refused. Every routine locks and unlocks what it touches
// within one call and logs its own failures. Main thread only.

#include <d3d9.h>
#include <d3dx9.h>

#include <cstdint>

// Bits per texel (32, 16, 8, or 0 for a format without a layout) and the
// mask and lowest bit of each channel; a missing channel has mask 0.
struct ChannelLayout
{
    uint32_t bits;
    uint32_t alphaMask, alphaShift;
    uint32_t redMask, redShift;
    uint32_t greenMask, greenShift;
    uint32_t blueMask, blueShift;
};

ChannelLayout GetChannelLayout(D3DFORMAT format);

// Gives every level an alpha from the raw average of its colour channels;
// with twoLevel the alpha is 0 below an average of 5 and full otherwise.
// Stops at the first level whose format has no layout; 8-bit levels stay.
void SetAlphaFromColour(IDirect3DTexture9* pTexture, bool twoLevel);

// Texel `column` of a locked row.
D3DXCOLOR ReadTexel(const void* pRow, D3DFORMAT format, UINT column);
// Writes the colour channels only: alpha and X bits are kept.
void WriteTexel(void* pRow, D3DFORMAT format, UINT column, const D3DXCOLOR& color);

// Copies the source's colour into the destination, level by level over the
// common top-left rectangle, keeping the destination's alpha. True when the
// level counts and every level's size agree and every lock succeeded; a DXT
// source is refused (false, nothing written).
bool CopyTexture(IDirect3DTexture9* pDestination, IDirect3DTexture9* pSource);
// One level of CopyTexture.
bool CopySurface(IDirect3DSurface9* pDestination, IDirect3DSurface9* pSource);
