#pragma once
// What the stand-in desktop shell (StandInShell.exe) shows the tests besides
// its windows: the switch of the newer layout, the counts and windows it
// keeps as properties of its program-manager window and of its notification
// area, the messages that make it hang or restart, and its icons, which
// tests look for in front of the wallpaper. Icon places are in the icon
// view's client coordinates, which start at the virtual screen's origin.

#include <windows.h>

// The desktop as Windows lays it out from build 26100 on.
const char* const kNewerLayoutSwitch = "/newlayout";

// Properties of the program manager (they survive a restart).
// 0x052C messages with wParam 13 and lParam 1 received so far.
const char* const kSpawnRequestsProperty = "SpawnRequests";
// Paints of the window the wallpaper lives in (the worker behind the icons).
const char* const kWorkerPaintsProperty = "WorkerPaints";
// The worker behind the icons once it exists (a child of the program manager
// in the newer layout), and the icon view ("SysListView32").
const char* const kWallpaperWorkerProperty = "WallpaperWorker";
const char* const kIconViewProperty = "IconView";
// 1 while the desktop does not answer (see kStandInHangMessage).
const char* const kHangingProperty = "Hanging";

// Properties of the notification area ("Shell_TrayWnd", on a thread of its
// own as the taskbar is, so it answers while the desktop hangs): the icons it
// shows now, the icons added since the shell started, and the window of the
// icon added last. A restart forgets the icons, as a new taskbar does.
const char* const kTrayIconsProperty = "TrayIcons";
const char* const kTrayIconAddsProperty = "TrayIconAdds";
const char* const kTrayIconWindowProperty = "TrayIconWindow";

// Posted to the program manager: the desktop stops answering for wParam
// milliseconds, as a hung shell does (kStandInWakeMessage ends it sooner).
const UINT kStandInHangMessage = WM_APP + 1;
// Posted to the program manager: the shell restarts as after a crash. The
// program manager and the workers are destroyed, with every window inside
// them, and made again as at start (the older layout's workers at the next
// 0x052C); the notification area forgets its icons; then "TaskbarCreated"
// goes to every top-level window. With wParam not 0, the new desktop then
// hangs for wParam milliseconds before it answers anything, as the hang
// message makes it.
const UINT kStandInRestartMessage = WM_APP + 2;
// Posted to the notification area: a hanging desktop answers again.
const UINT kStandInWakeMessage = WM_APP + 3;
// The same from outside a test, for a shell already running on the caller's
// desktop: StandInShell.exe /hang=MILLISECONDS, StandInShell.exe /restart
// (exit code 1 when no shell runs there).
const char* const kHangSwitch = "/hang=";
const char* const kRestartSwitch = "/restart";

inline int ReadShellCount(HWND hWnd, const char* pszProperty)
{
    return static_cast<int>(reinterpret_cast<INT_PTR>(GetPropA(hWnd, pszProperty)));
}

inline HWND ReadShellWindow(HWND hWnd, const char* pszProperty)
{
    return static_cast<HWND>(GetPropA(hWnd, pszProperty));
}

struct TDesktopIcon
{
    const char* pszLabel;
    COLORREF color;
};

// Saturated colours: none is black (the wallpaper window's own background)
// or near the desktop colour.
const TDesktopIcon kDesktopIcons[] = {
    {"Computer", RGB(48, 96, 224)},
    {"Documents", RGB(224, 160, 32)},
    {"Recycle Bin", RGB(32, 168, 64)},
    {"Notes", RGB(192, 48, 48)},
};
const int kDesktopIconCount = sizeof(kDesktopIcons) / sizeof(kDesktopIcons[0]);

// The square of icon i, and its label box below it.
inline RECT DesktopIconSquare(int i)
{
    const int kLeft = 44, kTop = 24, kSize = 48, kPitch = 96;
    return {kLeft, kTop + i * kPitch, kLeft + kSize, kTop + i * kPitch + kSize};
}

inline RECT DesktopIconLabel(int i)
{
    const RECT square = DesktopIconSquare(i);
    return {square.left - 24, square.bottom + 4, square.right + 24, square.bottom + 22};
}
