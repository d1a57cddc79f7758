#include "BitBltRenderer.h"

#include <cstring>

BitBltRenderer::~BitBltRenderer()
{
    ReleaseAll();
}

bool BitBltRenderer::CreateMemoryDC(TMemoryDC& dc, HDC hReference, HBITMAP hBitmap)
{
    dc.hBitmap = hBitmap;
    dc.hDC = hBitmap ? CreateCompatibleDC(hReference) : nullptr;
    if (!dc.hDC)
        return false;
    dc.hOldBitmap = SelectObject(dc.hDC, hBitmap);
    return true;
}

void BitBltRenderer::ReleaseMemoryDC(TMemoryDC& dc)
{
    if (dc.hDC)
    {
        SelectObject(dc.hDC, dc.hOldBitmap);
        DeleteDC(dc.hDC);
    }
    if (dc.hBitmap)
        DeleteObject(dc.hBitmap);
    dc = TMemoryDC();
}

HRESULT BitBltRenderer::Init(int nWidth, int nHeight)
{
    ReleaseAll();
    m_nWidth = nWidth;
    m_nHeight = nHeight;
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
    HWND hView = FindWindowExA(FindWindowA("Progman", nullptr), nullptr, "SHELLDLL_DefView", nullptr);
    m_hIconView = hView ? FindWindowExA(hView, nullptr, "SysListView32", nullptr) : nullptr;
    if (!m_hIconView || !GetClientRect(m_hIconView, &m_rcIconView))
        return E_FAIL;
    m_hIconViewDC = GetWindowDC(m_hIconView);
    const int nViewWidth = m_rcIconView.right - m_rcIconView.left;
    const int nViewHeight = m_rcIconView.bottom - m_rcIconView.top;
    if (!m_hIconViewDC ||
        !CreateMemoryDC(m_Capture, m_hIconViewDC, CreateCompatibleBitmap(m_hIconViewDC, nViewWidth, nViewHeight)) ||
        !CreateMemoryDC(m_Composition, m_hIconViewDC, CreateCompatibleBitmap(m_hIconViewDC, nViewWidth, nViewHeight)))
    {
        ReleaseCaptureDCs();
        return E_FAIL;
    }
    return S_OK;
}

void BitBltRenderer::ReleaseCaptureDCs()
{
    ReleaseMemoryDC(m_Composition);
    ReleaseMemoryDC(m_Capture);
    if (m_hIconViewDC)
        ReleaseDC(m_hIconView, m_hIconViewDC);
    m_hIconViewDC = nullptr;
    m_hIconView = nullptr;
    m_rcIconView = {};
    m_bInitialized = false;
}

HRESULT BitBltRenderer::CreateFrameDIB()
{
    // The frame's own pixel format, rows top-down: a frame row is a DIB row.
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = m_nWidth;
    info.bmiHeader.biHeight = -m_nHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    info.bmiHeader.biSizeImage = static_cast<DWORD>(m_nWidth) * static_cast<DWORD>(m_nHeight) * 4;
    HBITMAP hDIB = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &m_pFrameBits, nullptr, 0);
    if (!CreateMemoryDC(m_Frame, nullptr, hDIB) || !m_pFrameBits)
    {
        ReleaseFrameDIB();
        return E_FAIL;
    }
    return S_OK;
}

void BitBltRenderer::ReleaseFrameDIB()
{
    ReleaseMemoryDC(m_Frame);
    m_pFrameBits = nullptr;
    m_bInitialized = false;
}

void BitBltRenderer::ReleaseAll()
{
    ReleaseFrameDIB();
    ReleaseCaptureDCs();
}

HRESULT BitBltRenderer::PresentFrame(const void* pBits, int nPitch)
{
    if (!m_bInitialized)
        return E_FAIL;
    GdiFlush();
    const size_t nRowBytes = static_cast<size_t>(m_nWidth) * 4;
    for (int y = 0; y < m_nHeight; ++y)
    {
        memcpy(static_cast<BYTE*>(m_pFrameBits) + y * nRowBytes, static_cast<const BYTE*>(pBits) + y * nPitch,
               nRowBytes);
    }
    const int nViewWidth = m_rcIconView.right - m_rcIconView.left;
    const int nViewHeight = m_rcIconView.bottom - m_rcIconView.top;
    PrintWindow(m_hIconView, m_Capture.hDC, PW_CLIENTONLY);
    BitBlt(m_Composition.hDC, 0, 0, m_nWidth, m_nHeight, m_Frame.hDC, 0, 0, SRCCOPY);
    // The icons over the frame: the capture's key-coloured pixels let it through.
    TransparentBlt(m_Composition.hDC, 0, 0, nViewWidth, nViewHeight, m_Capture.hDC, 0, 0, nViewWidth, nViewHeight,
                   kKeyColor);
    BitBlt(m_hIconViewDC, 0, 0, nViewWidth, nViewHeight, m_Composition.hDC, 0, 0, SRCCOPY);
    return 0;
}
