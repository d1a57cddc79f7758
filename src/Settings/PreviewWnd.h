#pragma once
// The still picture the system's screensaver settings show as the preview:
// a child window that draws the JPEG resource "JPEGFILE" 150 over its whole
// client area. Destroying it (with its parent) ends the program's message
// loop.

#include <windows.h>
#include <ocidl.h>
#include <olectl.h>

class CPreviewWnd
{
public:
    CPreviewWnd() = default;
    ~CPreviewWnd();
    CPreviewWnd(const CPreviewWnd&) = delete;
    CPreviewWnd& operator=(const CPreviewWnd&) = delete;

    // A WS_CHILD | WS_VISIBLE window over the parent's client area.
    HWND Create(HWND hParent);
    // Decodes the picture resource; false leaves the window blank.
    bool LoadPicture();

    HWND m_hWnd = nullptr;
    IPicture* m_pPicture = nullptr;
    OLE_XSIZE_HIMETRIC m_cxHimetric = 0;
    OLE_YSIZE_HIMETRIC m_cyHimetric = 0;

private:
    static LRESULT CALLBACK WindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
    void OnPaint();
};

// The process's one preview window, made on first use.
CPreviewWnd& GetPreviewWnd();
// Shows the preview inside the parent and runs the message loop until the
// preview is destroyed.
void RunPreview(HWND hParent);
