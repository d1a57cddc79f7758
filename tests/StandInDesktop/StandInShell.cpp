// Plays the Windows desktop shell, which this Wine does not have, so that the
// wallpaper finds the windows it looks for and draws behind the icons:
//
//   "Progman" "Program Manager"        covers the virtual screen, desktop colour
//     "SHELLDLL_DefView"
//       "SysListView32"                the icon view: a few labelled squares
//   "Shell_TrayWnd"                    the notification area (hidden), its own thread
//
// The first 0x052C (wParam 13, lParam 1) makes the worker windows of the
// composited desktop: a top-level "WorkerW" that takes over the icon view and
// the next top-level "WorkerW" behind it, where the wallpaper lives; a later
// one only repaints that worker. With /newlayout the desktop is laid out as
// from build 26100 on instead: the icon view and a "WorkerW" are children of
// the program manager from the start, and no top-level worker appears.
//
// Only the icons cover what lies behind their holder (a window region), as
// the composited desktop shows the wallpaper around the icons. The counts of
// StandInShell.h are properties of the program manager and of the
// notification area, which keeps the icons that Shell_NotifyIcon sends it
// (under Wine as WM_COPYDATA: the message in dwData, the icon's window in
// wParam, its id in the data's second 32 bits). The shell hangs and restarts
// when told (StandInShell.h). WM_CLOSE to the program manager ends the
// program.

#include "StandInShell.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <set>
#include <utility>

