#pragma once
// The desktop's icon view as the GDI presenter finds it, for one test: a
// "Progman" window holding "SHELLDLL_DefView" holding "SysListView32", at the
// screen's top left. The view paints the key colour with one white "icon"
// at (10, 10)-(20, 20). Its classes are taken away again with the windows,
// so no later window of the process meets them.

#include "DesktopRenderer.h"

#include <windows.h>

#include <initializer_list>

class CStandInDesktop
{
public:
    static constexpr int WIDTH = 64;
    static constexpr int HEIGHT = 48;
    static constexpr RECT ICON = {10, 10, 20, 20};

    CStandInDesktop()
    {
        m_hProgman = Make("Progman", DefWindowProcA, nullptr);
        m_hView = Make("SHELLDLL_DefView", DefWindowProcA, m_hProgman);
        m_hList = Make("SysListView32", IconViewProc, m_hView);
        UpdateWindow(m_hList);
    }
    ~CStandInDesktop()
    {
        if (m_hProgman)
            DestroyWindow(m_hProgman);
        for (const char* name : {"Progman", "SHELLDLL_DefView", "SysListView32"})
            UnregisterClassA(name, GetModuleHandleA(nullptr));
    }
    CStandInDesktop(const CStandInDesktop&) = delete;
    CStandInDesktop& operator=(const CStandInDesktop&) = delete;

    // The presenter finds these windows, not another program's desktop.
    bool IsTheDesktop() const { return m_hList && FindWindowA("Progman", nullptr) == m_hProgman; }
    HWND GetIconView() const { return m_hList; }

    COLORREF Pixel(int x, int y) const
    {
        HDC hDC = GetWindowDC(m_hList);
        const COLORREF color = GetPixel(hDC, x, y);
        ReleaseDC(m_hList, hDC);
        return color;
    }

private:
    static void Paint(HDC hDC)
    {
        RECT all = {0, 0, WIDTH, HEIGHT};
        HBRUSH hKey = CreateSolidBrush(DesktopRenderer::kKeyColor);
        FillRect(hDC, &all, hKey);
        DeleteObject(hKey);
        FillRect(hDC, &ICON, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }

    static LRESULT CALLBACK IconViewProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
    {
        switch (uMsg)
        {
        case WM_PAINT:
        {
            PAINTSTRUCT paint;
            Paint(BeginPaint(hWnd, &paint));
            EndPaint(hWnd, &paint);
            return 0;
        }
        case WM_PRINTCLIENT:
            Paint(reinterpret_cast<HDC>(wParam));
            return 0;
        case WM_ERASEBKGND:
            return 1;
        }
        return DefWindowProcA(hWnd, uMsg, wParam, lParam);
    }

    static HWND Make(const char* className, WNDPROC proc, HWND hParent)
    {
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = proc;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = className;
        RegisterClassA(&windowClass);
        return CreateWindowExA(hParent ? 0 : WS_EX_TOPMOST, className, "", (hParent ? WS_CHILD : WS_POPUP) | WS_VISIBLE,
                               0, 0, WIDTH, HEIGHT, hParent, nullptr, windowClass.hInstance, nullptr);
    }

    HWND m_hProgman = nullptr;
    HWND m_hView = nullptr;
    HWND m_hList = nullptr;
};
