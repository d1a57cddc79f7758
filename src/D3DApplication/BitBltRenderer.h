#pragma once
// A GDI presenter: each frame is drawn into the desktop's icon view with the
// icons laid over it. The icon view ("SysListView32" in "SHELLDLL_DefView"
// in the "Progman" window) is captured with PrintWindow, and wherever the
// capture shows the key colour (the desktop colour while the wallpaper
// runs) the frame shows through. The desktop set-up does not select it.
//
//   BitBltRenderer presenter;
//   presenter.Init(width, height);        // E_FAIL when the view is smaller
//   presenter.PresentFrame(bits, pitch);  // every frame

#include "DesktopRenderer.h"

class BitBltRenderer : public DesktopRenderer
{
public:
    BitBltRenderer() = default;
    ~BitBltRenderer() override;
    BitBltRenderer(const BitBltRenderer&) = delete;
    BitBltRenderer& operator=(const BitBltRenderer&) = delete;

    // The capture DCs and the frame's DIB; the icon view's client area must
    // hold the frame. On failure nothing is kept.
    HRESULT Init(int nWidth, int nHeight);
    HRESULT PresentFrame(const void* pBits, int nPitch) override;

    // The icon view's window DC, and a capture and a composition DC, each
    // with a bitmap of the view's client size.
    HRESULT CreateCaptureDCs();
    // A DC with a 32-bit DIB section of the frame's size.
    HRESULT CreateFrameDIB();
    // Releasing any part leaves the presenter not initialised: it shows no
    // frame until Init succeeds again.
    void ReleaseCaptureDCs();
    void ReleaseFrameDIB();
    void ReleaseAll();

    HWND GetIconView() const { return m_hIconView; }

private:
    // A memory DC (like the reference DC, or the screen) with its own bitmap selected.
    struct TMemoryDC
    {
        HDC hDC = nullptr;
        HBITMAP hBitmap = nullptr;
        HGDIOBJ hOldBitmap = nullptr;
    };
    static bool CreateMemoryDC(TMemoryDC& dc, HDC hReference, HBITMAP hBitmap);
    static void ReleaseMemoryDC(TMemoryDC& dc);

    int m_nWidth = 0;
    int m_nHeight = 0;
    HWND m_hIconView = nullptr;
    RECT m_rcIconView = {};
    HDC m_hIconViewDC = nullptr;
    TMemoryDC m_Capture;
    TMemoryDC m_Composition;
    TMemoryDC m_Frame;
    void* m_pFrameBits = nullptr;
};
