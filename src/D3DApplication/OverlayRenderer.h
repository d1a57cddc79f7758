#pragma once
// Shows the frames in a DirectDraw 7 overlay (UYVY, else YUY2) keyed to a
// destination colour: the overlay appears wherever the desktop shows the key
// colour, that is behind the icons.

#include "DesktopRenderer.h"
#include "OverlayPixels.h"

#include <ddraw.h>

class OverlayRenderer : public DesktopRenderer
{
public:
    ~OverlayRenderer() override;

    HRESULT Init(int nWidth, int nHeight);
    HRESULT PresentFrame(const void* pBits, int nPitch) override;
    HRESULT ShowOverlay(COLORREF key) override;

    // Overlays, overlay stretching and a destination colour key are all
    // needed; logs what is missing.
    static bool CheckOverlayCaps(const DDCAPS& caps);

private:
    HRESULT CreateOverlay();
    HRESULT RestoreLostSurfaces();
    void ReleaseSurfaces();

    int m_nWidth = 0;
    int m_nHeight = 0;
    HMODULE m_hDDraw = nullptr;
    IDirectDraw7* m_pDirectDraw = nullptr;
    IDirectDrawSurface7* m_pPrimary = nullptr;
    IDirectDrawSurface7* m_pOverlay = nullptr;
    IDirectDrawSurface7* m_pBackBuffer = nullptr;
    EOverlayLayout m_Layout = EOverlayLayout::UYVY;
    COLORREF m_Key = 0;
};
