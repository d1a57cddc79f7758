#pragma once
// Reads one pixel of a render-target surface back through system memory,
// colour only (alpha masked off); 0xDEADBEEF's colour when any step fails.

#include <d3d9.h>

inline D3DCOLOR ReadSurfacePixel(IDirect3DDevice9* pDevice, IDirect3DSurface9* pSurface, UINT x, UINT y)
{
    D3DCOLOR color = 0xDEADBEEF;
    D3DSURFACE_DESC desc;
    IDirect3DSurface9* pCopy = nullptr;
    if (SUCCEEDED(pSurface->GetDesc(&desc)) &&
        SUCCEEDED(pDevice->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &pCopy,
                                                       nullptr)) &&
        SUCCEEDED(pDevice->GetRenderTargetData(pSurface, pCopy)))
    {
        D3DLOCKED_RECT locked;
        if (SUCCEEDED(pCopy->LockRect(&locked, nullptr, D3DLOCK_READONLY)))
        {
            color = reinterpret_cast<const DWORD*>(static_cast<const BYTE*>(locked.pBits) + y * locked.Pitch)[x];
            pCopy->UnlockRect();
        }
    }
    if (pCopy)
        pCopy->Release();
    return color & 0x00FFFFFF;
}

inline D3DCOLOR ReadBackBufferPixel(IDirect3DDevice9* pDevice, UINT x, UINT y)
{
    IDirect3DSurface9* pBack = nullptr;
    if (FAILED(pDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &pBack)))
        return 0xDEADBEEF & 0x00FFFFFF;
    D3DCOLOR color = ReadSurfacePixel(pDevice, pBack, x, y);
    pBack->Release();
    return color;
}
