/*
 * Loads a light map texture from memory, keeping a DDS file's own format and otherwise using the
 * device-chosen light texture format.
 */
#include "Graphics/LightMap.h"

#include "TextureFormats.h"
#include "TextureName.h"

UINT LightMap::m_MipLevels = 1;

IDirect3DTexture9* LightMap::Load(IDirect3DDevice9* pDevice, const TextureData& data, const TextureRequest& request)
{
    D3DFORMAT format = GetTextureExtension(request.name) == ".dds" ? D3DFMT_UNKNOWN : ChooseLightTextureFormat(pDevice);
    return LoadTextureFromMemory(data, request, m_MipLevels, format);
}
