/*
 * CFakeDirectDraw hands itself out through the function that Use returns. Every CreateSurface it
 * answers adds a CFakeSurface to m_Surfaces in creation order, back buffers included, so
 * Surface(i) finds the i-th one later. The driver and each surface count references separately:
 * the driver starts at one for itself, each surface at one for its creator, and a chain's back
 * buffer at zero. Tests change public fields between calls (caps, refused FourCC codes, loss
 * flags) to steer what the next call returns, then read the counters and the recorded arguments.
 * SetupOverlayWallpaper wires a driver into an application's desktop set-up, and CFakeColorControl
 * stands alone for the colour controls.
 */
#pragma once
// A display driver with overlays, which Wine's DirectDraw does not have:
// DirectDraw 7, its surfaces and the overlay colour controls as far as the
// desktop presenters use them. Surfaces keep their pixels in memory and
// record what was asked of them; calls the presenters never make give
// E_NOTIMPL.
//
//   CFakeDirectDraw driver;
//   driver.m_Caps.dwCaps = DDCAPS_OVERLAY | DDCAPS_OVERLAYSTRETCH;
//   OverlayRenderer overlay(driver.Use());   // the renderer's DirectDrawCreateEx
//
// The driver owns its surfaces: Release only counts, so a test can check
// that every reference handed out was given back.

#include <ddraw.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

// Locks expose m_Memory directly and fills write into it, while flips, restores and overlay
// updates only count and record their arguments.
class CFakeSurface : public IDirectDrawSurface7
{
public:
    // The size comes from the arguments, not from desc, so a primary can be given the screen's
    // size. Bytes per pixel are 2 for any FourCC format, otherwise the RGB bit count over 8, or 4
    // when no count is set. For example, 64 pixels wide at 32 bits gives a pitch of 64*4+16 = 272.
    CFakeSurface(const DDSURFACEDESC2& desc, DWORD dwWidth, DWORD dwHeight) : m_Desc(desc)
    {
        m_Desc.dwWidth = dwWidth;
        m_Desc.dwHeight = dwHeight;
        const DDPIXELFORMAT& format = m_Desc.ddpfPixelFormat;
        const DWORD dwBytes =
            (format.dwFlags & DDPF_FOURCC) ? 2 : (format.dwRGBBitCount ? format.dwRGBBitCount / 8 : 4);
        // A pitch wider than the row, as drivers give.
        m_nPitch = static_cast<LONG>(dwWidth * dwBytes + 16);
        // Filled with 0xEE so that bytes nobody wrote differ from zeros that were written.
        m_Memory.assign(static_cast<size_t>(m_nPitch) * dwHeight, 0xEE);
    }

    // The surface's row y as far as the frame's width goes.
    const uint8_t* Row(DWORD y) const { return m_Memory.data() + y * m_nPitch; }

    DDSURFACEDESC2 m_Desc;
    std::vector<uint8_t> m_Memory;
    LONG m_nPitch = 0;
    // Starts at one for the reference CreateSurface returns. Release never frees the surface, so
    // the count stays readable, and AllReleased expects it back at zero.
    LONG m_nReferences = 1;
    // Set only on a surface created with a back-buffer count; the back buffer is owned by the
    // driver's list like any other surface.
    CFakeSurface* m_pBackBuffer = nullptr;
    // While set, IsLost reports DDERR_SURFACELOST; only a Restore that succeeds clears it.
    bool m_bLost = false;
    // Makes every Restore fail with DDERR_WRONGMODE, so a loss lasts.
    bool m_bRestoreFails = false;
    int m_nFills = 0;
    int m_nFlips = 0;
    int m_nLocks = 0;
    int m_nUnlocks = 0;
    int m_nRestores = 0;
    // The flags of the most recent Lock only.
    DWORD m_dwLockFlags = 0;
    int m_nOverlayUpdates = 0;
    // This field and the next three hold copies of the most recent UpdateOverlay's arguments, so a
    // test can check them after the caller's values are gone.
    RECT m_OverlaySource = {};
    IDirectDrawSurface7* m_pOverlayDest = nullptr;
    DWORD m_dwOverlayFlags = 0;
    DDOVERLAYFX m_OverlayFx = {};

