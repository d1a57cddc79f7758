#include "CubeTextureCache.h"

#include "Render/DeviceObject.h"

#include <unordered_map>

namespace
{
// A cube belongs to the device that made it: the list empties whenever the
// render device is reset, replaced or taken away, so no later device is handed
// an old device's cube and no old device is kept alive by the list.
class CCubeList : public CDeviceObject
{
public:
    void OnLostDevice() override
    {
        for (auto& entry : m_Entries)
        {
            if (entry.second)
                entry.second->Release();
        }
        m_Entries.clear();
    }

    std::unordered_map<std::string, IDirect3DCubeTexture9*> m_Entries;
};

std::unordered_map<std::string, IDirect3DCubeTexture9*>& Entries()
{
    // Never destroyed: the cubes would be released after the device is gone.
    static auto* s_pList = new CCubeList();
    return s_pList->m_Entries;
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
