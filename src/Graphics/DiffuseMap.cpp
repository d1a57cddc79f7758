/*
 * Picks the load format by extension: DDS keeps its stored format, PNG and TGA get the device's
 * alpha format, and everything else gets the opaque format.
 */
#include "Graphics/DiffuseMap.h"

#include "TextureFormats.h"
#include "TextureName.h"

UINT DiffuseMap::m_MipLevels = 1;

IDirect3DTexture9* DiffuseMap::Load(IDirect3DDevice9* pDevice, const TextureData& data,
                                    const TextureRequest& request)
{
    std::string extension = GetTextureExtension(request.name);
    D3DFORMAT format;
    if (extension == ".dds")
        format = D3DFMT_UNKNOWN;
    else if (extension == ".png" || extension == ".tga")
        format = ChooseAlphaTextureFormat(pDevice);
    else
        format = ChooseOpaqueTextureFormat(pDevice);
    return LoadTextureFromMemory(data, request, m_MipLevels, format);
}