    STDMETHODIMP QueryInterface(REFIID, void** ppv) override
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++m_nReferences); }
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--m_nReferences); }

    // Only colour fills are served. Each row gets the fill colour's low byte over the pitch minus
    // the 16 padding bytes; for example, a colour of 0x12345678 writes 0x78 into every byte.
    STDMETHODIMP Blt(LPRECT, LPDIRECTDRAWSURFACE7, LPRECT, DWORD dwFlags, LPDDBLTFX pFx) override
    {
        if (!(dwFlags & DDBLT_COLORFILL) || !pFx)
            return E_NOTIMPL;
        ++m_nFills;
        for (DWORD y = 0; y < m_Desc.dwHeight; ++y)
            std::fill_n(m_Memory.begin() + y * m_nPitch, m_nPitch - 16, static_cast<uint8_t>(pFx->dwFillColor));
        return DD_OK;
    }
    // Only counts; the chain's surfaces keep their own memory, and nothing is swapped.
    STDMETHODIMP Flip(LPDIRECTDRAWSURFACE7, DWORD) override
    {
        ++m_nFlips;
        return DD_OK;
    }
    // Succeeds only for a back-buffer request on a chain that has one. The AddRef gives the caller
    // a reference of its own to release, on top of the back buffer's count that starts at zero.
    STDMETHODIMP GetAttachedSurface(LPDDSCAPS2 pCaps, LPDIRECTDRAWSURFACE7* ppSurface) override
    {
        if (!(pCaps->dwCaps & DDSCAPS_BACKBUFFER) || !m_pBackBuffer)
            return DDERR_NOTFOUND;
        m_pBackBuffer->AddRef();
        *ppSurface = m_pBackBuffer;
        return DD_OK;
    }
    STDMETHODIMP GetPixelFormat(LPDDPIXELFORMAT pFormat) override
    {
        *pFormat = m_Desc.ddpfPixelFormat;
        return DD_OK;
    }
    STDMETHODIMP GetSurfaceDesc(LPDDSURFACEDESC2 pDesc) override
    {
        *pDesc = m_Desc;
        return DD_OK;
    }
    STDMETHODIMP IsLost() override { return m_bLost ? DDERR_SURFACELOST : DD_OK; }
    // Any rectangle and any flags give the whole surface: the description, with lpSurface at the
    // start of m_Memory and the padded pitch. Locks are counted apart from Unlocks, so a test can
    // see that they pair.
    STDMETHODIMP Lock(LPRECT, LPDDSURFACEDESC2 pDesc, DWORD dwFlags, HANDLE) override
    {
        ++m_nLocks;
        m_dwLockFlags = dwFlags;
        *pDesc = m_Desc;
        pDesc->lpSurface = m_Memory.data();
        pDesc->lPitch = m_nPitch;
        return DD_OK;
    }
    // Counted even when it fails; a successful restore clears the loss.
    STDMETHODIMP Restore() override
    {
        ++m_nRestores;
        if (m_bRestoreFails)
            return DDERR_WRONGMODE;
        m_bLost = false;
        return DD_OK;
    }
    STDMETHODIMP Unlock(LPRECT) override
    {
        ++m_nUnlocks;
        return DD_OK;
    }
    // Copies *pSource and *pFx, so callers must pass both as non-null.
    STDMETHODIMP UpdateOverlay(LPRECT pSource, LPDIRECTDRAWSURFACE7 pDest, LPRECT, DWORD dwFlags,
                               LPDDOVERLAYFX pFx) override
    {
        ++m_nOverlayUpdates;
        m_OverlaySource = *pSource;
        m_pOverlayDest = pDest;
        m_dwOverlayFlags = dwFlags;
        m_OverlayFx = *pFx;
        return DD_OK;
    }

    // Each method from here to the end of the class answers E_NOTIMPL and changes nothing, so a
    // call to one shows up only as a failed result.
    STDMETHODIMP AddAttachedSurface(LPDIRECTDRAWSURFACE7) override { return E_NOTIMPL; }
    STDMETHODIMP AddOverlayDirtyRect(LPRECT) override { return E_NOTIMPL; }
    STDMETHODIMP BltBatch(LPDDBLTBATCH, DWORD, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP BltFast(DWORD, DWORD, LPDIRECTDRAWSURFACE7, LPRECT, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP DeleteAttachedSurface(DWORD, LPDIRECTDRAWSURFACE7) override { return E_NOTIMPL; }
    STDMETHODIMP EnumAttachedSurfaces(LPVOID, LPDDENUMSURFACESCALLBACK7) override { return E_NOTIMPL; }
    STDMETHODIMP EnumOverlayZOrders(DWORD, LPVOID, LPDDENUMSURFACESCALLBACK7) override { return E_NOTIMPL; }
    STDMETHODIMP GetBltStatus(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetCaps(LPDDSCAPS2) override { return E_NOTIMPL; }
    STDMETHODIMP GetClipper(LPDIRECTDRAWCLIPPER*) override { return E_NOTIMPL; }
    STDMETHODIMP GetColorKey(DWORD, LPDDCOLORKEY) override { return E_NOTIMPL; }
    STDMETHODIMP GetDC(HDC*) override { return E_NOTIMPL; }
    STDMETHODIMP GetFlipStatus(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetOverlayPosition(LPLONG, LPLONG) override { return E_NOTIMPL; }
    STDMETHODIMP GetPalette(LPDIRECTDRAWPALETTE*) override { return E_NOTIMPL; }
    STDMETHODIMP Initialize(LPDIRECTDRAW, LPDDSURFACEDESC2) override { return E_NOTIMPL; }
    STDMETHODIMP ReleaseDC(HDC) override { return E_NOTIMPL; }
    STDMETHODIMP SetClipper(LPDIRECTDRAWCLIPPER) override { return E_NOTIMPL; }
    STDMETHODIMP SetColorKey(DWORD, LPDDCOLORKEY) override { return E_NOTIMPL; }
    STDMETHODIMP SetOverlayPosition(LONG, LONG) override { return E_NOTIMPL; }
    STDMETHODIMP SetPalette(LPDIRECTDRAWPALETTE) override { return E_NOTIMPL; }
    STDMETHODIMP UpdateOverlayDisplay(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP UpdateOverlayZOrder(DWORD, LPDIRECTDRAWSURFACE7) override { return E_NOTIMPL; }
    STDMETHODIMP GetDDInterface(LPVOID*) override { return E_NOTIMPL; }
    STDMETHODIMP PageLock(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP PageUnlock(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP SetSurfaceDesc(LPDDSURFACEDESC2, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP SetPrivateData(REFGUID, LPVOID, DWORD, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetPrivateData(REFGUID, LPVOID, LPDWORD) override { return E_NOTIMPL; }
    STDMETHODIMP FreePrivateData(REFGUID) override { return E_NOTIMPL; }
    STDMETHODIMP GetUniquenessValue(LPDWORD) override { return E_NOTIMPL; }
    STDMETHODIMP ChangeUniquenessValue() override { return E_NOTIMPL; }
    STDMETHODIMP SetPriority(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetPriority(LPDWORD) override { return E_NOTIMPL; }
    STDMETHODIMP SetLOD(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetLOD(LPDWORD) override { return E_NOTIMPL; }
};

// Between calls, the driver's behaviour comes from the public fields that tests set; its surfaces
// stay in m_Surfaces until the driver is destroyed.
class CFakeDirectDraw : public IDirectDraw7
{
public:
    // The screen the primary surface covers.
    static constexpr DWORD SCREEN_WIDTH = 64;
    // Any surface with DDSCAPS_PRIMARYSURFACE gets this size, whatever width and height were asked
    // for.
    static constexpr DWORD SCREEN_HEIGHT = 48;

    CFakeDirectDraw()
    {
        // Overlay with stretching and a destination colour key by default; clearing dwCaps makes
        // the overlay unavailable to the next set-up.
        m_Caps.dwCaps = DDCAPS_OVERLAY | DDCAPS_OVERLAYSTRETCH;
        m_Caps.dwCKeyCaps = DDCKEYCAPS_DESTOVERLAY;
    }

    // What DirectDrawCreateEx hands out; one driver at a time.
    using CreateFn = HRESULT(WINAPI*)(GUID*, void**, REFIID, IUnknown*);
    // Stores this driver in s_pCurrent and returns a lambda without captures, which converts to
    // the plain function pointer type. Each call through it counts a creation and adds a reference
    // that the caller must release. A later Use on another driver also redirects calls made
    // through functions returned earlier.
    CreateFn Use()
    {
        s_pCurrent = this;
        return [](GUID*, void** ppDirectDraw, REFIID, IUnknown*) -> HRESULT {
            ++s_pCurrent->m_nCreations;
            s_pCurrent->AddRef();
            *ppDirectDraw = s_pCurrent;
            return DD_OK;
        };
    }

    // Every reference handed out has been given back.
    bool AllReleased() const
    {
        // One reference is the driver's own; every surface, back buffers included, must be down to
        // zero. For example, a primary made and released once goes from 1 to 0.
        if (m_nReferences != 1)
            return false;
        for (const auto& pSurface : m_Surfaces)
        {
            if (pSurface->m_nReferences != 0)
                return false;
        }
        return true;
    }

    // Indexed in creation order; past the end it gives nullptr, which is what stops a loop over
    // Surface(i).
    CFakeSurface* Surface(size_t i) const { return i < m_Surfaces.size() ? m_Surfaces[i].get() : nullptr; }

    DDCAPS m_Caps = {};
    // FourCC codes that CreateSurface refuses with DDERR_INVALIDPIXELFORMAT, checked only when the
    // request sets both DDSD_PIXELFORMAT and DDPF_FOURCC.
    std::set<DWORD> m_RefusedFourCCs;
    // Every description asked for, in call order, refused ones included.
    std::vector<DDSURFACEDESC2> m_Requests;
    // The times DirectDrawCreateEx handed the driver out.
    int m_nCreations = 0;
    // The back buffers made from now on are lost, and no restore brings
    // them back (a display mode that changes again and again).
    bool m_bBackBuffersLost = false;
    HWND m_hCooperationWindow = nullptr;
    DWORD m_dwCooperation = 0;
    // The dwSize the caller put in its caps structure, recorded even when GetCaps refuses it.
    DWORD m_dwCapsSizeAsked = 0;
    LONG m_nReferences = 1;

    STDMETHODIMP QueryInterface(REFIID, void** ppv) override
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++m_nReferences); }
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--m_nReferences); }

    // The request is recorded before anything is refused, and a request without a pixel format
    // gets 32-bit RGB. Each chain takes at most two slots, however many back buffers were asked
    // for. For example, a primary followed by an overlay chain gives index 0 for the primary, 1
    // for the overlay and 2 for its back buffer.
    STDMETHODIMP CreateSurface(LPDDSURFACEDESC2 pDesc, LPDIRECTDRAWSURFACE7* ppSurface, IUnknown*) override
    {
        m_Requests.push_back(*pDesc);
        const DDPIXELFORMAT& format = pDesc->ddpfPixelFormat;
        if ((pDesc->dwFlags & DDSD_PIXELFORMAT) && (format.dwFlags & DDPF_FOURCC) &&
            m_RefusedFourCCs.count(format.dwFourCC))
            return DDERR_INVALIDPIXELFORMAT;
        DDSURFACEDESC2 desc = *pDesc;
        if (!(desc.dwFlags & DDSD_PIXELFORMAT))
        {
            desc.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
            desc.ddpfPixelFormat.dwFlags = DDPF_RGB;
            desc.ddpfPixelFormat.dwRGBBitCount = 32;
            desc.ddpfPixelFormat.dwRBitMask = 0x00FF0000;
            desc.ddpfPixelFormat.dwGBitMask = 0x0000FF00;
            desc.ddpfPixelFormat.dwBBitMask = 0x000000FF;
        }
        const bool bPrimary = (desc.ddsCaps.dwCaps & DDSCAPS_PRIMARYSURFACE) != 0;
        CFakeSurface* pSurface =
            Add(desc, bPrimary ? SCREEN_WIDTH : desc.dwWidth, bPrimary ? SCREEN_HEIGHT : desc.dwHeight);
        if ((desc.dwFlags & DDSD_BACKBUFFERCOUNT) && desc.dwBackBufferCount > 0)
        {
            // The chain's back buffer lives as long as the chain.
            pSurface->m_pBackBuffer = Add(desc, desc.dwWidth, desc.dwHeight);
            // Zero because only the chain holds it; GetAttachedSurface raises the count for each
            // caller.
            pSurface->m_pBackBuffer->m_nReferences = 0;
            pSurface->m_pBackBuffer->m_bLost = pSurface->m_pBackBuffer->m_bRestoreFails = m_bBackBuffersLost;
        }
        *ppSurface = pSurface;
        return DD_OK;
    }
    // Fills only the driver caps and ignores the second pointer. A size other than sizeof(DDCAPS)
    // is recorded, then refused with DDERR_INVALIDPARAMS.
    STDMETHODIMP GetCaps(LPDDCAPS pDriverCaps, LPDDCAPS) override
    {
        m_dwCapsSizeAsked = pDriverCaps->dwSize;
        if (pDriverCaps->dwSize != sizeof(DDCAPS))
            return DDERR_INVALIDPARAMS;
        *pDriverCaps = m_Caps;
        pDriverCaps->dwSize = sizeof(DDCAPS);
        return DD_OK;
    }
    // Only records the window and the flags; it never fails.
    STDMETHODIMP SetCooperativeLevel(HWND hWnd, DWORD dwFlags) override
    {
        m_hCooperationWindow = hWnd;
        m_dwCooperation = dwFlags;
        return DD_OK;
    }

    STDMETHODIMP Compact() override { return E_NOTIMPL; }
    STDMETHODIMP CreateClipper(DWORD, LPDIRECTDRAWCLIPPER*, IUnknown*) override { return E_NOTIMPL; }
    STDMETHODIMP CreatePalette(DWORD, LPPALETTEENTRY, LPDIRECTDRAWPALETTE*, IUnknown*) override { return E_NOTIMPL; }
    STDMETHODIMP DuplicateSurface(LPDIRECTDRAWSURFACE7, LPDIRECTDRAWSURFACE7*) override { return E_NOTIMPL; }
    STDMETHODIMP EnumDisplayModes(DWORD, LPDDSURFACEDESC2, LPVOID, LPDDENUMMODESCALLBACK2) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP EnumSurfaces(DWORD, LPDDSURFACEDESC2, LPVOID, LPDDENUMSURFACESCALLBACK7) override { return E_NOTIMPL; }
    STDMETHODIMP FlipToGDISurface() override { return E_NOTIMPL; }
    STDMETHODIMP GetDisplayMode(LPDDSURFACEDESC2) override { return E_NOTIMPL; }
    STDMETHODIMP GetFourCCCodes(LPDWORD, LPDWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetGDISurface(LPDIRECTDRAWSURFACE7*) override { return E_NOTIMPL; }
    STDMETHODIMP GetMonitorFrequency(LPDWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetScanLine(LPDWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetVerticalBlankStatus(WINBOOL*) override { return E_NOTIMPL; }
    STDMETHODIMP Initialize(GUID*) override { return E_NOTIMPL; }
    STDMETHODIMP RestoreDisplayMode() override { return E_NOTIMPL; }
    STDMETHODIMP SetDisplayMode(DWORD, DWORD, DWORD, DWORD, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP WaitForVerticalBlank(DWORD, HANDLE) override { return E_NOTIMPL; }
    STDMETHODIMP GetAvailableVidMem(LPDDSCAPS2, LPDWORD, LPDWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetSurfaceFromDC(HDC, LPDIRECTDRAWSURFACE7*) override { return E_NOTIMPL; }
    STDMETHODIMP RestoreAllSurfaces() override { return E_NOTIMPL; }
    STDMETHODIMP TestCooperativeLevel() override { return E_NOTIMPL; }
    STDMETHODIMP GetDeviceIdentifier(LPDDDEVICEIDENTIFIER2, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP StartModeTest(LPSIZE, DWORD, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP EvaluateMode(DWORD, DWORD*) override { return E_NOTIMPL; }

private:
    // Takes ownership in m_Surfaces. The raw pointer returned stays valid while the driver lives,
    // because growth of the vector moves only the unique_ptrs.
    CFakeSurface* Add(const DDSURFACEDESC2& desc, DWORD dwWidth, DWORD dwHeight)
    {
        m_Surfaces.emplace_back(new CFakeSurface(desc, dwWidth, dwHeight));
        return m_Surfaces.back().get();
    }

    std::vector<std::unique_ptr<CFakeSurface>> m_Surfaces;
    // One per process: the lambda returned by Use has no captures, so this is the only way it
    // reaches a driver.
    static inline CFakeDirectDraw* s_pCurrent = nullptr;
};

// A wallpaper application's frames handed to the driver's overlay
// presenter, over a back buffer of nWidth x nHeight: its desktop set-up's
// result.
template <class TApplication>
HRESULT SetupOverlayWallpaper(TApplication& app, CFakeDirectDraw& driver, UINT nWidth, UINT nHeight)
{
    // The back buffer's size and the creation function are set before the set-up runs; Use also
    // makes this driver the one that later creations reach.
    app.m_BackBufferDesc.Width = nWidth;
    app.m_BackBufferDesc.Height = nHeight;
    app.m_Desktop.m_CreateDirectDraw = driver.Use();
    return app.SetupRenderToDesktop();
}

// The overlay's colour controls, read and written as a record.
class CFakeColorControl : public IDirectDrawColorControl
{
public:
    // Read back by GetColorControls. Writes go to m_Written and leave this unchanged, so a read
    // after a write still gives these values.
    DDCOLORCONTROL m_Controls = {};
    bool m_bReadFails = false;
    int m_nWrites = 0;
    DDCOLORCONTROL m_Written = {};

    STDMETHODIMP QueryInterface(REFIID, void** ppv) override
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // Fixed answers: the object is not reference-counted and lives as long as the test keeps it.
    STDMETHODIMP_(ULONG) AddRef() override { return 1; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetColorControls(LPDDCOLORCONTROL pControls) override
    {
        // A read fails when m_bReadFails is set or the caller's dwSize is not
        // sizeof(DDCOLORCONTROL). The size is written back after the copy because m_Controls may
        // hold its own dwSize.
        if (m_bReadFails || pControls->dwSize != sizeof(DDCOLORCONTROL))
            return DDERR_UNSUPPORTED;
        *pControls = m_Controls;
        pControls->dwSize = sizeof(DDCOLORCONTROL);
        return DD_OK;
    }
    STDMETHODIMP SetColorControls(LPDDCOLORCONTROL pControls) override
    {
        // Every write is counted, and the last record is kept whole, whatever its dwFlags mark as
        // valid.
        ++m_nWrites;
        m_Written = *pControls;
        return DD_OK;
    }
};
