/*
 * Creates Direct3D textures from files in the main storage. Each file is read whole into memory
 * and closed, then the bytes go to one of the render device's in-memory creators. Every function
 * returns null when the file cannot be opened or read, or when creation fails.
 */
#include "Render/DXUtil.h"

#include "Storage/MainStorage.h"
#include "Render/RenderDevice.h"

#include <functional>
#include <memory>

namespace
{
// Reads the whole file through the main storage and hands its bytes to one
// of the render device's counting creators.
template <class T, class Create>
T* CreateFromStorage(const std::string& name, Create create)
{
    Storage::IStorageFile* pFile = GetMainStorage()->Open(name);
    if (!pFile)
        return nullptr;
    uint32_t size = pFile->GetSize();
    // A zero-size file still gets a one-byte buffer, so the pointer is valid; a failed allocation
    // leaves it null and counts as a failed read.
    std::unique_ptr<char[]> data(new (std::nothrow) char[size ? size : 1]);
    bool bRead = data && pFile->Read(data.get(), size);
    // The file is closed before creation, whatever the read gave.
    GetMainStorage()->Close(pFile);
    T* pTexture = nullptr;
    if (!bRead || FAILED(create(*GetRenderDevice(), data.get(), size, &pTexture)))
        return nullptr;
    return pTexture;
}
}

namespace DXUtil
{
IDirect3DTexture9* CreateTextureFromStorage(const std::string& name)
{
    return CreateFromStorage<IDirect3DTexture9>(name, std::mem_fn(&RenderDevice::CreateTextureFromFileInMemory));
}

IDirect3DCubeTexture9* CreateCubeTextureFromStorage(const std::string& name)
{
    return CreateFromStorage<IDirect3DCubeTexture9>(name,
                                                    std::mem_fn(&RenderDevice::CreateCubeTextureFromFileInMemory));
}

IDirect3DTexture9* CreateTextureFromStorageSized(const std::string& name, D3DXIMAGE_INFO* pInfo)
{
    // pInfo goes to the Ex creator, along with fixed size and level arguments, for it to fill in.
    return CreateFromStorage<IDirect3DTexture9>(
        name, [pInfo](RenderDevice& rd, LPCVOID pData, UINT size, IDirect3DTexture9** ppTexture) {
            return rd.CreateTextureFromFileInMemoryEx(pData, size, 512, 256, 1, D3DFMT_UNKNOWN, D3DX_DEFAULT,
                                                      D3DX_DEFAULT, pInfo, ppTexture);
        });
}
}
