#pragma once
// A Direct3D texture created on first use (GetTexture) and, unless it lives
// in the managed pool, released before every device reset and created again
// on the next use (with undefined contents). Shared by reference count.
//
//   CManagedTexture* p = new CManagedTexture(w, h, 1, D3DUSAGE_RENDERTARGET,
//                                            D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT);
//   p->AddRef();
//   IDirect3DTexture9* t = p->GetTexture();   // null when creation failed
//   p->Release();                             // the last one deletes it

#include "Graphics/RefCounter.h"
#include "Render/DeviceObject.h"

#include <d3d9.h>

#include <cstdint>

class CManagedTexture : public CDeviceObject, public RefCounter
{
public:
    // The level count is not used: the texture always has one level.
    CManagedTexture(uint32_t width, uint32_t height, uint32_t levels, D3DFORMAT format, DWORD usage, D3DPOOL pool);
    ~CManagedTexture() override;

    CManagedTexture(const CManagedTexture&) = delete;
    CManagedTexture& operator=(const CManagedTexture&) = delete;

    // Creates the texture when there is none; a failure is kept as the last
    // result and retried at the next call.
    IDirect3DTexture9* GetTexture();
    HRESULT GetLastResult() const { return m_hrLastResult; }

    void OnLostDevice() override;

    uint32_t GetWidth() const { return m_nWidth; }
    uint32_t GetHeight() const { return m_nHeight; }
    D3DFORMAT GetFormat() const { return m_Format; }

private:
    void ReleaseTexture();

    IDirect3DTexture9* m_pTexture = nullptr;
    uint32_t m_nWidth;
    uint32_t m_nHeight;
    uint32_t m_nLevels = 1;
    D3DFORMAT m_Format;
    DWORD m_dwUsage;
    D3DPOOL m_Pool;
    bool m_bManaged;
    HRESULT m_hrLastResult = S_OK;
};
