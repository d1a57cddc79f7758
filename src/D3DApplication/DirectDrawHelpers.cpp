/*
 * DirectDraw helpers for an overlay presenter. They create surfaces from a small set of flags,
 * read overlay caps and pixel-format layout, lock surfaces, adjust overlay colour controls and
 * save a bitmap as a 24-bit BMP. CreateOverlaySurface builds a flipping video-memory overlay in
 * the first YUV format the driver accepts. It then fills a TOverlayPixelFormat through
 * GetSurfacePixelFormat, whose per-channel shift, max and loss come from LowestSetBit and
 * CountSetBits. The functions hold no state of their own.
 */
#include "DirectDrawHelpers.h"

#include "Platform/LogFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>

// Gives the position of the lowest 1 bit: 0x0000FF00 gives 8. A zero mask gives 0, the same as a
// mask with bit 0 set.
DWORD LowestSetBit(DWORD dwMask)
{
    if (!dwMask)
        return 0;
    DWORD dwBit = 0;
    while (!(dwMask & 1))
    {
        dwMask >>= 1;
        ++dwBit;
    }
    return dwBit;
}

DWORD CountSetBits(DWORD dwMask)
{
    DWORD dwCount = 0;
    // Each dwMask &= dwMask - 1 clears the lowest 1 bit, so the loop runs once per set bit; 0xF8
    // takes 5 rounds.
    for (; dwMask; dwMask &= dwMask - 1)
        ++dwCount;
    return dwCount;
}

HRESULT GetSurfacePixelFormat(IDirectDrawSurface7* pSurface, TOverlayPixelFormat* pFormat)
{
    *pFormat = {};
    pFormat->format.dwSize = sizeof(pFormat->format);
    HRESULT hr = pSurface->GetPixelFormat(&pFormat->format);
    if (FAILED(hr))
        return hr;
    const DWORD masks[4] = {pFormat->format.dwRBitMask, pFormat->format.dwGBitMask, pFormat->format.dwBBitMask,
                            pFormat->format.dwRGBAlphaBitMask};
    for (int i = 0; i < 4; ++i)
    {
        // Width is capped at 8 bits. A 5-bit mask 0xF800 gives shift 11, max 31 and loss 3, while
        // a zero mask such as a missing alpha gives shift 0, max 0 and loss 8.
        const DWORD dwBits = std::min<DWORD>(CountSetBits(masks[i]), 8);
        pFormat->shift[i] = static_cast<BYTE>(LowestSetBit(masks[i]));
        pFormat->max[i] = static_cast<BYTE>((1u << dwBits) - 1);
        pFormat->loss[i] = static_cast<BYTE>(8 - dwBits);
    }
    pFormat->dwBytesPerPixel = pFormat->format.dwRGBBitCount / 8;
    return hr;
}

HRESULT GetDirectDrawCaps(IDirectDraw7* pDirectDraw, DDCAPS* pCaps)
{
    *pCaps = {};
    pCaps->dwSize = sizeof(DDCAPS);
    return pDirectDraw->GetCaps(pCaps, nullptr);
}

HRESULT ReadOverlayCaps(IDirectDraw7* pDirectDraw, TOverlayCaps* pCaps)
{
    DDCAPS caps;
    HRESULT hr = GetDirectDrawCaps(pDirectDraw, &caps);
    if (FAILED(hr))
        return hr;
    pCaps->bOverlay = (caps.dwCaps & DDCAPS_OVERLAY) != 0;
    pCaps->bOverlayStretch = (caps.dwCaps & DDCAPS_OVERLAYSTRETCH) != 0;
    pCaps->bSourceColorKey = (caps.dwCKeyCaps & DDCKEYCAPS_SRCOVERLAY) != 0;
    pCaps->bDestColorKey = (caps.dwCKeyCaps & DDCKEYCAPS_DESTOVERLAY) != 0;
    pCaps->bColorControls = (caps.dwCaps2 & DDCAPS2_COLORCONTROLOVERLAY) != 0;
    pCaps->bCopyFourCC = (caps.dwCaps2 & DDCAPS2_COPYFOURCC) != 0;
    // DirectDraw reports stretch factors times 1000, so 1000 becomes 1.0.
    pCaps->fMinStretch = caps.dwMinOverlayStretch / 1000.0f;
    pCaps->fMaxStretch = caps.dwMaxOverlayStretch / 1000.0f;
    pCaps->bAlignBoundarySource = (caps.dwCaps & DDCAPS_ALIGNBOUNDARYSRC) != 0;
    pCaps->bAlignSizeSource = (caps.dwCaps & DDCAPS_ALIGNSIZESRC) != 0;
    pCaps->bAlignBoundaryDest = (caps.dwCaps & DDCAPS_ALIGNBOUNDARYDEST) != 0;
    pCaps->bAlignSizeDest = (caps.dwCaps & DDCAPS_ALIGNSIZEDEST) != 0;
    pCaps->dwAlignSizeDest = caps.dwAlignSizeDest;
    return hr;
}

