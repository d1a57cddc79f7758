/*
 * Presents frames on a DirectDraw overlay. Init uses the given DirectDrawCreateEx, or one loaded
 * from DDRAW.DLL. It then makes a primary surface in normal cooperative mode, checks the overlay
 * capabilities, and creates a UYVY or YUY2 flipping overlay. PresentFrame locks the overlay's back
 * buffer, packs the frame into it and flips. ShowOverlay places the overlay over the primary
 * behind a destination colour key, and lost surfaces are restored and shown again with the last
 * key. ReleaseSurfaces drops everything and frees the library if this object loaded it.
 */
#include "OverlayRenderer.h"

#include "Platform/LogFile.h"
#include "Platform/SafeRelease.h"

namespace
{
const char* BoolText(bool b)
{
    return b ? "true" : "false";
}

// A surface that was lost is restored; true when it had to be.
HRESULT RestoreIfLost(IDirectDrawSurface7* pSurface, bool& bRestored)
{
    // Only DDERR_SURFACELOST leads to a restore; any other IsLost result counts as fine. bRestored
    // is only ever set, never cleared, so callers can share one flag.
    if (pSurface->IsLost() != DDERR_SURFACELOST)
        return S_OK;
    bRestored = true;
    return SUCCEEDED(pSurface->Restore()) ? S_OK : E_FAIL;
}
}

OverlayRenderer::OverlayRenderer(DirectDrawCreateExFn create) : m_pCreate(create)
{
}

OverlayRenderer::~OverlayRenderer()
{
    ReleaseSurfaces();
}

void OverlayRenderer::ReleaseSurfaces()
{
    // Surfaces go first, then the DirectDraw object, and only then the DLL that supplies their
    // code. The DLL is loaded only when no create function was given.
    m_bInitialized = false;
    SafeRelease(m_pBackBuffer);
    SafeRelease(m_pOverlay);
    SafeRelease(m_pPrimary);
    SafeRelease(m_pDirectDraw);
    if (m_hDDraw)
        FreeLibrary(m_hDDraw);
    m_hDDraw = nullptr;
}

HRESULT OverlayRenderer::Init(int nWidth, int nHeight)
{
    LogPrintf(&g_MainLog, "Initializing overlay desktop renderer.\n");
    m_nWidth = nWidth;
    m_nHeight = nHeight;
    HRESULT hr = InitDirectDraw();
    if (FAILED(hr))
        return hr;
    hr = CreateOverlay();
    if (FAILED(hr))
        return hr;
    LogPrintf(&g_MainLog, "Overlay initialized correctly.\n");
    m_bInitialized = true;
    return hr;
}

HRESULT OverlayRenderer::InitDirectDraw()
{
    // Releases anything left from an earlier Init, so Init can be called again.
    ReleaseSurfaces();
    DirectDrawCreateExFn create = m_pCreate;
    if (!create)
    {
        m_hDDraw = LoadLibraryA("DDRAW.DLL");
        if (!m_hDDraw)
        {
            LogPrintf(&g_MainLog, "Error at COverlay::InitDirectDraw failed to load DDRAW.DLL\n");
            return E_FAIL;
        }
        create = GetDirectDrawCreateEx(m_hDDraw);
        if (!create)
        {
            LogPrintf(&g_MainLog, "Error failed to load function DirectDrawCreateEx from dll.\n");
            return E_FAIL;
        }
    }
    HRESULT hr = create(nullptr, reinterpret_cast<void**>(&m_pDirectDraw), IID_IDirectDraw7, nullptr);
    if (FAILED(hr))
    {
        LogPrintf(&g_MainLog, "Error failed to creat IID_IDirectDraw7.\n");
        return hr;
    }
    // Normal cooperative level on the desktop window: the display is shared and no exclusive mode
    // is taken.
    hr = m_pDirectDraw->SetCooperativeLevel(GetDesktopWindow(), DDSCL_NORMAL);
    if (FAILED(hr))
    {
        LogPrintf(&g_MainLog, "Error failed to set cooperative level to DDSCL_NORMAL.\n");
        return hr;
    }
    // The size is 0x0 because the primary takes the screen's size.
    hr = CreateDirectDrawSurface(m_pDirectDraw, 0, 0, kSurfacePrimary, &m_pPrimary);
    if (FAILED(hr))
    {
        LogPrintf(&g_MainLog, "Failed to creat surface.\n");
        return hr;
    }
    // m_PixelFormat holds the primary's format until CreateOverlay overwrites it with the
    // overlay's.
    hr = GetSurfacePixelFormat(m_pPrimary, &m_PixelFormat);
    if (FAILED(hr))
    {
        LogPrintf(&g_MainLog, "Failed to get pixel format from surface.\n");
        return hr;
    }
    LogPrintf(&g_MainLog, "Direct draw initialized correctly.\n");
    return hr;
}