namespace
{
const UINT kSpawnWorkerMessage = 0x052C;
// Internal: the notification area forgets its icons.
const UINT kForgetIconsMessage = WM_APP + 4;
const DWORD kShellExStyle = WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE;

struct TDesktop
{
    bool bNewerLayout = false;
    RECT rcScreen = {};
    HWND hProgman = nullptr;
    HWND hDefView = nullptr;
    // Top-level holders once the worker windows exist (the older layout).
    HWND hIconWorker = nullptr;
    HWND hWallpaperWorker = nullptr;
    HWND hTray = nullptr;
    // Set by the notification area's thread: a hanging desktop answers again.
    HANDLE hWake = nullptr;
};

struct TTray
{
    HANDLE hWake = nullptr;
    HANDLE hReady = nullptr;
    HWND hWnd = nullptr;
    std::set<std::pair<HWND, UINT>> icons;
};

void SetCount(HWND hWnd, const char* pszProperty, INT_PTR nCount)
{
    SetPropA(hWnd, pszProperty, reinterpret_cast<HANDLE>(nCount));
}

void AddToCount(HWND hWnd, const char* pszProperty)
{
    SetCount(hWnd, pszProperty, ReadShellCount(hWnd, pszProperty) + 1);
}

// The icons' squares and labels, in the coordinates of a window that covers
// the virtual screen.
HRGN CreateIconRegion()
{
    HRGN hRegion = CreateRectRgn(0, 0, 0, 0);
    for (int i = 0; i < kDesktopIconCount; ++i)
    {
        for (const RECT& rc : {DesktopIconSquare(i), DesktopIconLabel(i)})
        {
            HRGN hPart = CreateRectRgnIndirect(&rc);
            CombineRgn(hRegion, hRegion, hPart, RGN_OR);
            DeleteObject(hPart);
        }
    }
    return hRegion;
}

void PaintIcons(HWND hWnd)
{
    PAINTSTRUCT paint;
    HDC hDC = BeginPaint(hWnd, &paint);
    RECT rcClient;
    GetClientRect(hWnd, &rcClient);
    FillRect(hDC, &rcClient, GetSysColorBrush(COLOR_BACKGROUND));
    SelectObject(hDC, GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(hDC, TRANSPARENT);
    SetTextColor(hDC, RGB(255, 255, 255));
    for (int i = 0; i < kDesktopIconCount; ++i)
    {
        const RECT rcSquare = DesktopIconSquare(i);
        HBRUSH hBrush = CreateSolidBrush(kDesktopIcons[i].color);
        FillRect(hDC, &rcSquare, hBrush);
        DeleteObject(hBrush);
        RECT rcLabel = DesktopIconLabel(i);
        DrawTextA(hDC, kDesktopIcons[i].pszLabel, -1, &rcLabel, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
    }
    EndPaint(hWnd, &paint);
}

LRESULT CALLBACK IconViewProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_PAINT)
    {
        PaintIcons(hWnd);
        return 0;
    }
    return DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

// The worker the wallpaper lives in counts its paints on the program manager.
LRESULT CALLBACK WorkerProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_PAINT)
    {
        if (HWND hProgman = reinterpret_cast<HWND>(GetWindowLongPtrA(hWnd, GWLP_USERDATA)))
            AddToCount(hProgman, kWorkerPaintsProperty);
    }
    return DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

// The shell's top-level windows show without being activated, as on
// Windows. This Wine activates a window shown visible at creation, and the
// X server's focus event that follows can raise it again after a later
// window was made: the wallpaper's worker would go in front of the icons'.
HWND CreateScreenWindow(const char* pszClass, const char* pszTitle, DWORD dwStyle, HWND hParent, const RECT& rc,
                        void* pParam = nullptr)
{
    const DWORD dwShown = hParent ? 0 : dwStyle & WS_VISIBLE;
    HWND hWnd =
        CreateWindowExA(hParent ? 0 : kShellExStyle, pszClass, pszTitle, dwStyle & ~dwShown, rc.left, rc.top,
                        rc.right - rc.left, rc.bottom - rc.top, hParent, nullptr, GetModuleHandleA(nullptr), pParam);
    if (hWnd && dwShown)
        ShowWindow(hWnd, SW_SHOWNA);
    return hWnd;
}

HWND CreateWorker(HWND hParent, const RECT& rc)
{
    return CreateScreenWindow("WorkerW", "", (hParent ? WS_CHILD : WS_POPUP) | WS_VISIBLE | WS_CLIPCHILDREN, hParent,
                              rc);
}

void CreateWallpaperWorker(TDesktop& desktop, HWND hParent, const RECT& rc)
{
    desktop.hWallpaperWorker = CreateWorker(hParent, rc);
    SetWindowLongPtrA(desktop.hWallpaperWorker, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(desktop.hProgman));
    SetPropA(desktop.hProgman, kWallpaperWorkerProperty, desktop.hWallpaperWorker);
}

// The composited desktop of the older layout: the icon view moves into a
// top-level worker, and the wallpaper's worker lies right behind it (made
// first, as a new top-level window goes in front).
void SpawnWorkers(TDesktop& desktop)
{
    CreateWallpaperWorker(desktop, nullptr, desktop.rcScreen);
    desktop.hIconWorker = CreateWorker(nullptr, desktop.rcScreen);
    SetParent(desktop.hDefView, desktop.hIconWorker);
    SetWindowRgn(desktop.hIconWorker, CreateIconRegion(), TRUE);
}

void OnSpawnWorker(TDesktop& desktop, WPARAM wParam, LPARAM lParam)
{
    if (wParam != 13 || lParam != 1)
        return;
    AddToCount(desktop.hProgman, kSpawnRequestsProperty);
    if (!desktop.hWallpaperWorker)
        SpawnWorkers(desktop);
    else
        RedrawWindow(desktop.hWallpaperWorker, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

// A top-level window goes in front of those made before it, a child
// behind its older siblings: the program manager lies behind everything
// made later, and the newer layout's worker behind the icon view. The
// program manager takes its title last, so that a search finds the whole
// desktop or none.
void MakeDesktop(TDesktop& desktop)
{
    const RECT rcClient = {0, 0, desktop.rcScreen.right - desktop.rcScreen.left,
                           desktop.rcScreen.bottom - desktop.rcScreen.top};
    desktop.hProgman =
        CreateScreenWindow("Progman", "", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, nullptr, desktop.rcScreen, &desktop);
    desktop.hDefView =
        CreateScreenWindow("SHELLDLL_DefView", "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, desktop.hProgman, rcClient);
    HWND hIconView =
        CreateScreenWindow("SysListView32", "FolderView", WS_CHILD | WS_VISIBLE, desktop.hDefView, rcClient);
    SetPropA(desktop.hProgman, kIconViewProperty, hIconView);
    SetWindowRgn(desktop.hDefView, CreateIconRegion(), TRUE);
    if (desktop.bNewerLayout)
        CreateWallpaperWorker(desktop, desktop.hProgman, rcClient);
    SetWindowTextA(desktop.hProgman, "Program Manager");
}

// Each visible top-level window waits about 2 s as it goes for a window
// manager this X server does not have.
void RestartDesktop(TDesktop& desktop)
{
    const int nSpawnRequests = ReadShellCount(desktop.hProgman, kSpawnRequestsProperty);
    const int nWorkerPaints = ReadShellCount(desktop.hProgman, kWorkerPaintsProperty);
    for (HWND hWnd : {desktop.hIconWorker, desktop.bNewerLayout ? nullptr : desktop.hWallpaperWorker})
    {
        if (hWnd)
            DestroyWindow(hWnd);
    }
    DestroyWindow(desktop.hProgman);
    desktop.hIconWorker = desktop.hWallpaperWorker = nullptr;
    SendMessageA(desktop.hTray, kForgetIconsMessage, 0, 0);

    MakeDesktop(desktop);
    SetCount(desktop.hProgman, kSpawnRequestsProperty, nSpawnRequests);
    SetCount(desktop.hProgman, kWorkerPaintsProperty, nWorkerPaints);
    SendNotifyMessageA(HWND_BROADCAST, RegisterWindowMessageA("TaskbarCreated"), 0, 0);
}

void Hang(HWND hProgman, HANDLE hWake, DWORD nMilliseconds)
{
    SetCount(hProgman, kHangingProperty, 1);
    ResetEvent(hWake);
    WaitForSingleObject(hWake, nMilliseconds);
    SetCount(hProgman, kHangingProperty, 0);
}

LRESULT CALLBACK ProgmanProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    auto* pDesktop = reinterpret_cast<TDesktop*>(GetWindowLongPtrA(hWnd, GWLP_USERDATA));
    switch (uMsg)
    {
    case WM_NCCREATE:
        SetWindowLongPtrA(hWnd, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams));
        break;
    case kSpawnWorkerMessage:
        OnSpawnWorker(*pDesktop, wParam, lParam);
        return 0;
    case kStandInHangMessage:
        Hang(hWnd, pDesktop->hWake, static_cast<DWORD>(wParam));
        return 0;
    case kStandInRestartMessage:
        RestartDesktop(*pDesktop);
        if (wParam)
            Hang(pDesktop->hProgman, pDesktop->hWake, static_cast<DWORD>(wParam));
        return 0;
    case WM_CLOSE:
        // The windows go with the process: destroyed one by one, each
        // full-screen window would wait for a window manager.
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

// Shell_NotifyIcon's messages: TRUE for an add of a new icon and for a
// change or removal of a known one, as the taskbar answers.
LRESULT OnNotifyIcon(TTray& tray, HWND hIconWindow, const COPYDATASTRUCT& data)
{
    if (data.cbData < 2 * sizeof(UINT))
        return FALSE;
    const std::pair<HWND, UINT> icon(hIconWindow, static_cast<const UINT*>(data.lpData)[1]);
    const bool bKnown = tray.icons.count(icon) != 0;
    LRESULT result = bKnown;
    if (data.dwData == NIM_ADD && !bKnown)
    {
        tray.icons.insert(icon);
        AddToCount(tray.hWnd, kTrayIconAddsProperty);
        SetPropA(tray.hWnd, kTrayIconWindowProperty, hIconWindow);
        result = TRUE;
    }
    else if (data.dwData == NIM_DELETE)
    {
        tray.icons.erase(icon);
    }
    SetCount(tray.hWnd, kTrayIconsProperty, static_cast<INT_PTR>(tray.icons.size()));
    return result;
}

LRESULT CALLBACK TrayProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    auto* pTray = reinterpret_cast<TTray*>(GetWindowLongPtrA(hWnd, GWLP_USERDATA));
    switch (uMsg)
    {
    case WM_COPYDATA:
        return OnNotifyIcon(*pTray, reinterpret_cast<HWND>(wParam), *reinterpret_cast<COPYDATASTRUCT*>(lParam));
    case kForgetIconsMessage:
        pTray->icons.clear();
        SetCount(hWnd, kTrayIconsProperty, 0);
        return 0;
    case kStandInWakeMessage:
        SetEvent(pTray->hWake);
        return 0;
    }
    return DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

DWORD WINAPI TrayThread(void* pParameter)
{
    TTray& tray = *static_cast<TTray*>(pParameter);
    tray.hWnd = CreateWindowExA(kShellExStyle, "Shell_TrayWnd", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
    SetWindowLongPtrA(tray.hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&tray));
    SetEvent(tray.hReady);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0)
        DispatchMessageA(&msg);
    return 0;
}

void RegisterWindowClass(const char* pszName, WNDPROC pfnProc, HBRUSH hBackground)
{
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = pfnProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));
    windowClass.hbrBackground = hBackground;
    windowClass.lpszClassName = pszName;
    RegisterClassA(&windowClass);
}

// /hang=MS and /restart: told to the shell that runs on this desktop.
int TellRunningShell(UINT uMsg, WPARAM wParam)
{
    HWND hProgman = FindWindowA("Progman", "Program Manager");
    return hProgman && PostMessageA(hProgman, uMsg, wParam, 0) ? 0 : 1;
}
} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int)
{
    const char* pszCommand = commandLine ? commandLine : "";
    if (const char* pszHang = std::strstr(pszCommand, kHangSwitch))
        return TellRunningShell(kStandInHangMessage, std::strtoul(pszHang + std::strlen(kHangSwitch), nullptr, 10));
    if (std::strstr(pszCommand, kRestartSwitch))
        return TellRunningShell(kStandInRestartMessage, 0);

    TDesktop desktop;
    desktop.bNewerLayout = std::strstr(pszCommand, kNewerLayoutSwitch) != nullptr;
    const int x = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int y = GetSystemMetrics(SM_YVIRTUALSCREEN);
    desktop.rcScreen = {x, y, x + GetSystemMetrics(SM_CXVIRTUALSCREEN), y + GetSystemMetrics(SM_CYVIRTUALSCREEN)};

    HBRUSH hDesktopBrush = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BACKGROUND + 1));
    RegisterWindowClass("Progman", ProgmanProc, hDesktopBrush);
    RegisterWindowClass("WorkerW", WorkerProc, hDesktopBrush);
    RegisterWindowClass("SHELLDLL_DefView", DefWindowProcA, nullptr);
    RegisterWindowClass("SysListView32", IconViewProc, nullptr);
    RegisterWindowClass("Shell_TrayWnd", TrayProc, nullptr);

    TTray tray;
    tray.hWake = desktop.hWake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    tray.hReady = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (HANDLE hThread = CreateThread(nullptr, 0, TrayThread, &tray, 0, nullptr))
    {
        WaitForSingleObject(tray.hReady, INFINITE);
        CloseHandle(hThread);
    }
    desktop.hTray = tray.hWnd;
    MakeDesktop(desktop);

    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0)
    {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
}
