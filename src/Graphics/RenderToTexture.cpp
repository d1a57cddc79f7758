/*
 * Renders into a texture. Init takes size and format from the device's current render target and
 * creates the colour texture plus, when asked, a depth surface. Begin saves the device's target,
 * depth surface and viewport and binds its own, and End binds the saved ones back. Depth surfaces
 * of equal size and format are shared between instances through a module cache that counts
 * holders. After OnLostDevice drops these resources, GetTexture and Begin recreate the texture,
 * and Begin also recreates the depth surface.
 */
#include "Graphics/RenderToTexture.h"

#include "Render/FormatName.h"
#include "Graphics/ResourceManager.h"
#include "Platform/FormatString.h"
#include "Platform/Log.h"
#include "Platform/LogFile.h"
#include "Platform/SafeRelease.h"
#include "Render/DXUtil.h"
#include "Render/RenderDevice.h"
#include "Render/TextureMemory.h"

#include <dxerr9.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
const char* const kSourceName = "src/Graphics/RenderToTexture";

void LogErrorLine(unsigned line)
{
    LogPrintf(&g_MainLog, "Error in %s, line %u\n", kSourceName, line);
}

// Depth surfaces shared between targets. The cache holds no reference; an
// entry leaves it when the last target holding its surface lets go, so that
// no entry outlives its surface.
struct TDepthEntry
{
    IDirect3DSurface9* pSurface;
    int nHolders;
};
std::vector<TDepthEntry> s_DepthBuffers;

// A surface missing from the cache, as after OnLostDevice clears it, is still released; an entry
// is removed only when its holder count reaches 0.
void ReleaseSharedDepth(IDirect3DSurface9* pSurface)
{
    auto it = std::find_if(s_DepthBuffers.begin(), s_DepthBuffers.end(),
                           [pSurface](const TDepthEntry& entry) { return entry.pSurface == pSurface; });
    if (it != s_DepthBuffers.end() && --it->nHolders == 0)
        s_DepthBuffers.erase(it);
    pSurface->Release();
}
}

uint32_t CRenderToTexture::RoundToPowerOfTwo(uint32_t size)
{
    if (size <= 1)
        return 1;
    float l = log2f(static_cast<float>(size));
    float whole = floorf(l);
    if (l - whole >= 0.5f)
        whole += 1.0f;
    return 1u << static_cast<unsigned>(whole);
}

// True when log2 has no fractional part beyond 1e-6: 512 gives 9.0 and passes, while 600 gives
// 9.23 and fails.
bool CRenderToTexture::IsPowerOfTwo(uint32_t size)
{
    float l = log2f(static_cast<float>(size));
    return l - floorf(l) < 1e-6f;
}

CRenderToTexture::~CRenderToTexture()
{
    ReleaseSaved();
    ReleaseTexture();
    ReleaseDepthSurface();
    if (m_pDevice)
        m_pDevice->Release();
}