bool OverlayRenderer::CheckOverlayCaps(const TOverlayCaps& caps)
{
    // All three capabilities are required, and these three are the only ones logged.
    if (caps.bOverlay && caps.bOverlayStretch && caps.bDestColorKey)
        return true;
    LogPrintf(&g_MainLog, "Bad overlay caps.\n");
    LogPrintf(&g_MainLog, "Overlay.Enabled (%s).\n", BoolText(caps.bOverlay));
    LogPrintf(&g_MainLog, "Overlay.Stretch(%s).\n", BoolText(caps.bOverlayStretch));
    LogPrintf(&g_MainLog, "Overlay.DestCKey(%s).\n", BoolText(caps.bDestColorKey));
    return false;
}

HRESULT OverlayRenderer::CreateOverlay()
{
    HRESULT hr = ReadOverlayCaps(m_pDirectDraw, &m_Caps);
    if (FAILED(hr))
    {
        LogPrintf(&g_MainLog, "Failed to get overlay caps.\n");
        return hr;
    }
    if (!CheckOverlayCaps(m_Caps))
        return E_FAIL;
    // 4:2:2 rows hold pixel pairs: an odd frame width gets one more column.
    const int nFormat = CreateOverlaySurface(m_pDirectDraw, static_cast<DWORD>((m_nWidth + 1) & ~1),
                                             static_cast<DWORD>(m_nHeight), &m_pOverlay, &m_PixelFormat);
    if (nFormat < 0)
    {
        LogPrintf(&g_MainLog, "Failed to create overaly.\n");
        return E_FAIL;
    }
    // CreateOverlaySurface's index 0 means UYVY and 1 means YUY2.
    m_Layout = nFormat == 0 ? EOverlayLayout::UYVY : EOverlayLayout::YUY2;
    DDSCAPS2 backCaps = {};
    backCaps.dwCaps = DDSCAPS_BACKBUFFER;
    // The back buffer is the surface attached to the flipping chain. It is held as its own
    // interface and released before the overlay.
    return m_pOverlay->GetAttachedSurface(&backCaps, &m_pBackBuffer);
}

HRESULT OverlayRenderer::ShowOverlay(COLORREF key)
{
    if (!m_pOverlay || !m_pPrimary)
        return E_FAIL;
    // The source rectangle is the frame's size, not the even-rounded surface width, so an added
    // column is not shown. A null destination rectangle covers the whole primary.
    RECT rcSource = {0, 0, m_nWidth, m_nHeight};
    DDOVERLAYFX fx = {};
    fx.dwSize = sizeof(fx);
    fx.dckDestColorkey.dwColorSpaceLowValue = key;
    fx.dckDestColorkey.dwColorSpaceHighValue = key;
    // The key is kept so that RestoreLostSurfaces can show the overlay again.
    m_Key = key;
    return m_pOverlay->UpdateOverlay(&rcSource, m_pPrimary, nullptr, DDOVER_SHOW | DDOVER_KEYDESTOVERRIDE, &fx);
}

HRESULT OverlayRenderer::RestoreLostSurfaces()
{
    bool bPrimaryOrOverlay = false;
    bool bBackBuffer = false;
    // The || chain stops at the first failed restore, leaving the later surfaces untouched.
    if (FAILED(RestoreIfLost(m_pPrimary, bPrimaryOrOverlay)) || FAILED(RestoreIfLost(m_pOverlay, bPrimaryOrOverlay)) ||
        FAILED(RestoreIfLost(m_pBackBuffer, bBackBuffer)))
        return E_FAIL;
    if (bPrimaryOrOverlay || bBackBuffer)
        ShowOverlay(m_Key);
    return S_OK;
}

HRESULT OverlayRenderer::PresentFrame(const void* pBits, int nPitch)
{
    if (!m_bInitialized)
        return E_FAIL;
    if (FAILED(RestoreLostSurfaces()))
        return E_FAIL;
    LONG nDestPitch = 0;
    // The frame is packed into the back buffer; Flip with DDFLIP_WAIT then makes it visible.
    void* pDest = LockSurfacePitch(m_pBackBuffer, &nDestPitch);
    if (!pDest)
        return E_FAIL;
    // m_bShaderMode selects the path for frames already converted by the overlay shader.
    PackOverlayFrame(static_cast<const uint8_t*>(pBits), nPitch, m_nWidth, m_nHeight, m_bShaderMode, m_Layout,
                     static_cast<uint8_t*>(pDest), nDestPitch);
    m_pBackBuffer->Unlock(nullptr);
    m_pOverlay->Flip(nullptr, DDFLIP_WAIT);
    return 0;
}

HRESULT OverlayRenderer::ConvertRGBToUYVYFlipped(const void* pBits, int nPitch)
{
    if (!m_bInitialized)
        return E_FAIL;
    LONG nDestPitch = 0;
    // Writes straight into the front overlay surface, with no flip and no lost-surface check. The
    // picture is packed vertically mirrored and always as UYVY.
    void* pDest = LockSurfacePitch(m_pOverlay, &nDestPitch);
    if (!pDest)
        return E_FAIL;
    PackOverlayFrameFlipped(static_cast<const uint8_t*>(pBits), nPitch, m_nWidth, m_nHeight,
                            static_cast<uint8_t*>(pDest), nDestPitch);
    m_pOverlay->Unlock(nullptr);
    return 0;
}
