#pragma once
// Per-format access to the texels of locked textures: channel layouts, texel
// readers and writers through a colour of four floats in [0, 1], the two
// whole-texture operations the maps need (an alpha channel from the colours,
// a colour copy that keeps the destination's alpha), and whole-surface fills,
// writes and alpha passes built on the same readers, writers and layouts.
//
// Readers and writers know the 32-, 24- and 16-bit colour formats, V8U8 and
// L6V5U5; other formats read as black and are not written. Compressed
// textures are refused. Every routine locks and unlocks what it touches
// within one call and logs its own failures. Main thread only.

#include <d3d9.h>
#include <d3dx9.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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

// The whole-surface operations below treat every level at its own size.
// Alpha bits, where the format's layout has some, become trunc(a x their
// maximum); colour goes through WriteTexel. Each returns false when a lock
// failed (logged with the error's name) or a level was left out.

// Every texel the colour.
bool FillSurface(IDirect3DSurface9* pSurface, const D3DXCOLOR& colour);
// The colour (r, g, b) of texel (x, y) of a level; its alpha is the average.
using TexelGenerator = std::function<D3DXVECTOR3(UINT level, UINT x, UINT y)>;
bool FillTextureFromGenerator(IDirect3DTexture9* pTexture, const TexelGenerator& generator);
// Texel (x, y) from element x of row y, (r, g, b); texels beyond the rows
// keep what they hold.
using TexelRows = std::vector<std::vector<D3DXVECTOR3>>;
bool WriteTextureFromRows(IDirect3DTexture9* pTexture, const TexelRows& rows);
bool WriteSurfaceFromRows(IDirect3DSurface9* pSurface, const TexelRows& rows);
// Alpha from the average of each texel's own colour; colour bits kept.
bool SetSurfaceAlphaFromColour(IDirect3DSurface9* pSurface);
bool SetTextureAlphaFromColour(IDirect3DTexture9* pTexture);

// The colour fields of the source (diffuse) texture rescaled into the
// destination's (alpha) fields level by level, the destination's alpha
// kept. A level pair of different sizes or a format without layout is
// logged with the names and stops the merge (false).
bool CombineDiffuseAndAlpha(const std::string& diffuseName, const std::string& alphaName,
                            IDirect3DTexture9* pDestination, IDirect3DTexture9* pSource);