// Any earlier texture and depth surface are dropped. The new device is AddRef'd before the old one
// is released, so re-initialising with the same device keeps it alive. A width or height of 0
// takes the current target's size. Any failure returns with m_bInitialised still false.
HRESULT CRenderToTexture::Init(IDirect3DDevice9* pDevice, bool bWithDepth, uint32_t width, uint32_t height)
{
    m_bInitialised = false;
    m_bCapsKnown = false;
    m_bPowerOfTwoOnly = false;
    D3DCAPS9 caps;
    if (SUCCEEDED(pDevice->GetDeviceCaps(&caps)))
    {
        m_bCapsKnown = true;
        m_bPowerOfTwoOnly = (caps.TextureCaps & D3DPTEXTURECAPS_POW2) != 0;
    }

    m_bWithDepth = bWithDepth;
    ReleaseTexture();
    ReleaseDepthSurface();
    pDevice->AddRef();
    if (m_pDevice)
        m_pDevice->Release();
    m_pDevice = pDevice;

    HRESULT hr = m_pDevice->GetViewport(&m_SavedViewport);
    if (FAILED(hr))
        return hr;
    IDirect3DSurface9* pTarget = nullptr;
    hr = m_pDevice->GetRenderTarget(0, &pTarget);
    if (FAILED(hr))
        return hr;
    hr = pTarget->GetDesc(&m_TargetDesc);
    pTarget->Release();
    if (FAILED(hr))
        return hr;
    m_Format = m_TargetDesc.Format;
    IDirect3DSurface9* pDepth = nullptr;
    hr = m_pDevice->GetDepthStencilSurface(&pDepth);
    if (FAILED(hr))
        return hr;
    D3DSURFACE_DESC depthDesc;
    hr = pDepth->GetDesc(&depthDesc);
    pDepth->Release();
    if (FAILED(hr))
        return hr;

    m_nWidth = width ? width : m_TargetDesc.Width;
    m_nHeight = height ? height : m_TargetDesc.Height;
    hr = CreateRenderTarget();
    if (FAILED(hr))
        return hr;

    if (bWithDepth)
    {
        // The current depth surface's format is tried first and D16 second; if both fail, the
        // colour texture is dropped as well.
        hr = GetDepthBuffer(m_nWidth, m_nHeight, depthDesc.Format, &m_pDepthSurface);
        if (FAILED(hr))
            hr = GetDepthBuffer(m_nWidth, m_nHeight, D3DFMT_D16, &m_pDepthSurface);
        if (FAILED(hr))
        {
            LogErrorLine(__LINE__);
            ReleaseTexture();
            return hr;
        }
        D3DSURFACE_DESC desc;
        m_pDepthSurface->GetDesc(&desc);
        // Recorded so that Begin also clears stencil for the formats that carry it.
        m_bDepthHasStencil =
            desc.Format == D3DFMT_D24S8 || desc.Format == D3DFMT_D24X4S4 || desc.Format == D3DFMT_D24FS8;
    }

    m_OwnViewport = {0, 0, m_nWidth, m_nHeight, 0.0f, 1.0f};
    m_bInitialised = true;
    return S_OK;
}

HRESULT CRenderToTexture::CreateRenderTarget()
{
    uint32_t width = m_nWidth;
    uint32_t height = m_nHeight;
    // Sizes are rounded up front only on a device that reports POW2-only textures.
    if (m_bCapsKnown && m_bPowerOfTwoOnly && (!IsPowerOfTwo(width) || !IsPowerOfTwo(height)))
    {
        width = RoundToPowerOfTwo(width);
        height = RoundToPowerOfTwo(height);
    }
    LogPrintf(&g_MainLog, " RenderToTexture: Creating render target %u x %u x %s... ", width, height,
              GetFormatName(m_Format));
    HRESULT hr = CreateTexture(width, height);
    if (FAILED(hr))
    {
        LogPrintf(&g_MainLog, "error %x - %s\n", static_cast<unsigned>(hr), DXGetErrorString9A(hr));
        return Fail(hr, __LINE__);
    }

    D3DSURFACE_DESC desc;
    m_pTexture->GetLevelDesc(0, &desc);
    // The device made another size than asked and than its power of two.
    if ((desc.Width != width && desc.Width != RoundToPowerOfTwo(width)) ||
        (desc.Height != height && desc.Height != RoundToPowerOfTwo(height)))
    {
        // Second try with both sides rounded; for example, a 600 × 300 request becomes 512 × 256.
        width = RoundToPowerOfTwo(width);
        height = RoundToPowerOfTwo(height);
        ReleaseTexture();
        LogPrintf(&g_MainLog, " RenderToTexture:  adjusting params to %u x %u x %s... ", width, height,
                  GetFormatName(m_Format));
        hr = CreateTexture(width, height);
        if (FAILED(hr))
        {
            LogPrintf(&g_MainLog, "error %x\n", static_cast<unsigned>(hr));
            return Fail(hr, __LINE__);
        }
        m_pTexture->GetLevelDesc(0, &desc);
    }

    // The real size is kept, and Init builds the own viewport from these values after this
    // returns.
    m_nWidth = desc.Width;
    m_nHeight = desc.Height;
    GetResourceManager()->AddTexture(FormatString("Render texture %ux%u", m_nWidth, m_nHeight).c_str(), m_pTexture);
    return S_OK;
}

