#include "Graphics/TextureCache.h"

TextureCache::~TextureCache()
{
    for (auto& entry : m_Textures)
    {
        if (entry.second)
            entry.second->Release();
    }
}

bool TextureCache::Find(const std::string& key, int type, IDirect3DTexture9** ppTexture) const
{
    auto it = m_Textures.find({key, type});
    if (it == m_Textures.end())
        return false;
    *ppTexture = it->second;
    return true;
}

void TextureCache::Insert(const std::string& key, int type, IDirect3DTexture9* pTexture)
{
    auto result = m_Textures.emplace(std::make_pair(key, type), pTexture);
    // A second texture under the same key would be lost; the caller's
    // reference is given up instead of leaking it.
    if (!result.second && pTexture && result.first->second != pTexture)
        pTexture->Release();
}
