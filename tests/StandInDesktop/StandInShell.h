#pragma once
// What the stand-in desktop shell (StandInShell.exe) shows the tests besides
// its windows: the switch of the newer layout, the counts and windows it
// keeps as properties of its program-manager window, and its icons, which
// tests look for in front of the wallpaper. Icon places are in the icon view's client
// coordinates, which start at the virtual screen's origin.

#include <windows.h>

// The desktop as Windows lays it out from build 26100 on.
const char* const kNewerLayoutSwitch = "/newlayout";
// 0x052C messages with wParam 13 and lParam 1 received so far.
const char* const kSpawnRequestsProperty = "SpawnRequests";
// Paints of the window the wallpaper lives in (the worker behind the icons).
const char* const kWorkerPaintsProperty = "WorkerPaints";
// The worker behind the icons once it exists (a child of the program manager
// in the newer layout), and the icon view ("SysListView32").
const char* const kWallpaperWorkerProperty = "WallpaperWorker";
const char* const kIconViewProperty = "IconView";

inline int ReadShellCount(HWND hProgman, const char* pszProperty)
{
    return static_cast<int>(reinterpret_cast<INT_PTR>(GetPropA(hProgman, pszProperty)));
}

inline HWND ReadShellWindow(HWND hProgman, const char* pszProperty)
{
    return static_cast<HWND>(GetPropA(hProgman, pszProperty));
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