// m_pTexture is cleared on failure so later null checks see no texture; on success, its memory
// size is added to the device's created-texture count.
HRESULT CRenderToTexture::CreateTexture(uint32_t width, uint32_t height)
{
    HRESULT hr =
        D3DXCreateTexture(m_pDevice, width, height, 1, D3DUSAGE_RENDERTARGET, m_Format, D3DPOOL_DEFAULT, &m_pTexture);
    if (FAILED(hr))
    {
        m_pTexture = nullptr;
        return hr;
    }
    GetRenderDevice()->AddCreatedTextureMemory(GetTextureMemorySize(m_pTexture));
    D3DSURFACE_DESC desc;
    m_pTexture->GetLevelDesc(0, &desc);
    LogPrintf(&g_MainLog, "real params %u x %u\n", desc.Width, desc.Height);
    return hr;
}

// The requested size and format are stored before the lookup, so Begin can request the same
// surface again after a device loss. A cached surface matching width, height and format gets an
// extra reference and holder; otherwise a new discardable surface is made and enters the cache
// with one holder.
HRESULT CRenderToTexture::GetDepthBuffer(uint32_t width, uint32_t height, D3DFORMAT format,
                                         IDirect3DSurface9** ppSurface)
{
    LogPrintf(&g_MainLog, " RenderToTexture:  creating depth buffer %u x %u x %s... ", width, height,
              GetFormatName(format));
    m_nDepthWidth = width;
    m_nDepthHeight = height;
    m_DepthFormat = format;

    for (TDepthEntry& entry : s_DepthBuffers)
    {
        D3DSURFACE_DESC desc;
        if (SUCCEEDED(entry.pSurface->GetDesc(&desc)) && desc.Width == width && desc.Height == height &&
            desc.Format == format)
        {
            entry.pSurface->AddRef();
            ++entry.nHolders;
            *ppSurface = entry.pSurface;
            LogPrintf(&g_MainLog, "found in cache\n");
            return S_OK;
        }
    }

    HRESULT hr =
        m_pDevice->CreateDepthStencilSurface(width, height, format, D3DMULTISAMPLE_NONE, 0, TRUE, ppSurface, nullptr);
    if (FAILED(hr))
    {
        *ppSurface = nullptr;
        LogPrintf(&g_MainLog, "error %x\n", static_cast<unsigned>(hr));
        return hr;
    }
    // Counted as width × height × bytes per pixel; for example, 512 × 512 at 4 bytes is 1048576.
    GetRenderDevice()->AddCreatedTextureMemory(width * height * GetFormatBytesPerPixel(format));
    D3DSURFACE_DESC desc;
    (*ppSurface)->GetDesc(&desc);
    LogPrintf(&g_MainLog, "real params %u x %u\n", desc.Width, desc.Height);
    s_DepthBuffers.push_back({*ppSurface, 1});
    return hr;
}

