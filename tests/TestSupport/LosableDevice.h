/*
 * Wraps a real Direct3D 9 device, and the additional swap chains made through it, so that a test
 * can stage a device loss through a TDeviceLoss record shared with the test and with CLosableD3D.
 * Lose only arms the record; the device's next Present turns that into the lost state. After that,
 * TestCooperativeLevel and Reset follow scripted answers and log them into lostChecks and resets,
 * while the drawing and presenting calls report through IsLostAt. The create calls hang a CWatch
 * on each default-pool resource and keep one flag per additional swap chain, and a Reset made
 * while lost reads those flags to name what still lives.
 */
#pragma once
// A real device that a test can lose, as Windows loses one when another
// program takes the full screen, the display driver restarts or the secure
// desktop shows; Wine never loses a windowed device. After Lose the next
// Present loses it: from then on TestCooperativeLevel answers
// D3DERR_DEVICELOST nLostChecks times, then D3DERR_DEVICENOTRESET; the first
// nFailedResets calls of Reset answer D3DERR_DEVICELOST, and the next one is
// the real device's, which fails while a default-pool resource is alive. As
// Windows, and unlike Wine, it also fails (D3DERR_INVALIDCALL) while an
// additional swap chain made through it lives. Until a Reset succeeds,
// Present, that of the additional swap chains too, answers D3DERR_DEVICELOST
// and shows nothing. Every other call is the real device's; the calls that
// draw or present while the device is lost are counted, and the default-pool
// resources and swap chains made through it are followed, so that a failed
// reset names those still alive.
//
//   auto pLoss = std::make_shared<TDeviceLoss>();
//   app.m_CreateDirect3D = LosableDirect3D(pLoss);   // TestSupport/LosableD3D.h
//   ... pLoss->Lose();                 // on the device's thread, at some frame
//   ... once the run is over: pLoss->lostChecks, resets, nDrawsWhileLost
//
// Resources made through it belong to the real device (their GetDevice
// gives that one).

#include "TestSupport/ComWrapper.h"

#include <d3d9.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// The loss a test asks for and what the device saw of it. The device's
// thread writes the record; read it once the run is over (the flags at any
// time).
struct TDeviceLoss
{
    // One entry per Reset made while the device is lost, in call order. The losing Present clears
    // the list, so after a second loss only that loss's resets remain.
    struct TReset
    {
        // GetTickCount at the call, in milliseconds, so the gaps between entries show how long the
        // application waited between attempts.
        DWORD nTime;
        // D3DERR_DEVICELOST for a scripted refusal, D3DERR_INVALIDCALL when additional swap chains
        // were alive, otherwise whatever the real device's Reset returned.
        HRESULT hr;
        // A reset the real device was asked for: the default-pool resources
        // alive after it, as "texture 1024x768, usage 0x1, default-pool
        // resource 12" (the twelfth made); one refused before it: the
        // additional swap chains alive, as "additional swap chain 1024x768".
        std::vector<std::string> alive;
    };

    // The next Present loses the device.
    void Lose() { bArmed = true; }

    // Counts a drawing call made while the device is lost.
    bool IsLostAt(const char* pszCall)
    {
        // Nothing is counted while the device works normally. Calls before the losing Present, or
        // after a successful Reset, leave the record untouched.
        if (!bLost)
            return false;
        // The post-increment tests the count as it was before this call, so only the first counted
        // call of the whole run sets firstDrawWhileLost. The count is never cleared, not even by a
        // later loss.
        if (nDrawsWhileLost++ == 0)
            firstDrawWhileLost = pszCall;
        // Only the Present methods act on this answer by returning D3DERR_DEVICELOST. The other
        // drawing calls ignore it and still reach the real device.
        return true;
    }

    // The number of TestCooperativeLevel calls answering D3DERR_DEVICELOST after each loss before
    // D3DERR_DEVICENOTRESET takes over. With 0, the very first check answers
    // D3DERR_DEVICENOTRESET.
    int nLostChecks = 10;
    // The number of Reset calls refused with D3DERR_DEVICELOST before one goes on. With the
    // default 1, the first Reset after a loss fails and the second reaches the swap-chain check
    // and then the real device; with 0, the first one goes straight on.
    int nFailedResets = 1;

    // Atomic so the test may call Lose from its own thread while the device's thread presents. The
    // exchange in Present reads and clears it in one step, so one Lose causes exactly one loss.
    std::atomic<bool> bArmed{false};
    // From the losing Present until a Reset succeeds.
    std::atomic<bool> bLost{false};
    // Incremented once per losing Present. A test that calls Lose several times can compare this
    // count against its number of calls.
    std::atomic<int> nLosses{0};
    // GetTickCount at each D3DERR_DEVICELOST answer and at each Reset while
    // lost.
    std::vector<DWORD> lostChecks;
    // Entries are pushed only while lost and cleared at each loss, so its size is the number of
    // Reset attempts in the current loss, which Reset compares with nFailedResets.
    std::vector<TReset> resets;
    // After the losing Present, a frame of BeginScene, Clear, DrawPrimitive and Present adds 4
    // here and leaves "BeginScene" in firstDrawWhileLost.
    int nDrawsWhileLost = 0;
    std::string firstDrawWhileLost;
};

// An additional swap chain of a losable device, which shows nothing while the
// device is lost; the device follows whether it lives.
class CLosableSwapChain final : public CComWrapper<IDirect3DSwapChain9, IID_IDirect3DSwapChain9>
{
public:
    // Takes over the caller's reference to the real swap chain.
    CLosableSwapChain(IDirect3DSwapChain9* pReal, std::shared_ptr<TDeviceLoss> pLoss,
                      std::shared_ptr<std::atomic<bool>> pAlive)
        : CComWrapper(pReal), m_pLoss(std::move(pLoss)), m_pAlive(std::move(pAlive))
    {
    }

