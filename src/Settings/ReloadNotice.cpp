/*
 * Finds the runtime program's window by walking every top-level window and its children by class
 * name, then posts that window a registered reload message. The walk also records the desktop's
 * shell view and its list view. Both enumerations stop early once the wanted windows are known.
 * When no runtime window is found, the message is broadcast.
 */
#include "ReloadNotice.h"

#include <cstring>

namespace
{
struct TSearch
{
    RuntimeWindows* pResult;
    const char* szRuntimeClass;
};

bool HasClass(HWND hWnd, const char* szClass)
{
    char name[1024] = {};
    GetClassNameA(hWnd, name, sizeof(name));
    return strcmp(name, szClass) == 0;
}

BOOL CALLBACK VisitChild(HWND hWnd, LPARAM lParam)
{
    TSearch& search = *reinterpret_cast<TSearch*>(lParam);
    RuntimeWindows& result = *search.pResult;
    if (HasClass(hWnd, "SysListView32"))
    {
        HWND hParent = GetParent(hWnd);
        if (hParent && HasClass(hParent, "SHELLDLL_DefView"))
        {
            result.hDesktopView = hParent;
            result.hDesktopList = hWnd;
            // Returning FALSE stops the child walk; here that happens only when a runtime window
            // is already known too.
            return result.hRuntime == nullptr;
        }
    }
    else if (HasClass(hWnd, search.szRuntimeClass))
    {
        result.hRuntime = hWnd;
        return result.hDesktopList == nullptr;
    }
    return TRUE;
}

BOOL CALLBACK VisitTopLevel(HWND hWnd, LPARAM lParam)
{
    TSearch& search = *reinterpret_cast<TSearch*>(lParam);
    RuntimeWindows& result = *search.pResult;
    if (HasClass(hWnd, search.szRuntimeClass))
    {
        result.hRuntime = hWnd;
        return !result.hDesktopView || !result.hDesktopList;
    }
    EnumChildWindows(hWnd, VisitChild, lParam);
    return !result.hDesktopView || !result.hDesktopList || !result.hRuntime;
}
}

void FindRuntimeWindows(RuntimeWindows& result, const char* szRuntimeClass)
{
    result.hProgramManager = FindWindowA("Progman", nullptr);
    TSearch search = {&result, szRuntimeClass};
    EnumWindows(VisitTopLevel, reinterpret_cast<LPARAM>(&search));
}

void PostReloadMessage(const char* szRuntimeClass)
{
    RuntimeWindows windows;
    FindRuntimeWindows(windows, szRuntimeClass);
    // Registering the same name yields the same message number in every process, so the runtime
    // can recognise it.
    const UINT message = RegisterWindowMessageA("MorquentaReloadRegInfoMessage");
    PostMessageA(windows.hRuntime ? windows.hRuntime : HWND_BROADCAST, message, 0, 0);
}
