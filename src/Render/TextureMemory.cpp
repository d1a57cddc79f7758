/*
 * Estimates the video memory that a texture, a cube texture or a surface takes, from each level's
 * width, height and format. A texture's levels are summed through their descriptions, and a cube
 * texture counts the levels of one face six times. A format that neither table knows counts as 0
 * bytes.
 */
#include "Render/TextureMemory.h"

namespace
{
// Sum over the levels of a texture or of one cube face.
template <class TTexture>
uint32_t SumLevels(TTexture* pTexture)
{
    uint32_t size = 0;
    DWORD levels = pTexture->GetLevelCount();
    for (DWORD i = 0; i < levels; ++i)
    {
        D3DSURFACE_DESC desc;
        // A level whose description cannot be read adds nothing to the sum.
        if (SUCCEEDED(pTexture->GetLevelDesc(i, &desc)))
            size += GetLevelMemorySize(desc.Width, desc.Height, desc.Format);
    }
    return size;
}
}

uint32_t GetFormatBytesPerPixel(D3DFORMAT format)
{
    switch (format)
    {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_G16R16F:
        return 4;
    case D3DFMT_R5G6B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_R16F:
        return 2;
    default:
        return 0;
    }
}

uint32_t GetLevelMemorySize(UINT width, UINT height, D3DFORMAT format)
{
    switch (format)
    {
    case D3DFMT_DXT1:
        // DXT1 stores 8 bytes per 4 x 4 block, so 256 x 256 gives 65536 / 16 x 8 = 32768 bytes.
        return width * height / 16 * 8;
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
        // These formats store 16 bytes per 4 x 4 block, which is one byte per pixel.
        return width * height;
    default:
        return width * height * GetFormatBytesPerPixel(format);
    }
}

uint32_t GetTextureMemorySize(IDirect3DTexture9* pTexture)
{
    return pTexture ? SumLevels(pTexture) : 0;
}

uint32_t GetCubeTextureMemorySize(IDirect3DCubeTexture9* pTexture)
{
    return pTexture ? 6 * SumLevels(pTexture) : 0;
}

uint32_t GetSurfaceMemorySize(IDirect3DSurface9* pSurface)
{
    D3DSURFACE_DESC desc;
    if (!pSurface || FAILED(pSurface->GetDesc(&desc)))
        return 0;
    return GetLevelMemorySize(desc.Width, desc.Height, desc.Format);
}