    // Answers D3DERR_DEVICELOST without presenting for as long as the shared record says lost.
    // This Present never consumes the arm, so only the device's own Present turns a Lose into a
    // loss.
    HRESULT WINAPI Present(const RECT* pSource, const RECT* pDest, HWND hOverride, const RGNDATA* pDirty,
                           DWORD dwFlags) override
    {
        if (m_pLoss->IsLostAt("swap chain Present"))
            return D3DERR_DEVICELOST;
        return m_pReal->Present(pSource, pDest, hOverride, pDirty, dwFlags);
    }

    // Everything else is the real swap chain's.
    HRESULT WINAPI GetFrontBufferData(IDirect3DSurface9* pDestSurface) override
    {
        return m_pReal->GetFrontBufferData(pDestSurface);
    }
    HRESULT WINAPI GetBackBuffer(UINT nBackBuffer, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** ppBackBuffer) override
    {
        return m_pReal->GetBackBuffer(nBackBuffer, type, ppBackBuffer);
    }
    HRESULT WINAPI GetRasterStatus(D3DRASTER_STATUS* pRasterStatus) override
    {
        return m_pReal->GetRasterStatus(pRasterStatus);
    }
    HRESULT WINAPI GetDisplayMode(D3DDISPLAYMODE* pMode) override { return m_pReal->GetDisplayMode(pMode); }
    // Returns the real device, not the CLosableDevice, so calls made through that pointer are
    // neither scripted nor counted.
    HRESULT WINAPI GetDevice(IDirect3DDevice9** ppDevice) override { return m_pReal->GetDevice(ppDevice); }
    HRESULT WINAPI GetPresentParameters(D3DPRESENT_PARAMETERS* pParams) override
    {
        return m_pReal->GetPresentParameters(pParams);
    }

private:
    // Clears the flag held in the device's m_SwapChains entry, so a later Reset no longer counts
    // this chain as alive. It runs only from CComWrapper's Release, after the real chain has been
    // released.
    ~CLosableSwapChain() override { *m_pAlive = false; }

    // Keeps the record alive even if the device that made this chain is gone first.
    std::shared_ptr<TDeviceLoss> m_pLoss;
    // Shared with the device's m_SwapChains entry; the flag lives as long as either of the two
    // still holds it.
    std::shared_ptr<std::atomic<bool>> m_pAlive;
};

// Scripts the loss in TestCooperativeLevel, Reset and Present, counts the drawing calls, follows
// default-pool resources and additional swap chains through their create calls, and forwards the
// remaining methods unchanged.
class CLosableDevice final : public CComWrapper<IDirect3DDevice9, IID_IDirect3DDevice9>
{
public:
    // Takes over the caller's reference to the real device.
    CLosableDevice(IDirect3DDevice9* pReal, std::shared_ptr<TDeviceLoss> pLoss)
        : CComWrapper(pReal), m_pLoss(std::move(pLoss))
    {
    }

