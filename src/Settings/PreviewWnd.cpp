/*
 * Shows the preview picture. RunPreview creates the one window from GetPreviewWnd inside the given
 * parent, decodes the JPEG resource into an IPicture if none is held yet, and pumps messages until
 * WM_DESTROY posts a quit. WindowProc reaches the object through GWLP_USERDATA, set at WM_NCCREATE
 * and cleared at WM_NCDESTROY, so messages outside that span get default handling. The picture is
 * kept across runs and released with the object.
 */
#include "PreviewWnd.h"

#include "Settings/SettingsResources.h"

#include <cstring>

namespace
{
const char* const kClassName = "VelunarsPreviewWindow";
}

CPreviewWnd::~CPreviewWnd()
{
    if (m_pPicture)
        m_pPicture->Release();
}

// The class is registered the first time only; later calls find it through GetClassInfoA. The
// window is sized from the parent's client rectangle.
HWND CPreviewWnd::Create(HWND hParent)
{
    HINSTANCE hInstance = GetModuleHandleA(nullptr);
    WNDCLASSA windowClass = {};
    if (!GetClassInfoA(hInstance, kClassName, &windowClass))
    {
        windowClass.lpfnWndProc = WindowProc;
        windowClass.hInstance = hInstance;
        windowClass.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));
        windowClass.lpszClassName = kClassName;
        RegisterClassA(&windowClass);
    }
    RECT rect = {};
    GetClientRect(hParent, &rect);
    const DWORD style = WS_CHILD | WS_VISIBLE;
    AdjustWindowRect(&rect, style, FALSE);
    return CreateWindowExA(0, kClassName, "", style, rect.left, rect.top, rect.right - rect.left,
                           rect.bottom - rect.top, hParent, nullptr, hInstance, this);
}

bool CPreviewWnd::LoadPicture()
{
    HMODULE hModule = GetModuleHandleA(nullptr);
    HRSRC hResource = FindResourceA(hModule, MAKEINTRESOURCEA(IDR_PREVIEW_PICTURE), "JPEGFILE");
    HGLOBAL hData = hResource ? LoadResource(hModule, hResource) : nullptr;
    const void* pBytes = hData ? LockResource(hData) : nullptr;
    if (!pBytes)
        return false;
    const DWORD dwSize = SizeofResource(hModule, hResource);
    // CreateStreamOnHGlobal needs movable global memory, so the resource bytes are copied into a
    // fresh block. Given TRUE, the stream frees that block on its last release; the code frees it
    // itself only when stream creation fails.
    HGLOBAL hCopy = GlobalAlloc(GMEM_MOVEABLE, dwSize);
    if (!hCopy)
        return false;
    memcpy(GlobalLock(hCopy), pBytes, dwSize);
    GlobalUnlock(hCopy);
    IStream* pStream = nullptr;
    if (FAILED(CreateStreamOnHGlobal(hCopy, TRUE, &pStream)))
    {
        GlobalFree(hCopy);
        return false;
    }
    HRESULT hr = OleLoadPicture(pStream, static_cast<LONG>(dwSize), FALSE, IID_IPicture,
                                reinterpret_cast<void**>(&m_pPicture));
    pStream->Release();
    // m_pPicture is reset on failure, so painting draws nothing and a later RunPreview tries to
    // load again.
    if (FAILED(hr) || !m_pPicture)
    {
        m_pPicture = nullptr;
        return false;
    }
    // The HIMETRIC sizes become the source rectangle when painting.
    m_pPicture->get_Width(&m_cxHimetric);
    m_pPicture->get_Height(&m_cyHimetric);
    return true;
}

void CPreviewWnd::OnPaint()
{
    PAINTSTRUCT paint;
    HDC hDC = BeginPaint(m_hWnd, &paint);
    RECT client = {};
    GetClientRect(m_hWnd, &client);
    // HIMETRIC runs bottom-up: start at the top and go down.
    if (m_pPicture)
        m_pPicture->Render(hDC, 0, 0, client.right, client.bottom, 0, m_cyHimetric, m_cxHimetric, -m_cyHimetric,
                           &client);
    EndPaint(m_hWnd, &paint);
}

LRESULT CALLBACK CPreviewWnd::WindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_NCCREATE)
    {
        // WM_NCCREATE carries the this pointer passed to CreateWindowExA; storing it lets the
        // later messages reach the object.
        auto* pThis = static_cast<CPreviewWnd*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
        pThis->m_hWnd = hWnd;
        SetWindowLongPtrA(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(pThis));
    }
    auto* pThis = reinterpret_cast<CPreviewWnd*>(GetWindowLongPtrA(hWnd, GWLP_USERDATA));
    switch (uMsg)
    {
    case WM_PAINT:
        if (pThis)
        {
            pThis->OnPaint();
            return 0;
        }
        break;
    case WM_DESTROY:
        // The quit message makes GetMessageA in RunPreview return 0 and end its loop.
        PostQuitMessage(0);
        return 0;
    case WM_NCDESTROY:
        if (pThis)
            pThis->m_hWnd = nullptr;
        SetWindowLongPtrA(hWnd, GWLP_USERDATA, 0);
        break;
    }
    return DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

CPreviewWnd& GetPreviewWnd()
{
    static CPreviewWnd s_Preview;
    return s_Preview;
}

void RunPreview(HWND hParent)
{
    CPreviewWnd& preview = GetPreviewWnd();
    if (!preview.Create(hParent))
        return;
    if (!preview.m_pPicture)
        preview.LoadPicture();
    ShowWindow(preview.m_hWnd, SW_SHOW);
    UpdateWindow(preview.m_hWnd);
    MSG message;
    for (;;)
    {
        const BOOL result = GetMessageA(&message, nullptr, 0, 0);
        if (result == 0)
            break;
        // A failed wait is tried again.
        if (result == -1)
            continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}
