#pragma once
// Runs a test's body on a thread of its own that works on a desktop of the
// test program's own, so that its window searches (FindWindow, EnumWindows)
// meet only the windows made there, such as a stand-in desktop shell, and
// not those of other test programs running at the same time.
//
//   ASSERT_TRUE(RunOnOwnDesktop([&] {
//       CDesktopShell shell;
//       ...
//   }));
//
// False, without running the body, when the desktop cannot be made. gtest's
// checks work on that thread; an ASSERT ends the body only.

#include <windows.h>

#include <functional>
#include <string>

inline bool RunOnOwnDesktop(const std::function<void()>& body)
{
    const std::string name = "VelunarsTest-" + std::to_string(GetCurrentProcessId());
    HDESK hDesktop = CreateDesktopA(name.c_str(), nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    if (!hDesktop)
        return false;
    struct TRun
    {
        HDESK hDesktop;
        const std::function<void()>* pBody;
    } run = {hDesktop, &body};
    auto thread = [](void* pParam) -> DWORD {
        TRun& run = *static_cast<TRun*>(pParam);
        if (!SetThreadDesktop(run.hDesktop))
            return 1;
        (*run.pBody)();
        return 0;
    };
    HANDLE hThread = CreateThread(nullptr, 0, thread, &run, 0, nullptr);
    DWORD nResult = 1;
    if (hThread)
    {
        // The waiting thread answers its messages: a broadcast of another
        // program would otherwise wait for any window it has made.
        while (MsgWaitForMultipleObjects(1, &hThread, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0 + 1)
        {
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageA(&msg);
        }
        GetExitCodeThread(hThread, &nResult);
        CloseHandle(hThread);
    }
    CloseDesktop(hDesktop);
    return nResult == 0;
}