    HRESULT WINAPI TestCooperativeLevel() override
    {
        // Outside a loss, including between Lose and the losing Present, the real device gives the
        // answer.
        if (!m_pLoss->bLost)
            return m_pReal->TestCooperativeLevel();
        // Each check is logged until nLostChecks entries exist. With the default 10, the first ten
        // checks after a loss answer D3DERR_DEVICELOST, and the eleventh and later answer
        // D3DERR_DEVICENOTRESET. Reset does not wait for these checks: an application that resets
        // early still follows the reset script.
        if (static_cast<int>(m_pLoss->lostChecks.size()) < m_pLoss->nLostChecks)
        {
            m_pLoss->lostChecks.push_back(GetTickCount());
            return D3DERR_DEVICELOST;
        }
        return D3DERR_DEVICENOTRESET;
    }
    HRESULT WINAPI Reset(D3DPRESENT_PARAMETERS* pParams) override
    {
        // A Reset outside a loss goes to the real device and adds no entry to resets; a Reset
        // before the losing Present also leaves the arm set.
        if (!m_pLoss->bLost)
            return m_pReal->Reset(pParams);
        // Scripted refusals come first: with nFailedResets 1, the first Reset in a loss gets
        // D3DERR_DEVICELOST and an entry with no names.
        if (static_cast<int>(m_pLoss->resets.size()) < m_pLoss->nFailedResets)
        {
            m_pLoss->resets.push_back({GetTickCount(), D3DERR_DEVICELOST, {}});
            return D3DERR_DEVICELOST;
        }
        // Live additional swap chains are checked before the real device is touched, so the real
        // Reset is never tried while one lives. The refusal lists them, as "additional swap chain
        // 640x480", and the device stays lost.
        std::vector<std::string> chains = Alive(m_SwapChains);
        if (!chains.empty())
        {
            m_pLoss->resets.push_back({GetTickCount(), D3DERR_INVALIDCALL, chains});
            return D3DERR_INVALIDCALL;
        }
        // Whatever the result, the entry lists the watched resources whose flags are still set
        // after the call, which names the resources a failed Reset was blocked by.
        const HRESULT hr = m_pReal->Reset(pParams);
        // The real reset has waited for the releases Direct3D carries out
        // later, on a thread of its own (under Wine).
        m_pLoss->resets.push_back({GetTickCount(), hr, Alive(m_Watched)});
        // Only success ends the loss. After a failed real Reset, bLost stays set,
        // TestCooperativeLevel keeps answering D3DERR_DEVICENOTRESET once its checks are used up,
        // and the next Reset again skips the scripted refusals and goes on to the swap-chain check
        // and the real device.
        if (SUCCEEDED(hr))
            m_pLoss->bLost = false;
        return hr;
    }
    HRESULT WINAPI Present(const RECT* pSource, const RECT* pDest, HWND hOverride, const RGNDATA* pDirty) override
    {
        // The losing Present answers D3DERR_DEVICELOST without presenting, and it is not counted
        // among the draws made while lost.
        if (m_pLoss->bArmed.exchange(false))
        {
            // Each loss starts its script afresh: the checks and resets of an earlier loss are
            // dropped, while nDrawsWhileLost and firstDrawWhileLost carry over.
            m_pLoss->lostChecks.clear();
            m_pLoss->resets.clear();
            m_pLoss->bLost = true;
            ++m_pLoss->nLosses;
            return D3DERR_DEVICELOST;
        }
        // Every later Present until a successful Reset is counted and shows nothing.
        if (IsLostAt("Present"))
            return D3DERR_DEVICELOST;
        return m_pReal->Present(pSource, pDest, hOverride, pDirty);
    }
    HRESULT WINAPI BeginScene() override
    {
        // Counted while lost, yet still carried out by the real device, whose HRESULT is returned;
        // only Present is withheld.
        IsLostAt("BeginScene");
        return m_pReal->BeginScene();
    }
    HRESULT WINAPI Clear(DWORD nRects, const D3DRECT* pRects, DWORD dwFlags, D3DCOLOR color, float z,
                         DWORD dwStencil) override
    {
        IsLostAt("Clear");
        return m_pReal->Clear(nRects, pRects, dwFlags, color, z, dwStencil);
    }
    HRESULT WINAPI DrawPrimitive(D3DPRIMITIVETYPE type, UINT nStart, UINT nCount) override
    {
        IsLostAt("DrawPrimitive");
        return m_pReal->DrawPrimitive(type, nStart, nCount);
    }
    HRESULT WINAPI DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT nBase, UINT nMin, UINT nVertices, UINT nStart,
                                        UINT nCount) override
    {
        IsLostAt("DrawIndexedPrimitive");
        return m_pReal->DrawIndexedPrimitive(type, nBase, nMin, nVertices, nStart, nCount);
    }
    HRESULT WINAPI DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT nCount, const void* pData, UINT nStride) override
    {
        IsLostAt("DrawPrimitiveUP");
        return m_pReal->DrawPrimitiveUP(type, nCount, pData, nStride);
    }
    HRESULT WINAPI DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT nMin, UINT nVertices, UINT nCount,
                                          const void* pIndices, D3DFORMAT indexFormat, const void* pData,
                                          UINT nStride) override
    {
        IsLostAt("DrawIndexedPrimitiveUP");
        return m_pReal->DrawIndexedPrimitiveUP(type, nMin, nVertices, nCount, pIndices, indexFormat, pData, nStride);
    }
    // StretchRect and ColorFill write to surfaces, so they are counted like the draws.
    HRESULT WINAPI StretchRect(IDirect3DSurface9* pSource, const RECT* pSourceRect, IDirect3DSurface9* pDest,
                               const RECT* pDestRect, D3DTEXTUREFILTERTYPE filter) override
    {
        IsLostAt("StretchRect");
        return m_pReal->StretchRect(pSource, pSourceRect, pDest, pDestRect, filter);
    }
    HRESULT WINAPI ColorFill(IDirect3DSurface9* pSurface, const RECT* pRect, D3DCOLOR color) override
    {
        IsLostAt("ColorFill");
        return m_pReal->ColorFill(pSurface, pRect, color);
    }

    // The default-pool resources are followed until Direct3D frees them.
    HRESULT WINAPI CreateTexture(UINT nWidth, UINT nHeight, UINT nLevels, DWORD dwUsage, D3DFORMAT format, D3DPOOL pool,
                                 IDirect3DTexture9** ppTexture, HANDLE* pShared) override
    {
        // Watch receives the real call's HRESULT and the filled out-pointer, adds a watch only to
        // a successful default-pool texture, and returns the HRESULT unchanged.
        return Watch(m_pReal->CreateTexture(nWidth, nHeight, nLevels, dwUsage, format, pool, ppTexture, pShared), pool,
                     ppTexture, "texture", nWidth, nHeight, dwUsage);
    }
    HRESULT WINAPI CreateVolumeTexture(UINT nWidth, UINT nHeight, UINT nDepth, UINT nLevels, DWORD dwUsage,
                                       D3DFORMAT format, D3DPOOL pool, IDirect3DVolumeTexture9** ppTexture,
                                       HANDLE* pShared) override
    {
        // The depth is left out of the description, which gives only width and height.
        return Watch(
            m_pReal->CreateVolumeTexture(nWidth, nHeight, nDepth, nLevels, dwUsage, format, pool, ppTexture, pShared),
            pool, ppTexture, "volume texture", nWidth, nHeight, dwUsage);
    }
    HRESULT WINAPI CreateCubeTexture(UINT nEdge, UINT nLevels, DWORD dwUsage, D3DFORMAT format, D3DPOOL pool,
                                     IDirect3DCubeTexture9** ppTexture, HANDLE* pShared) override
    {
        // A cube texture's edge fills both sizes, as "cube texture 256x256".
        return Watch(m_pReal->CreateCubeTexture(nEdge, nLevels, dwUsage, format, pool, ppTexture, pShared), pool,
                     ppTexture, "cube texture", nEdge, nEdge, dwUsage);
    }
    HRESULT WINAPI CreateVertexBuffer(UINT nLength, DWORD dwUsage, DWORD dwFVF, D3DPOOL pool,
                                      IDirect3DVertexBuffer9** ppBuffer, HANDLE* pShared) override
    {
        // A buffer has no height; its byte length stands as the width, as "vertex buffer 4096x1".
        return Watch(m_pReal->CreateVertexBuffer(nLength, dwUsage, dwFVF, pool, ppBuffer, pShared), pool, ppBuffer,
                     "vertex buffer", nLength, 1, dwUsage);
    }
    HRESULT WINAPI CreateIndexBuffer(UINT nLength, DWORD dwUsage, D3DFORMAT format, D3DPOOL pool,
                                     IDirect3DIndexBuffer9** ppBuffer, HANDLE* pShared) override
    {
        return Watch(m_pReal->CreateIndexBuffer(nLength, dwUsage, format, pool, ppBuffer, pShared), pool, ppBuffer,
                     "index buffer", nLength, 1, dwUsage);
    }
    HRESULT WINAPI CreateRenderTarget(UINT nWidth, UINT nHeight, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                      DWORD dwQuality, BOOL bLockable, IDirect3DSurface9** ppSurface,
                                      HANDLE* pShared) override
    {
        // Render targets have no pool argument, so they are always followed as default-pool, with
        // D3DUSAGE_RENDERTARGET as their usage.
        return Watch(
            m_pReal->CreateRenderTarget(nWidth, nHeight, format, multiSample, dwQuality, bLockable, ppSurface, pShared),
            D3DPOOL_DEFAULT, ppSurface, "render target", nWidth, nHeight, D3DUSAGE_RENDERTARGET);
    }
    HRESULT WINAPI CreateDepthStencilSurface(UINT nWidth, UINT nHeight, D3DFORMAT format,
                                             D3DMULTISAMPLE_TYPE multiSample, DWORD dwQuality, BOOL bDiscard,
                                             IDirect3DSurface9** ppSurface, HANDLE* pShared) override
    {
        // Depth surfaces, likewise without a pool, are always followed as default-pool, with
        // D3DUSAGE_DEPTHSTENCIL as their usage.
        return Watch(m_pReal->CreateDepthStencilSurface(nWidth, nHeight, format, multiSample, dwQuality, bDiscard,
                                                        ppSurface, pShared),
                     D3DPOOL_DEFAULT, ppSurface, "depth surface", nWidth, nHeight, D3DUSAGE_DEPTHSTENCIL);
    }
    HRESULT WINAPI CreateOffscreenPlainSurface(UINT nWidth, UINT nHeight, D3DFORMAT format, D3DPOOL pool,
                                               IDirect3DSurface9** ppSurface, HANDLE* pShared) override
    {
        // Plain surfaces are followed only when made in the default pool, with usage 0 in the
        // description.
        return Watch(m_pReal->CreateOffscreenPlainSurface(nWidth, nHeight, format, pool, ppSurface, pShared), pool,
                     ppSurface, "plain surface", nWidth, nHeight, 0);
    }

    // Everything else is the real device's.
    UINT WINAPI GetAvailableTextureMem() override { return m_pReal->GetAvailableTextureMem(); }
    HRESULT WINAPI EvictManagedResources() override { return m_pReal->EvictManagedResources(); }
    // The real device gives the real Direct3D object, not the CLosableD3D that made this wrapper.
    HRESULT WINAPI GetDirect3D(IDirect3D9** ppD3D9) override { return m_pReal->GetDirect3D(ppD3D9); }
    HRESULT WINAPI GetDeviceCaps(D3DCAPS9* pCaps) override { return m_pReal->GetDeviceCaps(pCaps); }
    HRESULT WINAPI GetDisplayMode(UINT iSwapChain, D3DDISPLAYMODE* pMode) override
    {
        return m_pReal->GetDisplayMode(iSwapChain, pMode);
    }
    HRESULT WINAPI GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* pParameters) override
    {
        return m_pReal->GetCreationParameters(pParameters);
    }
    HRESULT WINAPI SetCursorProperties(UINT XHotSpot, UINT YHotSpot, IDirect3DSurface9* pCursorBitmap) override
    {
        return m_pReal->SetCursorProperties(XHotSpot, YHotSpot, pCursorBitmap);
    }
    void WINAPI SetCursorPosition(int X, int Y, DWORD Flags) override { m_pReal->SetCursorPosition(X, Y, Flags); }
    BOOL WINAPI ShowCursor(BOOL bShow) override { return m_pReal->ShowCursor(bShow); }
    HRESULT WINAPI CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* pParams, IDirect3DSwapChain9** ppChain) override
    {
        IDirect3DSwapChain9* pReal = nullptr;
        const HRESULT hr = m_pReal->CreateAdditionalSwapChain(pParams, &pReal);
        // A failed creation is neither wrapped nor followed, and the caller's out-pointer is set
        // to null.
        if (FAILED(hr))
        {
            *ppChain = nullptr;
            return hr;
        }
        char description[64];
        // The size is read from pParams as it stands after the real call, as "additional swap
        // chain 800x600".
        snprintf(description, sizeof(description), "additional swap chain %ux%u", pParams->BackBufferWidth,
                 pParams->BackBufferHeight);
        auto pAlive = std::make_shared<std::atomic<bool>>(true);
        // Entries are never removed from m_SwapChains, so a lost Reset scans every chain ever made
        // and lists only those whose flag is still set.
        m_SwapChains.push_back({description, pAlive});
        *ppChain = new CLosableSwapChain(pReal, m_pLoss, pAlive);
        return hr;
    }
    HRESULT WINAPI GetSwapChain(UINT iSwapChain, IDirect3DSwapChain9** pSwapChain) override
    {
        // Returns the real swap chain, not a CLosableSwapChain, so its Present is neither withheld
        // nor counted while lost.
        return m_pReal->GetSwapChain(iSwapChain, pSwapChain);
    }
    UINT WINAPI GetNumberOfSwapChains() override { return m_pReal->GetNumberOfSwapChains(); }
    HRESULT WINAPI GetBackBuffer(UINT iSwapChain, UINT iBackBuffer, D3DBACKBUFFER_TYPE Type,
                                 IDirect3DSurface9** ppBackBuffer) override
    {
        return m_pReal->GetBackBuffer(iSwapChain, iBackBuffer, Type, ppBackBuffer);
    }
    HRESULT WINAPI GetRasterStatus(UINT iSwapChain, D3DRASTER_STATUS* pRasterStatus) override
    {
        return m_pReal->GetRasterStatus(iSwapChain, pRasterStatus);
    }
    HRESULT WINAPI SetDialogBoxMode(BOOL bEnableDialogs) override { return m_pReal->SetDialogBoxMode(bEnableDialogs); }
    void WINAPI SetGammaRamp(UINT swapchain_idx, DWORD flags, const D3DGAMMARAMP* ramp) override
    {
        m_pReal->SetGammaRamp(swapchain_idx, flags, ramp);
    }
    void WINAPI GetGammaRamp(UINT iSwapChain, D3DGAMMARAMP* pRamp) override
    {
        m_pReal->GetGammaRamp(iSwapChain, pRamp);
    }
    HRESULT WINAPI UpdateSurface(IDirect3DSurface9* src_surface, const RECT* src_rect, IDirect3DSurface9* dst_surface,
                                 const POINT* dst_point) override
    {
        return m_pReal->UpdateSurface(src_surface, src_rect, dst_surface, dst_point);
    }
    HRESULT WINAPI UpdateTexture(IDirect3DBaseTexture9* pSourceTexture,
                                 IDirect3DBaseTexture9* pDestinationTexture) override
    {
        return m_pReal->UpdateTexture(pSourceTexture, pDestinationTexture);
    }
    HRESULT WINAPI GetRenderTargetData(IDirect3DSurface9* pRenderTarget, IDirect3DSurface9* pDestSurface) override
    {
        return m_pReal->GetRenderTargetData(pRenderTarget, pDestSurface);
    }
    HRESULT WINAPI GetFrontBufferData(UINT iSwapChain, IDirect3DSurface9* pDestSurface) override
    {
        return m_pReal->GetFrontBufferData(iSwapChain, pDestSurface);
    }
    HRESULT WINAPI SetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9* pRenderTarget) override
    {
        return m_pReal->SetRenderTarget(RenderTargetIndex, pRenderTarget);
    }
    HRESULT WINAPI GetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9** ppRenderTarget) override
    {
        return m_pReal->GetRenderTarget(RenderTargetIndex, ppRenderTarget);
    }
    HRESULT WINAPI SetDepthStencilSurface(IDirect3DSurface9* pNewZStencil) override
    {
        return m_pReal->SetDepthStencilSurface(pNewZStencil);
    }
    HRESULT WINAPI GetDepthStencilSurface(IDirect3DSurface9** ppZStencilSurface) override
    {
        return m_pReal->GetDepthStencilSurface(ppZStencilSurface);
    }
    // EndScene is not counted among the draws made while lost.
    HRESULT WINAPI EndScene() override { return m_pReal->EndScene(); }
    HRESULT WINAPI SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override
    {
        return m_pReal->SetTransform(state, matrix);
    }
    HRESULT WINAPI GetTransform(D3DTRANSFORMSTATETYPE State, D3DMATRIX* pMatrix) override
    {
        return m_pReal->GetTransform(State, pMatrix);
    }
    HRESULT WINAPI MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override
    {
        return m_pReal->MultiplyTransform(state, matrix);
    }
    HRESULT WINAPI SetViewport(const D3DVIEWPORT9* viewport) override { return m_pReal->SetViewport(viewport); }
    HRESULT WINAPI GetViewport(D3DVIEWPORT9* pViewport) override { return m_pReal->GetViewport(pViewport); }
    HRESULT WINAPI SetMaterial(const D3DMATERIAL9* material) override { return m_pReal->SetMaterial(material); }
    HRESULT WINAPI GetMaterial(D3DMATERIAL9* pMaterial) override { return m_pReal->GetMaterial(pMaterial); }
    HRESULT WINAPI SetLight(DWORD index, const D3DLIGHT9* light) override { return m_pReal->SetLight(index, light); }
    HRESULT WINAPI GetLight(DWORD Index, D3DLIGHT9* a1) override { return m_pReal->GetLight(Index, a1); }
    HRESULT WINAPI LightEnable(DWORD Index, BOOL Enable) override { return m_pReal->LightEnable(Index, Enable); }
    HRESULT WINAPI GetLightEnable(DWORD Index, BOOL* pEnable) override
    {
        return m_pReal->GetLightEnable(Index, pEnable);
    }
    HRESULT WINAPI SetClipPlane(DWORD index, const float* plane) override
    {
        return m_pReal->SetClipPlane(index, plane);
    }
    HRESULT WINAPI GetClipPlane(DWORD Index, float* pPlane) override { return m_pReal->GetClipPlane(Index, pPlane); }
    HRESULT WINAPI SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) override
    {
        return m_pReal->SetRenderState(State, Value);
    }
    HRESULT WINAPI GetRenderState(D3DRENDERSTATETYPE State, DWORD* pValue) override
    {
        return m_pReal->GetRenderState(State, pValue);
    }
    HRESULT WINAPI CreateStateBlock(D3DSTATEBLOCKTYPE Type, IDirect3DStateBlock9** ppSB) override
    {
        return m_pReal->CreateStateBlock(Type, ppSB);
    }
    HRESULT WINAPI BeginStateBlock() override { return m_pReal->BeginStateBlock(); }
    HRESULT WINAPI EndStateBlock(IDirect3DStateBlock9** ppSB) override { return m_pReal->EndStateBlock(ppSB); }
    HRESULT WINAPI SetClipStatus(const D3DCLIPSTATUS9* clip_status) override
    {
        return m_pReal->SetClipStatus(clip_status);
    }
    HRESULT WINAPI GetClipStatus(D3DCLIPSTATUS9* pClipStatus) override { return m_pReal->GetClipStatus(pClipStatus); }
    HRESULT WINAPI GetTexture(DWORD Stage, IDirect3DBaseTexture9** ppTexture) override
    {
        return m_pReal->GetTexture(Stage, ppTexture);
    }
    HRESULT WINAPI SetTexture(DWORD Stage, IDirect3DBaseTexture9* pTexture) override
    {
        return m_pReal->SetTexture(Stage, pTexture);
    }
    HRESULT WINAPI GetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD* pValue) override
    {
        return m_pReal->GetTextureStageState(Stage, Type, pValue);
    }
    HRESULT WINAPI SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD Value) override
    {
        return m_pReal->SetTextureStageState(Stage, Type, Value);
    }
    HRESULT WINAPI GetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD* pValue) override
    {
        return m_pReal->GetSamplerState(Sampler, Type, pValue);
    }
    HRESULT WINAPI SetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD Value) override
    {
        return m_pReal->SetSamplerState(Sampler, Type, Value);
    }
    HRESULT WINAPI ValidateDevice(DWORD* pNumPasses) override { return m_pReal->ValidateDevice(pNumPasses); }
    HRESULT WINAPI SetPaletteEntries(UINT palette_idx, const PALETTEENTRY* entries) override
    {
        return m_pReal->SetPaletteEntries(palette_idx, entries);
    }
    HRESULT WINAPI GetPaletteEntries(UINT PaletteNumber, PALETTEENTRY* pEntries) override
    {
        return m_pReal->GetPaletteEntries(PaletteNumber, pEntries);
    }
    HRESULT WINAPI SetCurrentTexturePalette(UINT PaletteNumber) override
    {
        return m_pReal->SetCurrentTexturePalette(PaletteNumber);
    }
    HRESULT WINAPI GetCurrentTexturePalette(UINT* PaletteNumber) override
    {
        return m_pReal->GetCurrentTexturePalette(PaletteNumber);
    }
    HRESULT WINAPI SetScissorRect(const RECT* rect) override { return m_pReal->SetScissorRect(rect); }
    HRESULT WINAPI GetScissorRect(RECT* pRect) override { return m_pReal->GetScissorRect(pRect); }
    HRESULT WINAPI SetSoftwareVertexProcessing(BOOL bSoftware) override
    {
        return m_pReal->SetSoftwareVertexProcessing(bSoftware);
    }
    BOOL WINAPI GetSoftwareVertexProcessing() override { return m_pReal->GetSoftwareVertexProcessing(); }
    HRESULT WINAPI SetNPatchMode(float nSegments) override { return m_pReal->SetNPatchMode(nSegments); }
    float WINAPI GetNPatchMode() override { return m_pReal->GetNPatchMode(); }
    HRESULT WINAPI ProcessVertices(UINT SrcStartIndex, UINT DestIndex, UINT VertexCount,
                                   IDirect3DVertexBuffer9* pDestBuffer, IDirect3DVertexDeclaration9* pVertexDecl,
                                   DWORD Flags) override
    {
        return m_pReal->ProcessVertices(SrcStartIndex, DestIndex, VertexCount, pDestBuffer, pVertexDecl, Flags);
    }
    // Vertex declarations, shaders, state blocks and queries are created on the real device and
    // never watched, so they never appear among the names a Reset lists.
    HRESULT WINAPI CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                           IDirect3DVertexDeclaration9** declaration) override
    {
        return m_pReal->CreateVertexDeclaration(elements, declaration);
    }
    HRESULT WINAPI SetVertexDeclaration(IDirect3DVertexDeclaration9* pDecl) override
    {
        return m_pReal->SetVertexDeclaration(pDecl);
    }
    HRESULT WINAPI GetVertexDeclaration(IDirect3DVertexDeclaration9** ppDecl) override
    {
        return m_pReal->GetVertexDeclaration(ppDecl);
    }
    HRESULT WINAPI SetFVF(DWORD FVF) override { return m_pReal->SetFVF(FVF); }
    HRESULT WINAPI GetFVF(DWORD* pFVF) override { return m_pReal->GetFVF(pFVF); }
    HRESULT WINAPI CreateVertexShader(const DWORD* byte_code, IDirect3DVertexShader9** shader) override
    {
        return m_pReal->CreateVertexShader(byte_code, shader);
    }
    HRESULT WINAPI SetVertexShader(IDirect3DVertexShader9* pShader) override
    {
        return m_pReal->SetVertexShader(pShader);
    }
    HRESULT WINAPI GetVertexShader(IDirect3DVertexShader9** ppShader) override
    {
        return m_pReal->GetVertexShader(ppShader);
    }
    HRESULT WINAPI SetVertexShaderConstantF(UINT reg_idx, const float* data, UINT count) override
    {
        return m_pReal->SetVertexShaderConstantF(reg_idx, data, count);
    }
    HRESULT WINAPI GetVertexShaderConstantF(UINT StartRegister, float* pConstantData, UINT Vector4fCount) override
    {
        return m_pReal->GetVertexShaderConstantF(StartRegister, pConstantData, Vector4fCount);
    }
    HRESULT WINAPI SetVertexShaderConstantI(UINT reg_idx, const int* data, UINT count) override
    {
        return m_pReal->SetVertexShaderConstantI(reg_idx, data, count);
    }
    HRESULT WINAPI GetVertexShaderConstantI(UINT StartRegister, int* pConstantData, UINT Vector4iCount) override
    {
        return m_pReal->GetVertexShaderConstantI(StartRegister, pConstantData, Vector4iCount);
    }
    HRESULT WINAPI SetVertexShaderConstantB(UINT reg_idx, const BOOL* data, UINT count) override
    {
        return m_pReal->SetVertexShaderConstantB(reg_idx, data, count);
    }
    HRESULT WINAPI GetVertexShaderConstantB(UINT StartRegister, BOOL* pConstantData, UINT BoolCount) override
    {
        return m_pReal->GetVertexShaderConstantB(StartRegister, pConstantData, BoolCount);
    }
    HRESULT WINAPI SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9* pStreamData, UINT OffsetInBytes,
                                   UINT Stride) override
    {
        return m_pReal->SetStreamSource(StreamNumber, pStreamData, OffsetInBytes, Stride);
    }
    HRESULT WINAPI GetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9** ppStreamData, UINT* OffsetInBytes,
                                   UINT* pStride) override
    {
        return m_pReal->GetStreamSource(StreamNumber, ppStreamData, OffsetInBytes, pStride);
    }
    HRESULT WINAPI SetStreamSourceFreq(UINT StreamNumber, UINT Divider) override
    {
        return m_pReal->SetStreamSourceFreq(StreamNumber, Divider);
    }
    HRESULT WINAPI GetStreamSourceFreq(UINT StreamNumber, UINT* Divider) override
    {
        return m_pReal->GetStreamSourceFreq(StreamNumber, Divider);
    }
    HRESULT WINAPI SetIndices(IDirect3DIndexBuffer9* pIndexData) override { return m_pReal->SetIndices(pIndexData); }
    HRESULT WINAPI GetIndices(IDirect3DIndexBuffer9** ppIndexData) override { return m_pReal->GetIndices(ppIndexData); }
    HRESULT WINAPI CreatePixelShader(const DWORD* byte_code, IDirect3DPixelShader9** shader) override
    {
        return m_pReal->CreatePixelShader(byte_code, shader);
    }
    HRESULT WINAPI SetPixelShader(IDirect3DPixelShader9* pShader) override { return m_pReal->SetPixelShader(pShader); }
    HRESULT WINAPI GetPixelShader(IDirect3DPixelShader9** ppShader) override
    {
        return m_pReal->GetPixelShader(ppShader);
    }
    HRESULT WINAPI SetPixelShaderConstantF(UINT reg_idx, const float* data, UINT count) override
    {
        return m_pReal->SetPixelShaderConstantF(reg_idx, data, count);
    }
    HRESULT WINAPI GetPixelShaderConstantF(UINT StartRegister, float* pConstantData, UINT Vector4fCount) override
    {
        return m_pReal->GetPixelShaderConstantF(StartRegister, pConstantData, Vector4fCount);
    }
    HRESULT WINAPI SetPixelShaderConstantI(UINT reg_idx, const int* data, UINT count) override
    {
        return m_pReal->SetPixelShaderConstantI(reg_idx, data, count);
    }
    HRESULT WINAPI GetPixelShaderConstantI(UINT StartRegister, int* pConstantData, UINT Vector4iCount) override
    {
        return m_pReal->GetPixelShaderConstantI(StartRegister, pConstantData, Vector4iCount);
    }
    HRESULT WINAPI SetPixelShaderConstantB(UINT reg_idx, const BOOL* data, UINT count) override
    {
        return m_pReal->SetPixelShaderConstantB(reg_idx, data, count);
    }
    HRESULT WINAPI GetPixelShaderConstantB(UINT StartRegister, BOOL* pConstantData, UINT BoolCount) override
    {
        return m_pReal->GetPixelShaderConstantB(StartRegister, pConstantData, BoolCount);
    }
    // Patch drawing goes to the real device without being counted.
    HRESULT WINAPI DrawRectPatch(UINT handle, const float* segment_count, const D3DRECTPATCH_INFO* patch_info) override
    {
        return m_pReal->DrawRectPatch(handle, segment_count, patch_info);
    }
    HRESULT WINAPI DrawTriPatch(UINT handle, const float* segment_count, const D3DTRIPATCH_INFO* patch_info) override
    {
        return m_pReal->DrawTriPatch(handle, segment_count, patch_info);
    }
    HRESULT WINAPI DeletePatch(UINT Handle) override { return m_pReal->DeletePatch(Handle); }
    // Queries are not followed, so a live query never shows among the resources a Reset lists.
    HRESULT WINAPI CreateQuery(D3DQUERYTYPE Type, IDirect3DQuery9** ppQuery) override
    {
        return m_pReal->CreateQuery(Type, ppQuery);
    }

