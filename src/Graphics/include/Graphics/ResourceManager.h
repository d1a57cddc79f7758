#pragma once
// The process-wide register of textures loaded from files or created as
// render targets; it keeps the running total of their memory.

#include "Platform/Singleton.h"

#include <d3d9.h>

#include <cstdint>

class CResourceManager : public singleton<CResourceManager>
{
public:
    // Adds the texture's memory (all levels, and six faces for a cube); the
    // name is only a label. Other resource types are logged and not counted.
    void AddTexture(const char* strName, IDirect3DBaseTexture9* pTexture);
    uint32_t GetTotalMemory() const { return m_nTotalMemory; }

private:
    uint32_t m_nTotalMemory = 0;
};

CResourceManager* GetResourceManager();
