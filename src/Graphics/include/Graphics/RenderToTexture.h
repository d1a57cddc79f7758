#pragma once
// Drawing into a texture: between Begin and End the target's texture, its
// depth-stencil surface (shared with other targets of the same size and
// format) and its viewport replace the device's own, which End restores.
//
//   CRenderToTexture target;
//   if (SUCCEEDED(target.Init(device, true, 512, 512)) && SUCCEEDED(target.Begin(true)))
//   {
//       ... draw ...
//       target.End();
//   }
//   device->SetTexture(0, target.GetTexture());
//
// A device reset drops the texture and the depth surface; the next Begin (or
// GetTexture) makes them again at the same size. A failing step leaves the
// target not initialised until the next Init.

#include "Render/DeviceObject.h"

#include <d3d9.h>
#include <d3dx9.h>

#include <cstdint>

class CRenderToTexture : public CDeviceObject
{
public:
    CRenderToTexture() = default;
    ~CRenderToTexture() override;

    CRenderToTexture(const CRenderToTexture&) = delete;
    CRenderToTexture& operator=(const CRenderToTexture&) = delete;

    // A width or height of 0 takes the device's current render target's.
    HRESULT Init(IDirect3DDevice9* pDevice, bool bWithDepth, uint32_t width, uint32_t height);
    HRESULT CreateRenderTarget();
    // A depth-stencil surface from the shared cache, or a new one; the caller
    // holds one reference.
    HRESULT GetDepthBuffer(uint32_t width, uint32_t height, D3DFORMAT format, IDirect3DSurface9** ppSurface);

    HRESULT Begin(bool bClear);
    HRESULT End();

    void OnLostDevice() override;

    // Creates the texture first when there is none (after a device loss).
    IDirect3DTexture9* GetTexture();
    bool IsInitialised() const { return m_bInitialised; }
    bool HasStencil() const { return m_bDepthHasStencil; }
    uint32_t GetWidth() const { return m_nWidth; }
    uint32_t GetHeight() const { return m_nHeight; }
    D3DFORMAT GetFormat() const { return m_Format; }
    const D3DVIEWPORT9& GetViewport() const { return m_OwnViewport; }

    // 2 to the power of the rounded base-2 logarithm (724 gives 512, 725 1024).
    static uint32_t RoundToPowerOfTwo(uint32_t size);
    static bool IsPowerOfTwo(uint32_t size);

private:
    HRESULT CreateTexture(uint32_t width, uint32_t height);
    // Log the failing line and leave the target not initialised.
    HRESULT Fail(HRESULT hr, unsigned line);
    // The same, also dropping the surfaces Begin saved.
    HRESULT FailBegin(HRESULT hr, unsigned line);
    void ReleaseTexture();
    void ReleaseDepthSurface();
    void ReleaseSaved();

    bool m_bInitialised = false;
    bool m_bWithDepth = false;
    bool m_bDepthHasStencil = false;
    bool m_bCapsKnown = false;
    bool m_bPowerOfTwoOnly = false;
    uint32_t m_nWidth = 0;
    uint32_t m_nHeight = 0;
    D3DFORMAT m_Format = D3DFMT_UNKNOWN;
    D3DSURFACE_DESC m_TargetDesc = {};
    IDirect3DTexture9* m_pTexture = nullptr;
    IDirect3DSurface9* m_pSavedTarget = nullptr;
    IDirect3DSurface9* m_pSavedDepth = nullptr;
    IDirect3DSurface9* m_pDepthSurface = nullptr;
    IDirect3DDevice9* m_pDevice = nullptr;
    uint32_t m_nDepthWidth = 0;
    uint32_t m_nDepthHeight = 0;
    D3DFORMAT m_DepthFormat = D3DFMT_UNKNOWN;
    D3DVIEWPORT9 m_SavedViewport = {};
    D3DVIEWPORT9 m_OwnViewport = {};
    D3DXCOLOR m_ClearColor = D3DXCOLOR(0.0f, 0.0f, 0.0f, 1.0f);
};