private:
    // Set on a resource as private data, the watch is released by Direct3D
    // when it frees the resource.
    class CWatch final : public IUnknown
    {
    public:
        // The flag is shared with the device's TWatched entry, which keeps it readable after the
        // watch is gone.
        explicit CWatch(std::shared_ptr<std::atomic<bool>> pAlive) : m_pAlive(std::move(pAlive)) {}
        HRESULT WINAPI QueryInterface(REFIID riid, void** ppObject) override
        {
            if (!IsEqualGUID(riid, IID_IUnknown))
                return E_NOINTERFACE;
            AddRef();
            *ppObject = this;
            return S_OK;
        }
        ULONG WINAPI AddRef() override { return ++m_nReferences; }
        // The last release, normally Direct3D's when it frees the resource or drops its private
        // data, clears the shared flag before the watch deletes itself.
        ULONG WINAPI Release() override
        {
            const ULONG nLeft = --m_nReferences;
            if (nLeft == 0)
            {
                *m_pAlive = false;
                delete this;
            }
            return nLeft;
        }

    private:
        std::shared_ptr<std::atomic<bool>> m_pAlive;
        // Starts at 1 for Watch's own reference, which Watch gives up once SetPrivateData has
        // taken its own.
        std::atomic<ULONG> m_nReferences{1};
    };
    // A followed object: the description used in reports, and the flag its watch or swap chain
    // clears when it goes.
    struct TWatched
    {
        std::string description;
        std::shared_ptr<std::atomic<bool>> pAlive;
    };

    // Private, so the device ends only through Release. The flags in its lists are shared, so
    // watches and chains that outlive it still have a valid flag to clear.
    ~CLosableDevice() override = default;

    template <class TResource>
    HRESULT Watch(HRESULT hr, D3DPOOL pool, TResource** ppResource, const char* pszKind, UINT nWidth, UINT nHeight,
                  DWORD dwUsage)
    {
        // Failed calls, other pools, a null out-pointer and a null result all come back untouched;
        // only live default-pool resources are followed.
        if (FAILED(hr) || pool != D3DPOOL_DEFAULT || !ppResource || !*ppResource)
            return hr;
        // {5C0F2A8E-3B1D-4E27-9A61-7D2B8C4E1F03}
        static const GUID kWatchKey = {0x5c0f2a8e, 0x3b1d, 0x4e27, {0x9a, 0x61, 0x7d, 0x2b, 0x8c, 0x4e, 0x1f, 0x03}};
        // The flag starts set and is shared between the watch and the list entry.
        auto pAlive = std::make_shared<std::atomic<bool>>(true);
        IUnknown* pWatch = new CWatch(pAlive);
        // With D3DSPD_IUNKNOWN, the stored data is the interface pointer itself, so the size is
        // that of a pointer, and Direct3D takes its own reference. If the call fails, nothing is
        // listed and the release below destroys the watch.
        if (SUCCEEDED((*ppResource)->SetPrivateData(kWatchKey, pWatch, sizeof(pWatch), D3DSPD_IUNKNOWN)))
        {
            char description[128];
            // The pre-increment numbers resources from 1 across every one ever followed, pruned or
            // not. A third one might read "texture 512x512, usage 0x1, default-pool resource 3".
            snprintf(description, sizeof(description), "%s %ux%u, usage 0x%lx, default-pool resource %zu", pszKind,
                     nWidth, nHeight, static_cast<unsigned long>(dwUsage), ++m_nWatchedEver);
            // Those gone are dropped now and then.
            if (m_Watched.size() >= m_nPruneAt)
            {
                // Drops the entries whose flags are clear; the survivors keep their creation
                // order, and with it the order Alive reports them in.
                m_Watched.erase(std::remove_if(m_Watched.begin(), m_Watched.end(),
                                               [](const TWatched& watched) { return !*watched.pAlive; }),
                                m_Watched.end());
                // With 256 entries of which 40 are alive, the next prune waits until 2*40+256 =
                // 336 entries. Pruning work so stays in proportion to the resources made, and
                // small lists are not pruned on every create.
                m_nPruneAt = 2 * m_Watched.size() + 256;
            }
            // Added after pruning, so the new live entry is never examined in the same round.
            m_Watched.push_back({description, pAlive});
        }
        // Gives up the creation reference. On success, Direct3D's reference is the only one left,
        // so the watch lives as long as the resource keeps its data; on failure, this release
        // clears the flag and deletes the watch.
        pWatch->Release();
        return hr;
    }

    // Returns the descriptions whose flags are still set, in list order; an empty result means
    // nothing followed is alive. Reset uses it both for swap chains and for resources.
    static std::vector<std::string> Alive(const std::vector<TWatched>& followed)
    {
        std::vector<std::string> alive;
        for (const TWatched& watched : followed)
            if (*watched.pAlive)
                alive.push_back(watched.description);
        return alive;
    }

    // Forwards to the record, so the device and its swap chains count into the same totals.
    bool IsLostAt(const char* pszCall) { return m_pLoss->IsLostAt(pszCall); }

    std::shared_ptr<TDeviceLoss> m_pLoss;
    // Holds live resources and dead ones not yet pruned; Alive filters by flag, so the dead
    // entries never show in a report.
    std::vector<TWatched> m_Watched;
    std::vector<TWatched> m_SwapChains;
    // Never decreases; supplies the number in each resource description.
    size_t m_nWatchedEver = 0;
    // The list size at which the next Watch prunes m_Watched; it starts at 256 and is recomputed
    // after each prune.
    size_t m_nPruneAt = 256;
};