HRESULT ClearDirectDrawSurface(IDirectDrawSurface7* pSurface)
{
    DDBLTFX fx = {};
    fx.dwSize = sizeof(fx);
    fx.dwFillColor = 0;
    return pSurface->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
}

HRESULT CreateDirectDrawSurface(IDirectDraw7* pDirectDraw, DWORD dwWidth, DWORD dwHeight, DWORD dwFlags,
                                IDirectDrawSurface7** ppSurface, DWORD dwFourCC)
{
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DDSD_CAPS;
    DWORD& dwCaps = desc.ddsCaps.dwCaps;
    // The primary surface takes its size from the display, so width and height are set only for
    // other surfaces.
    if (dwFlags & kSurfacePrimary)
    {
        dwCaps |= DDSCAPS_PRIMARYSURFACE;
    }
    else
    {
        desc.dwFlags |= DDSD_WIDTH | DDSD_HEIGHT;
        desc.dwWidth = dwWidth;
        desc.dwHeight = dwHeight;
    }
    if (dwFlags & kSurfaceOverlay)
        dwCaps |= DDSCAPS_OVERLAY;
    if (dwFlags & kSurfaceTexture)
    {
        dwCaps |= DDSCAPS_TEXTURE;
        DWORD dwLevels = 0;
        // Counts one mip level per halving of the shorter side while it is above 1: 256x64 gives
        // 6. A side of 1 gives no mip chain.
        for (DWORD dwSide = std::min(dwWidth, dwHeight); dwSide > 1; dwSide >>= 1)
            ++dwLevels;
        if (dwLevels > 0)
        {
            desc.dwFlags |= DDSD_MIPMAPCOUNT;
            desc.dwMipMapCount = dwLevels;
            dwCaps |= DDSCAPS_MIPMAP | DDSCAPS_COMPLEX;
        }
    }
    // A surface with none of the three roles is made offscreen plain.
    if (!(dwFlags & (kSurfacePrimary | kSurfaceOverlay | kSurfaceTexture)))
        dwCaps |= DDSCAPS_OFFSCREENPLAIN;
    if (dwFlags & kSurfaceBackBuffer)
    {
        desc.dwFlags |= DDSD_BACKBUFFERCOUNT;
        desc.dwBackBufferCount = 1;
        dwCaps |= DDSCAPS_FLIP | DDSCAPS_COMPLEX;
    }
    if (dwFlags & kSurfaceVideoMemory)
        dwCaps |= DDSCAPS_VIDEOMEMORY;
    if (dwFlags & kSurfaceSystemMemory)
        dwCaps |= DDSCAPS_SYSTEMMEMORY;
    // A FourCC takes precedence over kSurfaceRGB32; with neither, no pixel format is given.
    if (dwFourCC || (dwFlags & kSurfaceRGB32))
    {
        desc.dwFlags |= DDSD_PIXELFORMAT;
        DDPIXELFORMAT& format = desc.ddpfPixelFormat;
        format.dwSize = sizeof(format);
        if (dwFourCC)
        {
            format.dwFlags = DDPF_FOURCC;
            format.dwFourCC = dwFourCC;
        }
        else
        {
            format.dwFlags = DDPF_RGB;
            format.dwRGBBitCount = 32;
            format.dwRBitMask = 0x00FF0000;
            format.dwGBitMask = 0x0000FF00;
            format.dwBBitMask = 0x000000FF;
        }
    }
    *ppSurface = nullptr;
    HRESULT hr = pDirectDraw->CreateSurface(&desc, ppSurface, nullptr);
    // A failed clear is ignored, and the result is that of CreateSurface.
    if (SUCCEEDED(hr) && (dwFlags & kSurfaceClear))
        ClearDirectDrawSurface(*ppSurface);
    return hr;
}

int CreateOverlaySurface(IDirectDraw7* pDirectDraw, DWORD dwWidth, DWORD dwHeight, IDirectDrawSurface7** ppSurface,
                         TOverlayPixelFormat* pFormat)
{
    // UYVY is tried before YUY2. The returned index tells which format was used, and -1 means
    // neither.
    const DWORD fourCCs[] = {MAKEFOURCC('U', 'Y', 'V', 'Y'), MAKEFOURCC('Y', 'U', 'Y', '2')};
    for (int i = 0; i < 2; ++i)
    {
        if (SUCCEEDED(CreateDirectDrawSurface(
                pDirectDraw, dwWidth, dwHeight,
                kSurfaceOverlay | kSurfaceBackBuffer | kSurfaceVideoMemory | kSurfaceClear, ppSurface, fourCCs[i])))
        {
            GetSurfacePixelFormat(*ppSurface, pFormat);
            return i;
        }
    }
    LogPrintf(&g_MainLog, "Error while creating overlay no overlay formats support.\n");
    return -1;
}

