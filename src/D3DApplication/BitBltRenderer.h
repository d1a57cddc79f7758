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
//
// The icon view belongs to the shell, which may end or hang: every frame
// checks that the view still exists and takes its window DC for that frame
// only, and the capture (a message to the shell's thread) runs on a thread
// of its own, waited for at most kCaptureTimeoutMs. While a capture that
// timed out still waits on a hung shell, frames fail without asking again.
// A frame fails with the failing call's error; nothing failed is reported
// as shown.

#include "DesktopRenderer.h"

#include <memory>

class BitBltRenderer : public DesktopRenderer
{
public:
    static constexpr DWORD kCaptureTimeoutMs = 1000;
    // Paints a window into a DC: the system's PrintWindow, or a test's stand-in.
    typedef BOOL(WINAPI* PrintWindowFn)(HWND hWnd, HDC hDC, UINT nFlags);

    explicit BitBltRenderer(PrintWindowFn printWindow = PrintWindow) : m_PrintWindow(printWindow) {}
    ~BitBltRenderer() override;
    BitBltRenderer(const BitBltRenderer&) = delete;
    BitBltRenderer& operator=(const BitBltRenderer&) = delete;

    // The capture DCs and the frame's DIB; the icon view's client area must
    // hold the frame. On failure nothing is kept.
    HRESULT Init(int nWidth, int nHeight);
    HRESULT PresentFrame(const void* pBits, int nPitch) override;

    // The icon view, and a capture and a composition DC, each with a bitmap
    // of the view's client size. Made again, they replace the ones before.
    HRESULT CreateCaptureDCs();
    // A DC with a 32-bit DIB section of the frame's size, rows top-down.
    // Made again, it replaces the one before.
    HRESULT CreateFrameDIB();
    // Releasing any part leaves the presenter not initialised: it shows no
    // frame until Init succeeds again.
    void ReleaseCaptureDCs();
    void ReleaseFrameDIB();
    void ReleaseAll();

    HWND GetIconView() const { return m_hIconView; }

private:
    // A memory DC (like the reference DC, or the screen) with its own bitmap
    // selected; released with the object.
    struct TMemoryDC
    {
        TMemoryDC(HDC hReference, HBITMAP hBitmap);
        ~TMemoryDC();
        TMemoryDC(const TMemoryDC&) = delete;
        TMemoryDC& operator=(const TMemoryDC&) = delete;

        HDC hDC = nullptr;
        HBITMAP hBitmap = nullptr;
        HGDIOBJ hOldBitmap = nullptr;
    };
    // Null when the bitmap or the DC cannot be made (the bitmap is then deleted).
    static std::unique_ptr<TMemoryDC> CreateMemoryDC(HDC hReference, HBITMAP hBitmap);
    // The icon view painted into the capture; S_OK when PrintWindow succeeded.
    HRESULT CaptureIconView();

    PrintWindowFn m_PrintWindow;
    int m_nWidth = 0;
    int m_nHeight = 0;
    HWND m_hIconView = nullptr;
    RECT m_rcIconView = {};
    // Shared with a capture thread, which may outlive the presenter's use of it.
    std::shared_ptr<TMemoryDC> m_pCapture;
    std::unique_ptr<TMemoryDC> m_pComposition;
    std::unique_ptr<TMemoryDC> m_pFrame;
    void* m_pFrameBits = nullptr;
    // A capture that has not come back yet.
    HANDLE m_hCaptureThread = nullptr;
};
