#pragma once
// A 4 x 4 managed A8R8G8B8 texture of one colour; null when the device
// refuses it. The caller releases it.

#include <d3d9.h>

inline IDirect3DTexture9* SolidTexture(IDirect3DDevice9* pDevice, D3DCOLOR color)
{
    IDirect3DTexture9* pTexture = nullptr;
    if (FAILED(pDevice->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &pTexture, nullptr)))
        return nullptr;
    D3DLOCKED_RECT locked;
    pTexture->LockRect(0, &locked, nullptr, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            reinterpret_cast<DWORD*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch)[x] = color;
    pTexture->UnlockRect(0);
    return pTexture;
}
