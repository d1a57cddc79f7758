/*
 * Converts texels of Direct3D 9 surfaces between their packed formats and float colours, and uses
 * that to copy textures, fill them, derive alpha from colour and move one texture's colour into
 * another. Two format tables serve different work: ReadableTexelSize, ReadTexel and WriteTexel
 * handle colour for their switch's formats, while GetChannelLayout's masks drive bit-level edits
 * of alpha and colour fields. WriteTexel writes colour only, so each writer sets alpha separately
 * through WriteAlphaBits or the layout masks. The public writers walk levels through ForEachLevel
 * and texels through ForEachTexel, which holds the surface lock while its callback runs.
 */
#include "Graphics/TexelConversion.h"

#include "Platform/Log.h"
#include "Platform/LogFile.h"
#include "Render/D3DErrorName.h"

#include <algorithm>
#include <cstring>

namespace
{
const char* const kSourceName = "src/Graphics/TexMap";

constexpr ChannelLayout MakeLayout(uint32_t bits, uint32_t aMask, uint32_t aShift, uint32_t rMask, uint32_t rShift,
                                   uint32_t gMask, uint32_t gShift, uint32_t bMask, uint32_t bShift)
{
    return ChannelLayout{bits, aMask, aShift, rMask, rShift, gMask, gShift, bMask, bShift};
}

// Bytes per texel that the reader and writer handle; 0 for other formats.
UINT ReadableTexelSize(D3DFORMAT format)
{
    // Must agree with ReadTexel and WriteTexel: they step columns by this size, and a 0 makes
    // every column address the row's start.
    switch (format)
    {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        return 4;
    case D3DFMT_R8G8B8:
        return 3;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_A8R3G3B2:
    case D3DFMT_V8U8:
    case D3DFMT_L6V5U5:
        return 2;
    default:
        return 0;
    }
}

// A texel of 1, 2 or 4 bytes as an unsigned value (the processor is
// little-endian, as the formats are).
uint32_t LoadBits(const uint8_t* p, UINT bytes)
{
    // Starting from 0 leaves the high bytes clear when fewer than 4 are copied.
    uint32_t value = 0;
    std::memcpy(&value, p, bytes);
    return value;
}

void StoreBits(uint8_t* p, UINT bytes, uint32_t value)
{
    std::memcpy(p, &value, bytes);
}

uint16_t ReadWord(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

void WriteWord(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// The channel scaled to a field of `maximum`, truncated and masked.
uint32_t Field(float c, uint32_t maximum)
{
    // Example: 0.5 into 31 gives 15.5, truncated to 15; values outside 0 to 1 are not clamped, and
    // the mask keeps only the low bits.
    return static_cast<uint32_t>(static_cast<int>(c * static_cast<float>(maximum))) & maximum;
}

bool IsCompressed(D3DFORMAT format)
{
    return format == D3DFMT_DXT1 || format == D3DFMT_DXT2 || format == D3DFMT_DXT3 || format == D3DFMT_DXT4 ||
           format == D3DFMT_DXT5;
}

// Copies the common rectangle of two surfaces; false when a lock fails, the
// source cannot be read or the sizes differ.
bool CopyLevel(IDirect3DSurface9* pDestination, IDirect3DSurface9* pSource)
{
    D3DSURFACE_DESC dstDesc, srcDesc;
    if (FAILED(pDestination->GetDesc(&dstDesc)) || FAILED(pSource->GetDesc(&srcDesc)))
        return false;
    // Texels of formats the reader does not know have no colour to copy.
    if (ReadableTexelSize(srcDesc.Format) == 0)
        return false;
    D3DLOCKED_RECT dst;
    if (FAILED(pDestination->LockRect(&dst, nullptr, 0)))
    {
        LogPrintf(&g_MainLog, "FAILED to lock destination texture!\n");
        return false;
    }
    D3DLOCKED_RECT src;
    if (FAILED(pSource->LockRect(&src, nullptr, 0)))
    {
        LogPrintf(&g_MainLog, "FAILED to lock source texture!\n");
        pDestination->UnlockRect();
        return false;
    }
    // Only the overlapping rectangle is copied; the size check comes after, so a mismatched pair
    // is still copied as far as it overlaps.
    UINT rows = std::min(dstDesc.Height, srcDesc.Height);
    UINT columns = std::min(dstDesc.Width, srcDesc.Width);
    for (UINT y = 0; y < rows; ++y)
    {
        const uint8_t* pSrcRow = static_cast<const uint8_t*>(src.pBits) + y * src.Pitch;
        uint8_t* pDstRow = static_cast<uint8_t*>(dst.pBits) + y * dst.Pitch;
        // WriteTexel ignores alpha, so the destination keeps its alpha bits where its format has
        // them; an unknown destination format is left untouched.
        for (UINT x = 0; x < columns; ++x)
            WriteTexel(pDstRow, dstDesc.Format, x, ReadTexel(pSrcRow, srcDesc.Format, x));
    }
    pSource->UnlockRect();
    pDestination->UnlockRect();
    return dstDesc.Width == srcDesc.Width && dstDesc.Height == srcDesc.Height;
}
}

ChannelLayout GetChannelLayout(D3DFORMAT format)
{
    switch (format)
    {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        // X8R8G8B8 shares the A8R8G8B8 masks, so alpha edits write into its unused byte.
        return MakeLayout(32, 0xFF000000u, 24, 0x00FF0000u, 16, 0x0000FF00u, 8, 0x000000FFu, 0);
    case D3DFMT_R5G6B5:
        return MakeLayout(16, 0, 0, 0xF800u, 11, 0x07E0u, 5, 0x001Fu, 0);
    case D3DFMT_X1R5G5B5:
        return MakeLayout(16, 0, 0, 0x7C00u, 10, 0x03E0u, 5, 0x001Fu, 0);
    case D3DFMT_A4R4G4B4:
        return MakeLayout(16, 0xF000u, 12, 0x0F00u, 8, 0x00F0u, 4, 0x000Fu, 0);
    case D3DFMT_A8:
        return MakeLayout(8, 0xFFu, 0, 0, 0, 0, 0, 0, 0);
    case D3DFMT_A8R3G3B2:
        return MakeLayout(16, 0xFF00u, 8, 0x00E0u, 5, 0x001Cu, 2, 0x0003u, 0);
    // R8G8B8, A1R5G5B5, X4R4G4B4, V8U8, L6V5U5 and others get a zero layout: bits 0 marks no
    // bit-level support.
    default:
        return MakeLayout(0, 0, 0, 0, 0, 0, 0, 0, 0);
    }
}

void SetAlphaFromColour(IDirect3DTexture9* pTexture, bool twoLevel)
{
    if (!pTexture)
        return;
    DWORD levels = pTexture->GetLevelCount();
    for (DWORD level = 0; level < levels; ++level)
    {
        D3DSURFACE_DESC desc;
        pTexture->GetLevelDesc(level, &desc);
        ChannelLayout layout = GetChannelLayout(desc.Format);
        // An unknown layout stops the whole texture, leaving earlier levels changed, while a
        // failed lock only skips that level.
        if (layout.bits == 0)
        {
            LogPrintf(&g_MainLog, "Error in %s, line %u\n", kSourceName, 482u);
            return;
        }
        D3DLOCKED_RECT locked;
        if (FAILED(pTexture->LockRect(level, &locked, nullptr, 0)))
        {
            LogPrintf(&g_MainLog, "Error in %s, line %u\n", kSourceName, 540u);
            continue;
        }
        // A8 levels are locked and unlocked without change, as they have no colour to average.
        if (layout.bits != 8)
        {
            // The full alpha field value, e.g. 0xFF000000 shifted by 24 gives 0xFF.
            const uint32_t fullAlpha = layout.alphaMask >> layout.alphaShift;
            const UINT bytes = layout.bits / 8;
            for (UINT y = 0; y < desc.Height; ++y)
            {
                uint8_t* pRow = static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch;
                for (UINT x = 0; x < desc.Width; ++x)
                {
                    uint8_t* pTexel = pRow + x * bytes;
                    uint32_t p = LoadBits(pTexel, bytes);
                    uint32_t r = (p & layout.redMask) >> layout.redShift;
                    uint32_t g = (p & layout.greenMask) >> layout.greenShift;
                    uint32_t b = (p & layout.blueMask) >> layout.blueShift;
                    // The average is of raw field values in each field's own width, so the
                    // threshold of 5 below depends on the format: with 8-bit fields, r = g = b = 4
                    // gives alpha 0.
                    uint32_t avg = (r + g + b) / 3;
                    uint32_t a = twoLevel ? (avg < 5 ? 0 : fullAlpha) : avg;
                    // Only the alpha field changes; shifting and masking keeps an over-wide
                    // average from spilling into colour bits.
                    StoreBits(pTexel, bytes, (p & ~layout.alphaMask) | ((a << layout.alphaShift) & layout.alphaMask));
                }
            }
        }
        pTexture->UnlockRect(level);
    }
}

D3DXCOLOR ReadTexel(const void* pRow, D3DFORMAT format, UINT column)
{
    // For formats outside ReadableTexelSize the step is 0 and the result is black with zero alpha.
    const uint8_t* p = static_cast<const uint8_t*>(pRow) + column * ReadableTexelSize(format);
    switch (format)
    {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        // Bytes in memory are blue, green, red, alpha; X8R8G8B8's padding byte is read as alpha
        // too.
        return D3DXCOLOR(p[2] / 255.0f, p[1] / 255.0f, p[0] / 255.0f, p[3] / 255.0f);
    case D3DFMT_R8G8B8:
        // Formats without alpha read as alpha 0.
        return D3DXCOLOR(p[2] / 255.0f, p[1] / 255.0f, p[0] / 255.0f, 0.0f);
    default:
        break;
    }
    uint32_t v = ReadWord(p);
    switch (format)
    {
    case D3DFMT_R5G6B5:
        return D3DXCOLOR((v >> 11) / 31.0f, ((v >> 5) & 63) / 63.0f, (v & 31) / 31.0f, 0.0f);
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
        // The top bit gives alpha 0 or 1; X1R5G5B5's unused bit is read the same way.
        return D3DXCOLOR(((v >> 10) & 31) / 31.0f, ((v >> 5) & 31) / 31.0f, (v & 31) / 31.0f,
                         static_cast<float>(v >> 15));
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
        return D3DXCOLOR(((v >> 8) & 15) / 15.0f, ((v >> 4) & 15) / 15.0f, (v & 15) / 15.0f, (v >> 12) / 15.0f);
    case D3DFMT_A8R3G3B2:
        return D3DXCOLOR(((v >> 5) & 7) / 7.0f, ((v >> 2) & 7) / 7.0f, (v & 3) / 3.0f, (v >> 8) / 255.0f);
    case D3DFMT_V8U8:
        // U goes to red and V to green, each as an unsigned byte over 255.
        return D3DXCOLOR((v & 255) / 255.0f, (v >> 8) / 255.0f, 0.0f, 0.0f);
    case D3DFMT_L6V5U5:
        // U and V fill red and green from 5-bit fields, and the 6-bit luminance fills blue.
        return D3DXCOLOR((v & 31) / 31.0f, ((v >> 5) & 31) / 31.0f, (v >> 10) / 63.0f, 0.0f);
    default:
        return D3DXCOLOR(0.0f, 0.0f, 0.0f, 0.0f);
    }
}

void WriteTexel(void* pRow, D3DFORMAT format, UINT column, const D3DXCOLOR& color)
{
    uint8_t* p = static_cast<uint8_t*>(pRow) + column * ReadableTexelSize(format);
    switch (format)
    {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    // Only the three colour bytes are written, so the alpha or padding byte stays.
    case D3DFMT_R8G8B8:
        p[2] = static_cast<uint8_t>(Field(color.r, 255));
        p[1] = static_cast<uint8_t>(Field(color.g, 255));
        p[0] = static_cast<uint8_t>(Field(color.b, 255));
        return;
    default:
        break;
    }
    // The old value is read so that alpha or unused bits can be kept by the masks below.
    uint32_t v = ReadWord(p);
    switch (format)
    {
    case D3DFMT_R5G6B5:
        // R5G6B5, V8U8 and L6V5U5 replace the whole 16 bits, as they have no bits to keep.
        v = (Field(color.r, 31) << 11) | (Field(color.g, 63) << 5) | Field(color.b, 31);
        break;
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
        v = (v & 0x8000u) | (Field(color.r, 31) << 10) | (Field(color.g, 31) << 5) | Field(color.b, 31);
        break;
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
        v = (v & 0xF000u) | (Field(color.r, 15) << 8) | (Field(color.g, 15) << 4) | Field(color.b, 15);
        break;
    case D3DFMT_A8R3G3B2:
        v = (v & 0xFF00u) | (Field(color.r, 7) << 5) | (Field(color.g, 7) << 2) | Field(color.b, 3);
        break;
    case D3DFMT_V8U8:
        v = Field(color.r, 255) | (Field(color.g, 255) << 8);
        break;
    case D3DFMT_L6V5U5:
        v = Field(color.r, 31) | (Field(color.g, 31) << 5) | (Field(color.b, 63) << 10);
        break;
    default:
        return;
    }
    WriteWord(p, static_cast<uint16_t>(v));
}

bool CopySurface(IDirect3DSurface9* pDestination, IDirect3DSurface9* pSource)
{
    return pDestination && pSource && CopyLevel(pDestination, pSource);
}

bool CopyTexture(IDirect3DTexture9* pDestination, IDirect3DTexture9* pSource)
{
    if (!pDestination || !pSource)
        return false;
    D3DSURFACE_DESC sourceDesc;
    // Only level 0's format is checked for compression, since a texture's levels share one format.
    pSource->GetLevelDesc(0, &sourceDesc);
    if (IsCompressed(sourceDesc.Format))
    {
        LogPrintf(&g_MainLog, "FAILED to read info from DXT texture!\n");
        return false;
    }
    DWORD dstLevels = pDestination->GetLevelCount();
    DWORD srcLevels = pSource->GetLevelCount();
    // Differing level counts make the result false, but the common levels are still copied.
    bool result = dstLevels == srcLevels;
    for (DWORD level = 0; level < std::min(dstLevels, srcLevels); ++level)
    {
        IDirect3DSurface9* pDst = nullptr;
        IDirect3DSurface9* pSrc = nullptr;
        // Short-circuiting skips the copy when either surface cannot be fetched; any surface that
        // was fetched is still released below.
        bool passed = SUCCEEDED(pDestination->GetSurfaceLevel(level, &pDst)) &&
                      SUCCEEDED(pSource->GetSurfaceLevel(level, &pSrc)) && CopyLevel(pDst, pSrc);
        result = result && passed;
        if (pDst)
            pDst->Release();
        if (pSrc)
            pSrc->Release();
    }
    return result;
}

namespace
{
uint32_t Maximum(uint32_t mask, uint32_t shift)
{
    // Example: 0xF800 shifted by 11 gives 31, the red field's maximum in R5G6B5.
    return mask >> shift;
}

// The colour writer or the layout's alpha bits can change the format.
bool IsWritable(D3DFORMAT format)
{
    // A8 passes only through its alpha mask.
    return ReadableTexelSize(format) != 0 || GetChannelLayout(format).alphaMask != 0;
}

void WriteAlphaBits(uint8_t* pRow, const ChannelLayout& layout, UINT column, float alpha)
{
    // Layouts without alpha bits, including the zero layout of unknown formats, leave the texel
    // unchanged.
    if (layout.alphaMask == 0)
        return;
    const UINT bytes = layout.bits / 8;
    uint8_t* pTexel = pRow + column * bytes;
    // Example: alpha 1.0 in A4R4G4B4 gives 15, shifted to 0xF000.
    const uint32_t a = Field(alpha, Maximum(layout.alphaMask, layout.alphaShift)) << layout.alphaShift;
    StoreBits(pTexel, bytes, (LoadBits(pTexel, bytes) & ~layout.alphaMask) | (a & layout.alphaMask));
}

// Locks the surface whole and calls fn(row, format, layout, x, y) for every
// texel.
template <class F>
bool ForEachTexel(IDirect3DSurface9* pSurface, F&& fn)
{
    D3DSURFACE_DESC desc;
    if (!pSurface || FAILED(pSurface->GetDesc(&desc)))
        return false;
    D3DLOCKED_RECT locked;
    const HRESULT hr = pSurface->LockRect(&locked, nullptr, 0);
    if (FAILED(hr))
    {
        LogPrintf(&g_MainLog, "FAILED to lock texture surface: %s\n", GetD3DErrorName(hr));
        return false;
    }
    // The layout is looked up once and passed to every callback rather than per texel.
    const ChannelLayout layout = GetChannelLayout(desc.Format);
    for (UINT y = 0; y < desc.Height; ++y)
    {
        uint8_t* pRow = static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch;
        for (UINT x = 0; x < desc.Width; ++x)
            fn(pRow, desc.Format, layout, x, y);
    }
    pSurface->UnlockRect();
    return true;
}

// fn(surface, level) on every level; true when every call was.
template <class F>
bool ForEachLevel(IDirect3DTexture9* pTexture, F&& fn)
{
    if (!pTexture)
        return false;
    bool result = true;
    for (DWORD level = 0; level < pTexture->GetLevelCount(); ++level)
    {
        IDirect3DSurface9* pSurface = nullptr;
        // fn is evaluated before result so every level is visited after a failure; a level whose
        // surface cannot be fetched counts as a failure without calling fn.
        result = SUCCEEDED(pTexture->GetSurfaceLevel(level, &pSurface)) && fn(pSurface, level) && result;
        if (pSurface)
            pSurface->Release();
    }
    // A texture with no levels gives true.
    return result;
}

// Texel (x, y) takes the colour source(x, y, &rgb) gives, with the colour's
// average as alpha; a source that gives none leaves the texel.
template <class F>
bool WriteFromSource(IDirect3DSurface9* pSurface, F&& source)
{
    D3DSURFACE_DESC desc;
    if (!pSurface || FAILED(pSurface->GetDesc(&desc)) || !IsWritable(desc.Format))
        return false;
    return ForEachTexel(pSurface, [&](uint8_t* pRow, D3DFORMAT format, const ChannelLayout& layout, UINT x, UINT y) {
        D3DXVECTOR3 rgb;
        if (!source(x, y, &rgb))
            return;
        // WriteTexel ignores the 1.0 alpha; alpha comes only from the next line.
        WriteTexel(pRow, format, x, D3DXCOLOR(rgb.x, rgb.y, rgb.z, 1.0f));
        // Example: rgb (0.3, 0.6, 0.9) gives alpha 0.6.
        WriteAlphaBits(pRow, layout, x, (rgb.x + rgb.y + rgb.z) / 3.0f);
    });
}

// The layout's colour fields of `source` in the destination layout's widths.
uint32_t RescaleColour(uint32_t source, const ChannelLayout& from, const ChannelLayout& to)
{
    auto field = [source](uint32_t fromMask, uint32_t fromShift, uint32_t toMask, uint32_t toShift) {
        // Example: 8-bit red 200 into a 4-bit field gives 200 * 15 / 255 = 11, truncated.
        const uint32_t fromMaximum = Maximum(fromMask, fromShift);
        // A source without the channel (A8) gives none of it.
        const uint32_t value =
            fromMaximum ? ((source & fromMask) >> fromShift) * Maximum(toMask, toShift) / fromMaximum : 0;
        return (value << toShift) & toMask;
    };
    // Alpha is left out, so the caller keeps the destination's alpha.
    return field(from.redMask, from.redShift, to.redMask, to.redShift) |
           field(from.greenMask, from.greenShift, to.greenMask, to.greenShift) |
           field(from.blueMask, from.blueShift, to.blueMask, to.blueShift);
}

bool SameLayout(const ChannelLayout& a, const ChannelLayout& b)
{
    return std::memcmp(&a, &b, sizeof(ChannelLayout)) == 0;
}
}

bool FillSurface(IDirect3DSurface9* pSurface, const D3DXCOLOR& colour)
{
    D3DSURFACE_DESC desc;
    // A8 passes IsWritable by its alpha mask: its texels get only colour.a, as WriteTexel leaves
    // them.
    if (!pSurface || FAILED(pSurface->GetDesc(&desc)) || !IsWritable(desc.Format))
        return false;
    return ForEachTexel(pSurface, [&](uint8_t* pRow, D3DFORMAT format, const ChannelLayout& layout, UINT x, UINT) {
        WriteTexel(pRow, format, x, colour);
        WriteAlphaBits(pRow, layout, x, colour.a);
    });
}

bool FillTextureFromGenerator(IDirect3DTexture9* pTexture, const TexelGenerator& generator)
{
    return ForEachLevel(pTexture, [&](IDirect3DSurface9* pSurface, DWORD level) {
        // generator is called once per texel per level, with that level's own coordinates.
        return WriteFromSource(pSurface, [&](UINT x, UINT y, D3DXVECTOR3* pRgb) {
            *pRgb = generator(level, x, y);
            return true;
        });
    });
}

bool WriteSurfaceFromRows(IDirect3DSurface9* pSurface, const TexelRows& rows)
{
    return WriteFromSource(pSurface, [&](UINT x, UINT y, D3DXVECTOR3* pRgb) {
        // Rows may be ragged: with a 2-texel first row, the texels of row 0 from column 2 on are
        // left as they are.
        if (y >= rows.size() || x >= rows[y].size())
            return false;
        *pRgb = rows[y][x];
        return true;
    });
}

bool WriteTextureFromRows(IDirect3DTexture9* pTexture, const TexelRows& rows)
{
    // Every level reads the same rows from (0, 0), so a smaller level takes their top-left part
    // and a larger one keeps its texels outside them.
    return ForEachLevel(pTexture,
                        [&](IDirect3DSurface9* pSurface, DWORD) { return WriteSurfaceFromRows(pSurface, rows); });
}

bool SetSurfaceAlphaFromColour(IDirect3DSurface9* pSurface)
{
    D3DSURFACE_DESC desc;
    // Both tables must know the format, ReadTexel for the colour and the layout for the alpha
    // bits; this admits A8R8G8B8, X8R8G8B8, A4R4G4B4 and A8R3G3B2.
    if (!pSurface || FAILED(pSurface->GetDesc(&desc)) || ReadableTexelSize(desc.Format) == 0 ||
        GetChannelLayout(desc.Format).alphaMask == 0)
        return false;
    return ForEachTexel(pSurface, [](uint8_t* pRow, D3DFORMAT format, const ChannelLayout& layout, UINT x, UINT) {
        const D3DXCOLOR colour = ReadTexel(pRow, format, x);
        // Unlike SetAlphaFromColour, the average here is of 0 to 1 colours, so 8-bit white gives
        // alpha 1.0.
        WriteAlphaBits(pRow, layout, x, (colour.r + colour.g + colour.b) / 3.0f);
    });
}

bool SetTextureAlphaFromColour(IDirect3DTexture9* pTexture)
{
    return ForEachLevel(pTexture,
                        [](IDirect3DSurface9* pSurface, DWORD) { return SetSurfaceAlphaFromColour(pSurface); });
}

bool CombineDiffuseAndAlpha(const std::string& diffuseName, const std::string& alphaName,
                            IDirect3DTexture9* pDestination, IDirect3DTexture9* pSource)
{
    if (!pDestination || !pSource)
        return false;
    // Only the common levels are processed; any extra levels of either texture are left alone.
    const DWORD levels = std::min(pDestination->GetLevelCount(), pSource->GetLevelCount());
    for (DWORD level = 0; level < levels; ++level)
    {
        D3DSURFACE_DESC dstDesc, srcDesc;
        pDestination->GetLevelDesc(level, &dstDesc);
        pSource->GetLevelDesc(level, &srcDesc);
        if (dstDesc.Width != srcDesc.Width || dstDesc.Height != srcDesc.Height)
        {
            LogPrintf(&g_MainLog, "Error: Diffuse and alpha surfaces has not equal size!\n");
            LogPrintf(&g_MainLog, "\tAlpha: %s\n", alphaName.c_str());
            LogPrintf(&g_MainLog, "\tDiffuse: %s\n", diffuseName.c_str());
            // A failure returns at once; levels before it have already been changed.
            return false;
        }
        const ChannelLayout from = GetChannelLayout(srcDesc.Format);
        const ChannelLayout to = GetChannelLayout(dstDesc.Format);
        if (from.bits == 0 || to.bits == 0)
        {
            LogPrintf(&g_MainLog, "Error in %s, line %u\n", kSourceName, from.bits == 0 ? 573u : 580u);
            return false;
        }
        D3DLOCKED_RECT dst, src;
        if (FAILED(pDestination->LockRect(level, &dst, nullptr, 0)))
        {
            LogPrintf(&g_MainLog, "FAILED to lock destination texture!\n");
            return false;
        }
        if (FAILED(pSource->LockRect(level, &src, nullptr, D3DLOCK_READONLY)))
        {
            LogPrintf(&g_MainLog, "Error in %s, line %u\n", kSourceName, 694u);
            pDestination->UnlockRect(level);
            return false;
        }
        // Equal layouts copy the colour fields bit for bit; otherwise RescaleColour scales each
        // field to the destination's width.
        const bool bSame = SameLayout(from, to);
        // Everything outside these masks, alpha and unused bits, stays as the destination had it;
        // for an A8 destination the mask is 0 and nothing changes.
        const uint32_t colourMask = to.redMask | to.greenMask | to.blueMask;
        const UINT srcBytes = from.bits / 8, dstBytes = to.bits / 8;
        for (UINT y = 0; y < dstDesc.Height; ++y)
        {
            const uint8_t* pSrcRow = static_cast<const uint8_t*>(src.pBits) + y * src.Pitch;
            uint8_t* pDstRow = static_cast<uint8_t*>(dst.pBits) + y * dst.Pitch;
            for (UINT x = 0; x < dstDesc.Width; ++x)
            {
                const uint32_t source = LoadBits(pSrcRow + x * srcBytes, srcBytes);
                uint8_t* pTexel = pDstRow + x * dstBytes;
                const uint32_t colour = bSame ? source & colourMask : RescaleColour(source, from, to);
                StoreBits(pTexel, dstBytes, (LoadBits(pTexel, dstBytes) & ~colourMask) | colour);
            }
        }
        pSource->UnlockRect(level);
        pDestination->UnlockRect(level);
    }
    return true;
}
