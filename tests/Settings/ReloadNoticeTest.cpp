#include "ReloadNotice.h"
#include "SettingsTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// The test's own class for the runtime's window, so that no other program's
// window can answer.
std::string RuntimeClass()
{
    return "VelunarsTestReload-" + std::to_string(GetCurrentProcessId());
}

HWND MakeWindow(const char* className, HWND hParent)
{
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = className;
    RegisterClassA(&windowClass);
    return CreateWindowExA(0, className, "", hParent ? WS_CHILD : WS_POPUP, 0, 0, 10, 10, hParent, nullptr,
                           windowClass.hInstance, nullptr);
}
}

TEST(ReloadNotice, ReachesATopLevelRuntimeWindow)
{
    RuntimeWindow runtime(RuntimeClass());
    RuntimeWindows found;
    FindRuntimeWindows(found, RuntimeClass().c_str());
    EXPECT_EQ(found.hRuntime, runtime.m_hWnd);
    PostReloadMessage(RuntimeClass().c_str());
    EXPECT_TRUE(runtime.TakeReload());
}

TEST(ReloadNotice, ReachesTheWallpaperInsideTheDesktopWindows)
{
    // The wallpaper draws in a child of the window that holds the desktop's
    // icon list.
    HWND hDesktop = MakeWindow("VelunarsTestWorkerW", nullptr);
    HWND hView = MakeWindow("SHELLDLL_DefView", hDesktop);
    HWND hList = MakeWindow("SysListView32", hView);
    HWND hOther = MakeWindow("VelunarsTestWorkerW", nullptr);
    RuntimeWindow wallpaper(RuntimeClass(), hOther);
    ASSERT_TRUE(hList && wallpaper.m_hWnd);

    RuntimeWindows found;
    FindRuntimeWindows(found, RuntimeClass().c_str());
    EXPECT_EQ(found.hRuntime, wallpaper.m_hWnd);
    EXPECT_NE(found.hDesktopList, nullptr);
    PostReloadMessage(RuntimeClass().c_str());
    EXPECT_TRUE(wallpaper.TakeReload());
    DestroyWindow(hOther);
    DestroyWindow(hDesktop);
    // The process's own "SysListView32" would stand in for the list view of
    // every later dialog.
    for (const char* name : {"VelunarsTestWorkerW", "SHELLDLL_DefView", "SysListView32"})
        UnregisterClassA(name, GetModuleHandleA(nullptr));
}

TEST(ReloadNotice, IsBroadcastWithoutARuntime)
{
    HWND hListener = MakeWindow("VelunarsTestListener", nullptr);
    RuntimeWindows found;
    const std::string missing = RuntimeClass() + "-none";
    FindRuntimeWindows(found, missing.c_str());
    EXPECT_EQ(found.hRuntime, nullptr);
    PostReloadMessage(missing.c_str());
    const UINT message = RegisterWindowMessageA("MorquentaReloadRegInfoMessage");
    MSG msg;
    EXPECT_TRUE(PeekMessageA(&msg, hListener, message, message, PM_REMOVE));
    DestroyWindow(hListener);
}
