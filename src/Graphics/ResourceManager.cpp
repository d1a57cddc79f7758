/*
 * Keeps a running memory total: AddTexture adds the size of a 2D or cube texture, logs any other
 * resource type without counting it, and GetResourceManager returns the single instance.
 */
#include "Graphics/ResourceManager.h"

#include "Platform/Log.h"
#include "Platform/LogFile.h"
#include "Render/TextureMemory.h"

CResourceManager* GetResourceManager()
{
    return CResourceManager::GetInstance();
}

void CResourceManager::AddTexture(const char* strName, IDirect3DBaseTexture9* pTexture)
{
    D3DRESOURCETYPE type = pTexture->GetType();
    switch (type)
    {
    case D3DRTYPE_TEXTURE:
        m_nTotalMemory += GetTextureMemorySize(static_cast<IDirect3DTexture9*>(pTexture));
        break;
    case D3DRTYPE_CUBETEXTURE:
        m_nTotalMemory += GetCubeTextureMemorySize(static_cast<IDirect3DCubeTexture9*>(pTexture));
        break;
    default:
        LogPrintf(&g_MainLog, "CResourceManager: unknown texture type: %u\n", static_cast<unsigned>(type));
        break;
    }
}
