#include "Graphics/TexelConversion.h"

#include "Platform/Log.h"
#include "Platform/LogFile.h"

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
    UINT rows = std::min(dstDesc.Height, srcDesc.Height);
    UINT columns = std::min(dstDesc.Width, srcDesc.Width);
    for (UINT y = 0; y < rows; ++y)
    {
        const uint8_t* pSrcRow = static_cast<const uint8_t*>(src.pBits) + y * src.Pitch;
        uint8_t* pDstRow = static_cast<uint8_t*>(dst.pBits) + y * dst.Pitch;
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
        if (layout.bits != 8)
        {
            uint32_t fullAlpha = layout.alphaMask >> layout.alphaShift;
            for (UINT y = 0; y < desc.Height; ++y)
            {
                uint8_t* pRow = static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch;
                for (UINT x = 0; x < desc.Width; ++x)
                {
                    uint32_t p;
                    if (layout.bits == 32)
                        std::memcpy(&p, pRow + 4 * x, 4);
                    else
                        p = ReadWord(pRow + 2 * x);
                    uint32_t r = (p & layout.redMask) >> layout.redShift;
                    uint32_t g = (p & layout.greenMask) >> layout.greenShift;
                    uint32_t b = (p & layout.blueMask) >> layout.blueShift;
                    uint32_t avg = (r + g + b) / 3;
                    uint32_t a = twoLevel ? (avg < 5 ? 0 : fullAlpha) : avg;
                    p = (p & ~layout.alphaMask) | ((a << layout.alphaShift) & layout.alphaMask);
                    if (layout.bits == 32)
                        std::memcpy(pRow + 4 * x, &p, 4);
                    else
                        WriteWord(pRow + 2 * x, static_cast<uint16_t>(p));
                }
            }
        }
        pTexture->UnlockRect(level);
    }
}

D3DXCOLOR ReadTexel(const void* pRow, D3DFORMAT format, UINT column)
{
    const uint8_t* p = static_cast<const uint8_t*>(pRow) + column * ReadableTexelSize(format);
    switch (format)
    {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        return D3DXCOLOR(p[2] / 255.0f, p[1] / 255.0f, p[0] / 255.0f, p[3] / 255.0f);
    case D3DFMT_R8G8B8:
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
        return D3DXCOLOR(((v >> 10) & 31) / 31.0f, ((v >> 5) & 31) / 31.0f, (v & 31) / 31.0f,
                         static_cast<float>(v >> 15));
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
        return D3DXCOLOR(((v >> 8) & 15) / 15.0f, ((v >> 4) & 15) / 15.0f, (v & 15) / 15.0f, (v >> 12) / 15.0f);
    case D3DFMT_A8R3G3B2:
        return D3DXCOLOR(((v >> 5) & 7) / 7.0f, ((v >> 2) & 7) / 7.0f, (v & 3) / 3.0f, (v >> 8) / 255.0f);
    case D3DFMT_V8U8:
        return D3DXCOLOR((v & 255) / 255.0f, (v >> 8) / 255.0f, 0.0f, 0.0f);
    case D3DFMT_L6V5U5:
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
    case D3DFMT_R8G8B8:
        p[2] = static_cast<uint8_t>(Field(color.r, 255));
        p[1] = static_cast<uint8_t>(Field(color.g, 255));
        p[0] = static_cast<uint8_t>(Field(color.b, 255));
        return;
    default:
        break;
    }
    uint32_t v = ReadWord(p);
    switch (format)
    {
    case D3DFMT_R5G6B5:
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
    pSource->GetLevelDesc(0, &sourceDesc);
    if (IsCompressed(sourceDesc.Format))
    {
        LogPrintf(&g_MainLog, "FAILED to read info from DXT texture!\n");
        return false;
    }
    DWORD dstLevels = pDestination->GetLevelCount();
    DWORD srcLevels = pSource->GetLevelCount();
    bool result = dstLevels == srcLevels;
    for (DWORD level = 0; level < std::min(dstLevels, srcLevels); ++level)
    {
        IDirect3DSurface9* pDst = nullptr;
        IDirect3DSurface9* pSrc = nullptr;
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
