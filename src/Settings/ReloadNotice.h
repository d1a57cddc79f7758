#pragma once
// Tells a running runtime program to read its settings again: the
// registered message "MorquentaReloadRegInfoMessage" goes to its window
// (class "Direct3D Window", top level or inside the desktop's window
// hierarchy as the wallpaper), or to every top-level window when none is
// found. Nothing is reported; posting does not wait.

#include <windows.h>

struct RuntimeWindows
{
    HWND hProgramManager = nullptr;
    HWND hDesktopView = nullptr;
    HWND hDesktopList = nullptr;
    HWND hRuntime = nullptr;
};

// The search stops once the desktop view, its list and a runtime window are
// known; a later find replaces an earlier one.
// szRuntimeClass is the class of the runtime's window ("Direct3D Window").
void FindRuntimeWindows(RuntimeWindows& result, const char* szRuntimeClass);
void PostReloadMessage(const char* szRuntimeClass);
