#pragma once
// Shows the frames in a DirectDraw 7 overlay (UYVY, else YUY2) keyed to a
// destination colour: the overlay appears wherever the desktop shows the key
// colour, that is behind the icons.
//
//   OverlayRenderer overlay;              // DirectDraw from DDRAW.DLL
//   overlay.Init(width, height);          // logs each failing step
//   overlay.ShowOverlay(key);
//   overlay.PresentFrame(bits, pitch);    // every frame
//
// Lost surfaces are restored at the next frame and the overlay shown again.

#include "DesktopRenderer.h"
#include "DirectDrawHelpers.h"
#include "DirectDrawLoader.h"
#include "OverlayPixels.h"

class OverlayRenderer : public DesktopRenderer
{
public:
    // The DirectDraw object comes from create, or from DDRAW.DLL's
    // DirectDrawCreateEx when none is given.
    explicit OverlayRenderer(DirectDrawCreateExFn create = nullptr);
    ~OverlayRenderer() override;
    OverlayRenderer(const OverlayRenderer&) = delete;
    OverlayRenderer& operator=(const OverlayRenderer&) = delete;

    // InitDirectDraw, then the overlay; initialised when both succeed.
    HRESULT Init(int nWidth, int nHeight);
    // The DirectDraw object in normal cooperation with the desktop, its
    // primary surface and that surface's pixel format. What was made before
    // is released: the presenter is not initialised until Init.
    HRESULT InitDirectDraw();
    HRESULT PresentFrame(const void* pBits, int nPitch) override;
    HRESULT ShowOverlay(COLORREF key) override;
    // Writes the frame straight into the shown overlay, with the overlay
    // shader's coefficients in floating point, rows bottom-up.
    HRESULT ConvertRGBToUYVYFlipped(const void* pBits, int nPitch);

    // Overlays, overlay stretching and a destination colour key are all
    // needed; logs what is missing.
    static bool CheckOverlayCaps(const TOverlayCaps& caps);

    const TOverlayCaps& GetOverlayCaps() const { return m_Caps; }
    // The primary surface's, then the overlay's once it exists.
    const TOverlayPixelFormat& GetPixelFormat() const { return m_PixelFormat; }

private:
    HRESULT CreateOverlay();
    HRESULT RestoreLostSurfaces();
    void ReleaseSurfaces();

    DirectDrawCreateExFn m_pCreate;
    int m_nWidth = 0;
    int m_nHeight = 0;
    TOverlayCaps m_Caps = {};
    TOverlayPixelFormat m_PixelFormat = {};
    HMODULE m_hDDraw = nullptr;
    IDirectDraw7* m_pDirectDraw = nullptr;
    IDirectDrawSurface7* m_pPrimary = nullptr;
    IDirectDrawSurface7* m_pOverlay = nullptr;
    IDirectDrawSurface7* m_pBackBuffer = nullptr;
    EOverlayLayout m_Layout = EOverlayLayout::UYVY;
    COLORREF m_Key = 0;
};
