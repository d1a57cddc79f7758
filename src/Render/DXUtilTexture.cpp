#include "Render/DXUtil.h"

#include "Storage/MainStorage.h"
#include "Render/RenderDevice.h"

#include <memory>

namespace
{
// Reads the whole file through the main storage and hands it to one of the
// render device's counting creators.
template <class T>
T* CreateFromStorage(const std::string& name, HRESULT (RenderDevice::*create)(LPCVOID, UINT, T**))
{
    Storage::IStorageFile* pFile = GetMainStorage()->Open(name);
    if (!pFile)
        return nullptr;
    uint32_t size = pFile->GetSize();
    std::unique_ptr<char[]> data(new (std::nothrow) char[size ? size : 1]);
    bool bRead = data && pFile->Read(data.get(), size);
    GetMainStorage()->Close(pFile);
    T* pTexture = nullptr;
    if (!bRead || FAILED((GetRenderDevice()->*create)(data.get(), size, &pTexture)))
        return nullptr;
    return pTexture;
}
}

namespace DXUtil
{
IDirect3DTexture9* CreateTextureFromStorage(const std::string& name)
{
    return CreateFromStorage(name, &RenderDevice::CreateTextureFromFileInMemory);
}

IDirect3DCubeTexture9* CreateCubeTextureFromStorage(const std::string& name)
{
    return CreateFromStorage(name, &RenderDevice::CreateCubeTextureFromFileInMemory);
}
}