// Returns E_FAIL until Init has succeeded. Any failure after the state is saved drops the saved
// references and clears m_bInitialised. A failing viewport set also puts the saved target, depth
// and viewport back first.
HRESULT CRenderToTexture::Begin(bool bClear)
{
    if (!m_bInitialised)
    {
        LogErrorLine(__LINE__);
        return E_FAIL;
    }
    if (!m_pTexture)
    {
        HRESULT hr = CreateRenderTarget();
        if (FAILED(hr))
            return hr;
    }

    HRESULT hr = m_pDevice->GetViewport(&m_SavedViewport);
    if (FAILED(hr))
        return FailBegin(hr, __LINE__);
    // Old saved references are released before new ones are taken, so a Begin without a matching
    // End does not hold on to them.
    ReleaseSaved();
    hr = m_pDevice->GetRenderTarget(0, &m_pSavedTarget);
    if (FAILED(hr))
        return FailBegin(hr, __LINE__);
    hr = m_pDevice->GetDepthStencilSurface(&m_pSavedDepth);
    if (FAILED(hr))
        return FailBegin(hr, __LINE__);

    // After a device loss; without it the target is drawn with no depth.
    if (m_bWithDepth && !m_pDepthSurface)
        GetDepthBuffer(m_nDepthWidth, m_nDepthHeight, m_DepthFormat, &m_pDepthSurface);

    IDirect3DSurface9* pSurface = nullptr;
    hr = m_pTexture->GetSurfaceLevel(0, &pSurface);
    if (SUCCEEDED(hr))
    {
        hr = m_pDevice->SetRenderTarget(0, pSurface);
        pSurface->Release();
    }
    if (FAILED(hr))
        return FailBegin(hr, __LINE__);
    hr = m_pDevice->SetDepthStencilSurface(m_pDepthSurface);
    if (FAILED(hr))
        return FailBegin(hr, __LINE__);
    hr = m_pDevice->SetViewport(&m_OwnViewport);
    if (FAILED(hr))
    {
        m_pDevice->SetRenderTarget(0, m_pSavedTarget);
        m_pDevice->SetDepthStencilSurface(m_pSavedDepth);
        m_pDevice->SetViewport(&m_SavedViewport);
        return FailBegin(hr, __LINE__);
    }

    if (bClear)
    {
        // Depth and stencil are cleared only when this target has them, because under Direct3D 9
        // clearing a missing depth buffer fails.
        DWORD flags = D3DCLEAR_TARGET;
        if (m_bWithDepth)
            flags |= D3DCLEAR_ZBUFFER;
        if (m_bDepthHasStencil)
            flags |= D3DCLEAR_STENCIL;
        m_pDevice->Clear(0, nullptr, flags, DXUtil::PackColor(m_ClearColor), 1.0f, 0);
    }
    return hr;
}

// Sets back the target, then the depth surface, then the viewport, each only if the previous step
// succeeded. The saved references are released either way, and any failure clears m_bInitialised.
HRESULT CRenderToTexture::End()
{
    if (!m_bInitialised)
        return E_FAIL;
    HRESULT hr = m_pDevice->SetRenderTarget(0, m_pSavedTarget);
    if (SUCCEEDED(hr))
        hr = m_pDevice->SetDepthStencilSurface(m_pSavedDepth);
    ReleaseSaved();
    if (SUCCEEDED(hr))
        hr = m_pDevice->SetViewport(&m_SavedViewport);
    if (FAILED(hr))
    {
        LogErrorLine(__LINE__);
        m_bInitialised = false;
    }
    return hr;
}

// Empties the whole depth cache, not only this target's entry; surfaces that other targets still
// hold are later released through ReleaseSharedDepth without an entry.
void CRenderToTexture::OnLostDevice()
{
    ReleaseTexture();
    ReleaseDepthSurface();
    s_DepthBuffers.clear();
}

// Recreates the colour texture on demand after a device loss; the result can still be null when
// creation fails.
IDirect3DTexture9* CRenderToTexture::GetTexture()
{
    if (!m_pTexture && m_pDevice)
        CreateRenderTarget();
    return m_pTexture;
}

HRESULT CRenderToTexture::Fail(HRESULT hr, unsigned line)
{
    LogErrorLine(line);
    m_bInitialised = false;
    return hr;
}

HRESULT CRenderToTexture::FailBegin(HRESULT hr, unsigned line)
{
    ReleaseSaved();
    return Fail(hr, line);
}

void CRenderToTexture::ReleaseTexture()
{
    if (m_pTexture)
        m_pTexture->Release();
    m_pTexture = nullptr;
}

void CRenderToTexture::ReleaseDepthSurface()
{
    if (m_pDepthSurface)
        ReleaseSharedDepth(m_pDepthSurface);
    m_pDepthSurface = nullptr;
}

void CRenderToTexture::ReleaseSaved()
{
    SafeRelease(m_pSavedTarget);
    SafeRelease(m_pSavedDepth);
}
