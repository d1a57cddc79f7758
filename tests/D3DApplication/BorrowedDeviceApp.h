#pragma once
// The framework on a test device, in wallpaper mode, with the back buffer's
// description filled in; it does not release the device it borrows.

#include "D3DApplication/D3DApplication.h"
#include "TestSupport/D3DTestDevice.h"

class CBorrowedDeviceApp : public CD3DApplication
{
public:
    explicit CBorrowedDeviceApp(D3DTestDevice& device) : CD3DApplication("")
    {
        m_pd3dDevice = device.Get();
        m_bWallpaperMode = true;
        IDirect3DSurface9* pBackBuffer = nullptr;
        device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &pBackBuffer);
        pBackBuffer->GetDesc(&m_BackBufferDesc);
        pBackBuffer->Release();
    }
    ~CBorrowedDeviceApp() override { m_pd3dDevice = nullptr; }
};
