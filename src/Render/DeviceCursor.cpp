/*
 * Turns a Windows cursor into a 32-bit Direct3D scratch surface and installs it as the device's
 * hardware cursor. CreateCursorSurface gets the cursor's mask and colour bitmaps from GetIconInfo
 * and reads them through ReadBits as bottom-up arrays of 32-bit pixels. It then writes one ARGB
 * pixel per cursor pixel into a locked surface. SetDeviceCursorFromIcon passes that surface and
 * the hot spot to the device and drops its own reference. Two RAII helpers free the icon bitmaps
 * and the memory DC on every return path.
 */
#include "Render/DeviceCursor.h"

#include <memory>
#include <vector>

namespace
{
// GetIconInfo makes new bitmaps that the caller must delete, so the destructor deletes whichever
// handles were filled on every exit from CreateCursorSurface.
struct TIconBitmaps
{
    ICONINFO info = {};
    ~TIconBitmaps()
    {
        if (info.hbmMask)
            DeleteObject(info.hbmMask);
        if (info.hbmColor)
            DeleteObject(info.hbmColor);
    }
};

// Lets unique_ptr own the memory DC, so ReadBits deletes it on both its success and failure
// returns.
struct TDcDeleter
{
    void operator()(HDC hdc) const { DeleteDC(hdc); }
};
using DcPtr = std::unique_ptr<std::remove_pointer<HDC>::type, TDcDeleter>;

// The bitmap's pixels as 32-bit bottom-up rows.
bool ReadBits(HBITMAP hBitmap, LONG width, LONG height, std::vector<DWORD>& bits)
{
    DcPtr dc(CreateCompatibleDC(nullptr));
    if (!dc)
        return false;
    // A positive biHeight asks GetDIBits for bottom-up rows, so index 0 of bits is the bitmap's
    // last row.
    BITMAPINFO bmi = {};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = width;
    bmi.bmiHeader.biHeight = height;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    // One DWORD per pixel; the function returns false when GetDIBits copies no rows.
    bits.assign(static_cast<size_t>(width) * height, 0);
    return GetDIBits(dc.get(), hBitmap, 0, height, bits.data(), &bmi, DIB_RGB_COLORS) != 0;
}
}

HRESULT CreateCursorSurface(IDirect3DDevice9* pDevice, HCURSOR hCursor, IDirect3DSurface9** ppSurface,
                            POINT* pHotSpot)
{
    *ppSurface = nullptr;
    TIconBitmaps icon;
    BITMAP mask = {};
    // A failed GetObjectA on the mask fails the whole call, just as a failed GetIconInfo does.
    if (!GetIconInfo(hCursor, &icon.info) || !GetObjectA(icon.info.hbmMask, sizeof(mask), &mask))
        return E_FAIL;
    // Without a colour bitmap the mask holds the AND mask above the XOR image.
    bool bMonochrome = icon.info.hbmColor == nullptr;
    LONG width = mask.bmWidth;
    // A 32x64 monochrome mask gives a 32x32 cursor; a colour cursor uses the mask's height as it
    // is.
    LONG height = bMonochrome ? mask.bmHeight / 2 : mask.bmHeight;
    if (width <= 0 || height <= 0)
        return E_FAIL;

    std::vector<DWORD> maskBits, colorBits;
    // The mask is read at its full height, so for a monochrome cursor maskBits also holds the XOR
    // half that serves as its colour.
    if (!ReadBits(icon.info.hbmMask, width, mask.bmHeight, maskBits) ||
        (!bMonochrome && !ReadBits(icon.info.hbmColor, width, height, colorBits)))
        return E_FAIL;

    IDirect3DSurface9* pSurface = nullptr;
    // SetCursorProperties takes an A8R8G8B8 surface, which also holds the per-pixel alpha built
    // below.
    HRESULT hr = pDevice->CreateOffscreenPlainSurface(width, height, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH, &pSurface,
                                                      nullptr);
    if (FAILED(hr))
        return hr;
    D3DLOCKED_RECT locked;
    hr = pSurface->LockRect(&locked, nullptr, 0);
    if (FAILED(hr))
    {
        // The surface is released on a lock failure, so the out pointer stays null.
        pSurface->Release();
        return hr;
    }
    for (LONG y = 0; y < height; ++y)
    {
        // Bottom-up rows: the top row of the cursor is the last one read.
        const DWORD* maskRow = &maskBits[static_cast<size_t>(mask.bmHeight - 1 - y) * width];
        // For a monochrome 32x32 cursor, row y of the XOR image is at bottom-up index 31 - y,
        // which falls in the lower half of the 64-row mask.
        const DWORD* colorRow = bMonochrome ? &maskBits[static_cast<size_t>(height - 1 - y) * width]
                                            : &colorBits[static_cast<size_t>(height - 1 - y) * width];
        // Rows are stepped by Pitch, which may be wider than width * 4.
        auto* dest = reinterpret_cast<DWORD*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch);
        for (LONG x = 0; x < width; ++x)
            dest[x] = maskRow[x] ? 0 : (colorRow[x] | 0xFF000000u);
    }
    pSurface->UnlockRect();
    pHotSpot->x = static_cast<LONG>(icon.info.xHotspot);
    pHotSpot->y = static_cast<LONG>(icon.info.yHotspot);
    *ppSurface = pSurface;
    return S_OK;
}

HRESULT SetDeviceCursorFromIcon(IDirect3DDevice9* pDevice, HCURSOR hCursor)
{
    IDirect3DSurface9* pSurface = nullptr;
    POINT hotSpot;
    HRESULT hr = CreateCursorSurface(pDevice, hCursor, &pSurface, &hotSpot);
    if (FAILED(hr))
        return hr;
    hr = pDevice->SetCursorProperties(hotSpot.x, hotSpot.y, pSurface);
    // The reference from CreateCursorSurface is dropped whatever SetCursorProperties returns.
    pSurface->Release();
    return hr;
}
