#include "OverlayRenderer.h"

#include "DirectDrawLoader.h"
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
    if (pSurface->IsLost() != DDERR_SURFACELOST)
        return S_OK;
    bRestored = true;
    return SUCCEEDED(pSurface->Restore()) ? S_OK : E_FAIL;
}
}

OverlayRenderer::~OverlayRenderer()
{
    ReleaseSurfaces();
}

void OverlayRenderer::ReleaseSurfaces()
{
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
    m_bInitialized = false;

    m_hDDraw = LoadLibraryA("DDRAW.DLL");
    if (!m_hDDraw)
    {
        LogPrintf(&g_MainLog, "Error at COverlay::InitDirectDraw failed to load DDRAW.DLL\n");
        return E_FAIL;
    }
    DirectDrawCreateExFn create = GetDirectDrawCreateEx(m_hDDraw);
    if (!create)
    {
        LogPrintf(&g_MainLog, "Error failed to load function DirectDrawCreateEx from dll.\n");
        return E_FAIL;
    }
    HRESULT hr = create(nullptr, reinterpret_cast<void**>(&m_pDirectDraw), IID_IDirectDraw7, nullptr);
    if (FAILED(hr))
    {
        LogPrintf(&g_MainLog, "Error failed to creat IID_IDirectDraw7.\n");
        return hr;
    }
    hr = m_pDirectDraw->SetCooperativeLevel(GetDesktopWindow(), DDSCL_NORMAL);
    if (FAILED(hr))
    {
        LogPrintf(&g_MainLog, "Error failed to set cooperative level to DDSCL_NORMAL.\n");
        return hr;
    }

    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DDSD_CAPS;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    hr = m_pDirectDraw->CreateSurface(&desc, &m_pPrimary, nullptr);
    if (FAILED(hr))
    {
        LogPrintf(&g_MainLog, "Failed to creat surface.\n");
        return hr;
    }
    DDPIXELFORMAT format = {};
    format.dwSize = sizeof(format);
    hr = m_pPrimary->GetPixelFormat(&format);
    if (FAILED(hr))
    {
        LogPrintf(&g_MainLog, "Failed to get pixel format from surface.\n");
        return hr;
    }
    LogPrintf(&g_MainLog, "Direct draw initialized correctly.\n");

    hr = CreateOverlay();
    if (FAILED(hr))
        return hr;
    LogPrintf(&g_MainLog, "Overlay initialized correctly.\n");
    m_bInitialized = true;
    return hr;
}

bool OverlayRenderer::CheckOverlayCaps(const DDCAPS& caps)
{
    bool bOverlay = (caps.dwCaps & DDCAPS_OVERLAY) != 0;
    bool bStretch = (caps.dwCaps & DDCAPS_OVERLAYSTRETCH) != 0;
    bool bDestKey = (caps.dwCKeyCaps & DDCKEYCAPS_DESTOVERLAY) != 0;
    if (bOverlay && bStretch && bDestKey)
        return true;
    LogPrintf(&g_MainLog, "Bad overlay caps.\n");
    LogPrintf(&g_MainLog, "Overlay.Enabled (%s).\n", BoolText(bOverlay));
    LogPrintf(&g_MainLog, "Overlay.Stretch(%s).\n", BoolText(bStretch));
    LogPrintf(&g_MainLog, "Overlay.DestCKey(%s).\n", BoolText(bDestKey));
    return false;
}

HRESULT OverlayRenderer::CreateOverlay()
{
    DDCAPS caps = {};
    caps.dwSize = sizeof(caps);
    HRESULT hr = m_pDirectDraw->GetCaps(&caps, nullptr);
    if (FAILED(hr))
    {
        LogPrintf(&g_MainLog, "Failed to get overlay caps.\n");
        return hr;
    }
    if (!CheckOverlayCaps(caps))
        return E_FAIL;

    const struct
    {
        DWORD fourCC;
        EOverlayLayout layout;
    } formats[] = {{MAKEFOURCC('U', 'Y', 'V', 'Y'), EOverlayLayout::UYVY},
                   {MAKEFOURCC('Y', 'U', 'Y', '2'), EOverlayLayout::YUY2}};
    for (const auto& format : formats)
    {
        DDSURFACEDESC2 desc = {};
        desc.dwSize = sizeof(desc);
        desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_BACKBUFFERCOUNT | DDSD_PIXELFORMAT;
        // 4:2:2 rows hold pixel pairs: an odd frame width gets one more column.
        desc.dwWidth = (m_nWidth + 1) & ~1;
        desc.dwHeight = m_nHeight;
        desc.dwBackBufferCount = 1;
        desc.ddsCaps.dwCaps = DDSCAPS_OVERLAY | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_VIDEOMEMORY;
        desc.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
        desc.ddpfPixelFormat.dwFlags = DDPF_FOURCC;
        desc.ddpfPixelFormat.dwFourCC = format.fourCC;
        if (SUCCEEDED(m_pDirectDraw->CreateSurface(&desc, &m_pOverlay, nullptr)))
        {
            DDBLTFX fx = {};
            fx.dwSize = sizeof(fx);
            fx.dwFillColor = 0;
            m_pOverlay->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
            m_Layout = format.layout;
            break;
        }
    }
    if (!m_pOverlay)
    {
        LogPrintf(&g_MainLog, "Error while creating overlay no overlay formats support.\n");
        LogPrintf(&g_MainLog, "Failed to create overaly.\n");
        return E_FAIL;
    }
    DDSCAPS2 backCaps = {};
    backCaps.dwCaps = DDSCAPS_BACKBUFFER;
    return m_pOverlay->GetAttachedSurface(&backCaps, &m_pBackBuffer);
}

HRESULT OverlayRenderer::ShowOverlay(COLORREF key)
{
    if (!m_pOverlay || !m_pPrimary)
        return E_FAIL;
    RECT rcSource = {0, 0, m_nWidth, m_nHeight};
    DDOVERLAYFX fx = {};
    fx.dwSize = sizeof(fx);
    fx.dckDestColorkey.dwColorSpaceLowValue = key;
    fx.dckDestColorkey.dwColorSpaceHighValue = key;
    m_Key = key;
    return m_pOverlay->UpdateOverlay(&rcSource, m_pPrimary, nullptr, DDOVER_SHOW | DDOVER_KEYDESTOVERRIDE, &fx);
}

HRESULT OverlayRenderer::RestoreLostSurfaces()
{
    bool bPrimaryOrOverlay = false;
    bool bBackBuffer = false;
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
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof(desc);
    if (FAILED(m_pBackBuffer->Lock(nullptr, &desc, DDLOCK_WRITEONLY | DDLOCK_WAIT, nullptr)) || !desc.lpSurface)
        return E_FAIL;
    PackOverlayFrame(static_cast<const uint8_t*>(pBits), nPitch, m_nWidth, m_nHeight, m_bShaderMode, m_Layout,
                     static_cast<uint8_t*>(desc.lpSurface), desc.lPitch);
    m_pBackBuffer->Unlock(nullptr);
    m_pOverlay->Flip(nullptr, DDFLIP_WAIT);
    return 0;
}
