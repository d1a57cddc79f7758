/*
 * Loads an alpha map: DDS files keep their own format, other files get the device's alpha format,
 * and every file that is not PNG, TGA or DDS has its alpha set from its colour.
 */
#include "Graphics/AlphaMap.h"

#include "Graphics/TexelConversion.h"
#include "TextureFormats.h"
#include "TextureName.h"

UINT AlphaMap::m_MipLevels = 1;

IDirect3DTexture9* AlphaMap::Load(IDirect3DDevice9* pDevice, const TextureData& data, const TextureRequest& request)
{
    D3DFORMAT format = EndsWithDds(request.name) ? D3DFMT_UNKNOWN : ChooseAlphaTextureFormat(pDevice);
    IDirect3DTexture9* pTexture = LoadTextureFromMemory(data, request, m_MipLevels, format);
    std::string extension = GetTextureExtension(request.name);
    if (extension != ".png" && extension != ".tga" && extension != ".dds")
        SetAlphaFromColour(pTexture, false);
    return pTexture;
}
