#pragma once
// A scene's textures loaded from files, one per (texture key, map type):
// maps look entries up before loading and enter what they create, so that an
// image used by several maps of the same type is loaded once. The cache owns
// its textures and releases each once when it is destroyed (after the
// materials whose maps borrow them).

#include <d3d9.h>

#include <map>
#include <string>
#include <utility>

class TextureCache
{
public:
    TextureCache() = default;
    ~TextureCache();
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // False when there is no entry; an entry may hold null.
    bool Find(const std::string& key, int type, IDirect3DTexture9** ppTexture) const;
    // Takes over the caller's reference; an existing entry is kept.
    void Insert(const std::string& key, int type, IDirect3DTexture9* pTexture);
    size_t GetCount() const { return m_Textures.size(); }

private:
    std::map<std::pair<std::string, int>, IDirect3DTexture9*> m_Textures;
};
