/*
 * Presents each frame through GDI into the desktop's icon view. The caller's pixels are copied
 * into a top-down DIB, a worker thread has PrintWindow paint the view into the capture DC, and
 * frame and capture are composed in a third DC that is blitted into the view. Init must succeed
 * first, and every Release call clears the initialised flag. The capture DC is shared with the
 * worker, so a capture that outlives its wait still draws into a live DC, and its kept handle
 * blocks new captures until it ends.
 */
#include "BitBltRenderer.h"

#include <cstring>

namespace
{
struct TCaptureJob
{
    BitBltRenderer::PrintWindowFn print;
    HWND hView;
    // Keeps the capture DC alive until PrintWindow has come back.
    std::shared_ptr<void> pTarget;
    HDC hDC;
};

// Messages sent to this thread are answered while it waits: the view's
// thread may send to our windows while it paints, or be this very thread.
DWORD WaitAnsweringSentMessages(HANDLE hThread, DWORD nTimeoutMs)
{
    // Each pass waits only for the time that is left: with 1000 ms allowed and 400 gone, it waits
    // 600; once the time is spent it waits 0, a single poll. Unsigned subtraction keeps the
    // elapsed time right across a tick-count wrap.
    const DWORD nStart = GetTickCount();
    for (;;)
    {
        const DWORD nElapsed = GetTickCount() - nStart;
        const DWORD nResult = MsgWaitForMultipleObjects(
            1, &hThread, FALSE, nElapsed < nTimeoutMs ? nTimeoutMs - nElapsed : 0, QS_SENDMESSAGE);
        if (nResult != WAIT_OBJECT_0 + 1)
            return nResult;
        MSG msg;
        // PM_QS_SENDMESSAGE delivers the pending sent messages without taking anything from the
        // posted queue.
        PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

DWORD WINAPI CaptureThread(void* pParameter)
{
    TCaptureJob* pJob = static_cast<TCaptureJob*>(pParameter);
    const BOOL bPrinted = pJob->print(pJob->hView, pJob->hDC, PW_CLIENTONLY);
    // Deleting the job drops this thread's share of the capture DC, which frees the DC if the
    // presenter has already let go of it.
    delete pJob;
    return bPrinted ? 1 : 0;
}
} // namespace

BitBltRenderer::TMemoryDC::TMemoryDC(HDC hReference, HBITMAP hBitmapToSelect) : hBitmap(hBitmapToSelect)
{
    hDC = CreateCompatibleDC(hReference);
    if (hDC)
        hOldBitmap = SelectObject(hDC, hBitmap);
}

BitBltRenderer::TMemoryDC::~TMemoryDC()
{
    if (hDC)
    {
        // The old bitmap is selected back first, so the object's bitmap is no longer in a DC when
        // it is deleted.
        SelectObject(hDC, hOldBitmap);
        DeleteDC(hDC);
    }
    // This always runs: the constructor's bitmap is owned even when no DC could be made.
    DeleteObject(hBitmap);
}

std::unique_ptr<BitBltRenderer::TMemoryDC> BitBltRenderer::CreateMemoryDC(HDC hReference, HBITMAP hBitmap)
{
    if (!hBitmap)
        return nullptr;
    std::unique_ptr<TMemoryDC> pMemory(new TMemoryDC(hReference, hBitmap));
    return pMemory->hDC ? std::move(pMemory) : nullptr;
}

BitBltRenderer::~BitBltRenderer()
{
    ReleaseAll();
}

HRESULT BitBltRenderer::Init(int nWidth, int nHeight)
{
    ReleaseAll();
    m_nWidth = nWidth;
    m_nHeight = nHeight;
    // The capture DCs come first because the size check needs the view's rectangle; a 1920 x 1080
    // view fails a 1920 x 1200 frame.
    const bool bFits = SUCCEEDED(CreateCaptureDCs()) && m_rcIconView.right - m_rcIconView.left >= nWidth &&
                       m_rcIconView.bottom - m_rcIconView.top >= nHeight;
    if (!bFits || FAILED(CreateFrameDIB()))
    {
        ReleaseAll();
        return E_FAIL;
    }
    m_bInitialized = true;
    return S_OK;
}

HRESULT BitBltRenderer::CreateCaptureDCs()
{
    m_pComposition.reset();
    m_pCapture.reset();
    HWND hView = FindWindowExA(FindWindowA("Progman", nullptr), nullptr, "SHELLDLL_DefView", nullptr);
    m_hIconView = hView ? FindWindowExA(hView, nullptr, "SysListView32", nullptr) : nullptr;
    // The window DC serves only as the reference for the compatible bitmaps and is released at
    // once; the bitmaps take the client size.
    HDC hViewDC = m_hIconView && GetClientRect(m_hIconView, &m_rcIconView) ? GetWindowDC(m_hIconView) : nullptr;
    if (hViewDC)
    {
        const int nViewWidth = m_rcIconView.right - m_rcIconView.left;
        const int nViewHeight = m_rcIconView.bottom - m_rcIconView.top;
        m_pCapture = CreateMemoryDC(hViewDC, CreateCompatibleBitmap(hViewDC, nViewWidth, nViewHeight));
        m_pComposition = CreateMemoryDC(hViewDC, CreateCompatibleBitmap(hViewDC, nViewWidth, nViewHeight));
        ReleaseDC(m_hIconView, hViewDC);
    }
    if (!m_pCapture || !m_pComposition)
    {
        ReleaseCaptureDCs();
        return E_FAIL;
    }
    return S_OK;
}

void BitBltRenderer::ReleaseCaptureDCs()
{
    // A capture still waiting on the view keeps its DC until it comes back.
    if (m_hCaptureThread)
        CloseHandle(m_hCaptureThread);
    // Closing the handle does not stop the thread; the next capture simply starts afresh.
    m_hCaptureThread = nullptr;
    m_pComposition.reset();
    m_pCapture.reset();
    m_hIconView = nullptr;
    m_rcIconView = {};
    m_bInitialized = false;
}

HRESULT BitBltRenderer::CreateFrameDIB()
{
    m_pFrame.reset();
    m_pFrameBits = nullptr;
    // The frame's own pixel format, rows top-down: a frame row is a DIB row.
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = m_nWidth;
    info.bmiHeader.biHeight = -m_nHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // Four bytes a pixel: a 1920 x 1080 frame is 8,294,400 bytes.
    info.bmiHeader.biSizeImage = static_cast<DWORD>(m_nWidth) * static_cast<DWORD>(m_nHeight) * 4;
    void* pBits = nullptr;
    HBITMAP hDIB = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pBits, nullptr, 0);
    m_pFrame = CreateMemoryDC(nullptr, hDIB);
    if (!m_pFrame || !pBits)
    {
        ReleaseFrameDIB();
        return E_FAIL;
    }
    m_pFrameBits = pBits;
    return S_OK;
}

void BitBltRenderer::ReleaseFrameDIB()
{
    m_pFrame.reset();
    m_pFrameBits = nullptr;
    m_bInitialized = false;
}

void BitBltRenderer::ReleaseAll()
{
    ReleaseFrameDIB();
    ReleaseCaptureDCs();
}

HRESULT BitBltRenderer::CaptureIconView()
{
    // While an earlier, timed-out capture still runs, no second one starts and the frame fails;
    // once that capture has ended, its handle is closed.
    if (m_hCaptureThread)
    {
        if (WaitForSingleObject(m_hCaptureThread, 0) == WAIT_TIMEOUT)
            return HRESULT_FROM_WIN32(ERROR_TIMEOUT);
        CloseHandle(m_hCaptureThread);
        m_hCaptureThread = nullptr;
    }
    // The job holds its own share of the capture DC in case the presenter releases it while the
    // thread waits.
    TCaptureJob* pJob = new TCaptureJob{m_PrintWindow, m_hIconView, m_pCapture, m_pCapture->hDC};
    HANDLE hThread = CreateThread(nullptr, 0, CaptureThread, pJob, 0, nullptr);
    if (!hThread)
    {
        const HRESULT hr = HRESULT_FROM_WIN32(GetLastError());
        delete pJob;
        return hr;
    }
    // A capture still running after kCaptureTimeoutMs is kept for the next frame to check.
    if (WaitAnsweringSentMessages(hThread, kCaptureTimeoutMs) != WAIT_OBJECT_0)
    {
        m_hCaptureThread = hThread;
        return HRESULT_FROM_WIN32(ERROR_TIMEOUT);
    }
    DWORD nPrinted = 0;
    GetExitCodeThread(hThread, &nPrinted);
    CloseHandle(hThread);
    return nPrinted ? S_OK : E_FAIL;
}

HRESULT BitBltRenderer::PresentFrame(const void* pBits, int nPitch)
{
    if (!m_bInitialized)
        return E_FAIL;
    // The shell may have ended since: a stale view shows nothing.
    if (!IsWindow(m_hIconView))
        return HRESULT_FROM_WIN32(ERROR_INVALID_WINDOW_HANDLE);
    // Pending GDI work on the DIB is flushed before its pixels are written directly.
    GdiFlush();
    // Rows are copied one at a time because the source pitch may exceed a row: 1000 pixels are
    // 4000 bytes, read every nPitch bytes, say every 4096.
    const size_t nRowBytes = static_cast<size_t>(m_nWidth) * 4;
    for (int y = 0; y < m_nHeight; ++y)
    {
        memcpy(static_cast<BYTE*>(m_pFrameBits) + y * nRowBytes, static_cast<const BYTE*>(pBits) + y * nPitch,
               nRowBytes);
    }
    HRESULT hr = CaptureIconView();
    if (FAILED(hr))
        return hr;
    const int nViewWidth = m_rcIconView.right - m_rcIconView.left;
    const int nViewHeight = m_rcIconView.bottom - m_rcIconView.top;
    // Parts of the view outside the frame keep whatever the composition held before.
    if (!BitBlt(m_pComposition->hDC, 0, 0, m_nWidth, m_nHeight, m_pFrame->hDC, 0, 0, SRCCOPY))
        return E_FAIL;
    // The icons over the frame: the capture's key-coloured pixels let it through.
    if (!TransparentBlt(m_pComposition->hDC, 0, 0, nViewWidth, nViewHeight, m_pCapture->hDC, 0, 0, nViewWidth,
                        nViewHeight, kKeyColor))
        return E_FAIL;
    HDC hViewDC = GetWindowDC(m_hIconView);
    if (!hViewDC)
        return E_FAIL;
    const BOOL bShown = BitBlt(hViewDC, 0, 0, nViewWidth, nViewHeight, m_pComposition->hDC, 0, 0, SRCCOPY);
    ReleaseDC(m_hIconView, hViewDC);
    return bShown ? S_OK : E_FAIL;
}
