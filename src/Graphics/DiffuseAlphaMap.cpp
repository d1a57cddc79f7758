/*
 * Loads a diffuse-with-alpha map like an alpha map: DDS keeps its own format, others get the
 * diffuse-alpha format, and files other than PNG, TGA or DDS get alpha from colour, passing bit 0
 * of m_nAddressModes.
 */
#include "Graphics/DiffuseAlphaMap.h"

#include "Graphics/TexelConversion.h"
#include "TextureFormats.h"
#include "TextureName.h"

UINT DiffuseAlphaMap::m_MipLevels = 1;

IDirect3DTexture9* DiffuseAlphaMap::Load(IDirect3DDevice9* pDevice, const TextureData& data,
                                         const TextureRequest& request)
{
    D3DFORMAT format = EndsWithDds(request.name) ? D3DFMT_UNKNOWN : ChooseDiffuseAlphaTextureFormat(pDevice);
    IDirect3DTexture9* pTexture = LoadTextureFromMemory(data, request, m_MipLevels, format);
    std::string extension = GetTextureExtension(request.name);
    if (extension != ".png" && extension != ".tga" && extension != ".dds")
        SetAlphaFromColour(pTexture, (m_nAddressModes & 1) != 0);
    return pTexture;
}