void ClampToRange(LONG* pValue, LONG nMax)
{
    *pValue = std::clamp(*pValue, 0L, nMax);
}

// Returns the flags the driver reported, or 0 when they cannot be read; a zero dwWhich or delta
// only queries. fDelta counts steps: 1.5 on contrast adds 300, clamped to 0 to 20000, and 3 on hue
// adds lround(5.4) = 5. dwWhich must equal a single DDCOLOR flag to change a value.
DWORD AdjustOverlayColorControl(IDirectDrawColorControl* pControl, DWORD dwWhich, float fDelta)
{
    DDCOLORCONTROL controls = {};
    controls.dwSize = sizeof(controls);
    if (FAILED(pControl->GetColorControls(&controls)))
        return 0;
    const DWORD dwRead = controls.dwFlags;
    if (!dwWhich || fDelta == 0.0f)
        return dwRead;
    // Each control: its field, the size of one step and its largest value.
    const struct
    {
        DWORD dwFlag;
        LONG* pValue;
        float fStep;
        LONG nMax;
    } kControls[] = {
        {DDCOLOR_BRIGHTNESS, &controls.lBrightness, 100.0f, 10000},
        {DDCOLOR_CONTRAST, &controls.lContrast, 200.0f, 20000},
        {DDCOLOR_HUE, &controls.lHue, 1.8f, 180},
        {DDCOLOR_SATURATION, &controls.lSaturation, 200.0f, 20000},
        {DDCOLOR_SHARPNESS, &controls.lSharpness, 0.1f, 10},
        {DDCOLOR_GAMMA, &controls.lGamma, 5.0f, 500},
    };
    for (const auto& control : kControls)
    {
        if (control.dwFlag != dwWhich)
            continue;
        *control.pValue += std::lround(fDelta * control.fStep);
        // The hue is an angle from -180 to 180 degrees; the others start at 0.
        if (dwWhich == DDCOLOR_HUE)
            *control.pValue = std::clamp(*control.pValue, -control.nMax, control.nMax);
        else
            ClampToRange(control.pValue, control.nMax);
    }
    // Only the chosen flag is set, so just that field is applied.
    controls.dwFlags = dwWhich;
    pControl->SetColorControls(&controls);
    return dwRead;
}

// Returns the surface memory with its pitch in bytes, or null when locking fails; the caller must
// Unlock the surface.
void* LockSurfacePitch(IDirectDrawSurface7* pSurface, LONG* pPitch)
{
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof(desc);
    if (FAILED(pSurface->Lock(nullptr, &desc, DDLOCK_WRITEONLY | DDLOCK_WAIT, nullptr)))
        return nullptr;
    *pPitch = desc.lPitch;
    return desc.lpSurface;
}

// Writes a bottom-up 24-bit BMP, since a positive biHeight makes GetDIBits return rows from the
// bottom. A width of 5 needs 15 bytes per row, padded to 16.
bool SaveBitmapFile(HDC hDC, const char* pszPath, HBITMAP hBitmap, int nWidth, int nHeight)
{
    if (nWidth <= 0 || nHeight <= 0)
        return false;
    // BMP rows are padded to whole 32-bit words; the file's sizes are 32-bit.
    const uint64_t nRowBytes = (static_cast<uint64_t>(nWidth) * 3 + 3) & ~uint64_t(3);
    const uint64_t nAllBytes = nRowBytes * static_cast<uint64_t>(nHeight);
    // The whole file size must fit in the DWORD bfSize.
    if (nAllBytes > MAXDWORD - sizeof(BITMAPFILEHEADER) - sizeof(BITMAPINFOHEADER))
        return false;
    const DWORD dwPixelBytes = static_cast<DWORD>(nAllBytes);
    BITMAPINFOHEADER info = {};
    info.biSize = sizeof(info);
    info.biWidth = nWidth;
    info.biHeight = nHeight;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    info.biSizeImage = dwPixelBytes;
    // Up to 4 GB that this machine may not have: no memory, no file.
    const std::unique_ptr<BYTE[]> pixels(new (std::nothrow) BYTE[dwPixelBytes]());
    if (!pixels || !GetDIBits(hDC, hBitmap, 0, static_cast<UINT>(nHeight), pixels.get(),
                              reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS))
        return false;

    BITMAPFILEHEADER header = {};
    header.bfType = 0x4D42; // "BM"
    header.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
    header.bfSize = header.bfOffBits + dwPixelBytes;
    FILE* pFile = fopen(pszPath, "wb");
    if (!pFile)
        return false;
    const bool bWritten = fwrite(&header, sizeof(header), 1, pFile) == 1 &&
                          fwrite(&info, sizeof(info), 1, pFile) == 1 &&
                          fwrite(pixels.get(), 1, dwPixelBytes, pFile) == dwPixelBytes;
    // fclose is checked too, because buffered data can fail to write only when the file is closed.
    return fclose(pFile) == 0 && bWritten;
}
