/*
 * Copies a render-target surface into a system-memory surface with GetRenderTargetData, locks that
 * copy read-only and flattens it row by row into colours with the top byte cleared. Pixel readers
 * take one entry of the whole-surface copy. Back-buffer readers first fetch back buffer 0 of swap
 * chain 0 and release it afterwards. A pixel reader that cannot read returns a fixed colour
 * instead.
 */
#pragma once
// Reads render-target pixels back through system memory, colour only (alpha
// masked off).

#include <d3d9.h>

#include <vector>

// Every pixel of the surface row by row, colour only; empty when any step
// fails.
inline std::vector<D3DCOLOR> ReadSurfacePixels(IDirect3DDevice9* pDevice, IDirect3DSurface9* pSurface)
{
    std::vector<D3DCOLOR> pixels;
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
            for (UINT y = 0; y < desc.Height; ++y)
            {
                // Pitch counts bytes per row and can exceed Width × 4, so each row is stepped in
                // bytes before being read as 4-byte pixels.
                const DWORD* pRow =
                    reinterpret_cast<const DWORD*>(static_cast<const BYTE*>(locked.pBits) + y * locked.Pitch);
                for (UINT x = 0; x < desc.Width; ++x)
                    pixels.push_back(pRow[x] & 0x00FFFFFF);
            }
            pCopy->UnlockRect();
        }
    }
    // The copy is released whether or not the later steps worked; it stays null only when it was
    // never made.
    if (pCopy)
        pCopy->Release();
    return pixels;
}

inline D3DCOLOR ReadSurfacePixel(IDirect3DDevice9* pDevice, IDirect3DSurface9* pSurface, UINT x, UINT y)
{
    D3DSURFACE_DESC desc;
    const std::vector<D3DCOLOR> pixels = ReadSurfacePixels(pDevice, pSurface);
    if (pixels.empty() || FAILED(pSurface->GetDesc(&desc)))
        return 0xDEADBEEF & 0x00FFFFFF;
    // Pixels are stored row by row, so at width 640 the pixel (3, 2) is entry 2 × 640 + 3 = 1283.
    return pixels[y * desc.Width + x];
}

// The whole back buffer as ReadSurfacePixels gives it.
inline std::vector<D3DCOLOR> ReadBackBufferPixels(IDirect3DDevice9* pDevice)
{
    IDirect3DSurface9* pBack = nullptr;
    if (FAILED(pDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &pBack)))
        return {};
    std::vector<D3DCOLOR> pixels = ReadSurfacePixels(pDevice, pBack);
    pBack->Release();
    return pixels;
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
