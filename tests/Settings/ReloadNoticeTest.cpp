/*
 * Checks that FindRuntimeWindows locates a window of the given class, whether it is top-level or
 * sits inside the desktop's window tree in either layout, and that PostReloadMessage delivers the
 * registered reload message to it. When no such window exists, the notice must still reach an
 * ordinary top-level window of this thread. The class name carries this process's id, so no other
 * program's window can match. RuntimeWindow::TakeReload removes the notice from the queue to prove
 * it arrived.
 */
#include "ReloadNotice.h"
#include "SettingsTestSupport.h"
#include "TestSupport/DesktopShell.h"
#include "TestSupport/OwnDesktop.h"

#include <gtest/gtest.h>

namespace
{
// The test's own class for the runtime's window, so that no other program's
// window can answer.
std::string RuntimeClass()
{
    // The process id keeps concurrent test runs from seeing each other's windows.
    return "VelunarsTestReload-" + std::to_string(GetCurrentProcessId());
}

HWND MakeWindow(const char* className, HWND hParent)
{
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = className;
    // A second registration of the same class fails, but the class from the first call is still
    // there, so CreateWindowExA below still succeeds.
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
    // The wallpaper draws in a child of the worker behind the icon view, or,
    // on the newer desktop, of the program manager itself.
    for (bool bNewerLayout : {false, true})
    {
        ASSERT_TRUE(RunOnOwnDesktop([&] {
            CDesktopShell shell(bNewerLayout);
            ASSERT_TRUE(shell);
            SendMessageA(shell.ProgramManager(), 0x052C, 13, 1);
            HWND hIconView = shell.Window(kIconViewProperty);
            // In the newer layout the wallpaper window is a child of the program manager; in the
            // older one it is a child of the worker window.
            RuntimeWindow wallpaper(RuntimeClass(),
                                    bNewerLayout ? shell.ProgramManager() : shell.Window(kWallpaperWorkerProperty));
            ASSERT_TRUE(wallpaper.m_hWnd);

            RuntimeWindows found;
            FindRuntimeWindows(found, RuntimeClass().c_str());
            EXPECT_EQ(found.hProgramManager, shell.ProgramManager());
            // The desktop view is reported as the icon view's parent, and the list as the icon
            // view itself.
            EXPECT_EQ(found.hDesktopView, GetParent(hIconView));
            EXPECT_EQ(found.hDesktopList, hIconView);
            EXPECT_EQ(found.hRuntime, wallpaper.m_hWnd);
            PostReloadMessage(RuntimeClass().c_str());
            EXPECT_TRUE(wallpaper.TakeReload());
        }));
    }
}

TEST(ReloadNotice, IsBroadcastWithoutARuntime)
{
    HWND hListener = MakeWindow("VelunarsTestListener", nullptr);
    RuntimeWindows found;
    const std::string missing = RuntimeClass() + "-none";
    FindRuntimeWindows(found, missing.c_str());
    // A class that matches no window leaves hRuntime null, which is the case that makes the notice
    // a broadcast.
    EXPECT_EQ(found.hRuntime, nullptr);
    PostReloadMessage(missing.c_str());
    // The id is registered by name, so this call returns the same id that the sender used.
    const UINT message = RegisterWindowMessageA("MorquentaReloadRegInfoMessage");
    MSG msg;
    // Filtering the peek on the listener proves that the broadcast reached a window the notice was
    // never aimed at.
    EXPECT_TRUE(PeekMessageA(&msg, hListener, message, message, PM_REMOVE));
    DestroyWindow(hListener);
}
