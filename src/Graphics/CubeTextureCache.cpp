#include "CubeTextureCache.h"

#include <unordered_map>

namespace
{
std::unordered_map<std::string, IDirect3DCubeTexture9*>& Entries()
{
    // Never destroyed: the cubes would be released after the device is gone.
    static auto* s_pEntries = new std::unordered_map<std::string, IDirect3DCubeTexture9*>();
    return *s_pEntries;
}
}

IDirect3DCubeTexture9* CubeTextureCache::Find(const std::string& name)
{
    auto it = Entries().find(name);
    return it == Entries().end() ? nullptr : it->second;
}

void CubeTextureCache::Set(const std::string& name, IDirect3DCubeTexture9* pCube)
{
    IDirect3DCubeTexture9*& entry = Entries()[name];
    if (pCube)
        pCube->AddRef();
    if (entry)
        entry->Release();
    entry = pCube;
}
