#pragma once
// The stand-in composition library's record of its switch's calls ("off on "
// for composition turned off, then on again), for the cases that run beside
// it (test_D3DApplication.Composition); false elsewhere.

#include <windows.h>

#include <string>

class CStandInComposition
{
public:
    CStandInComposition()
        : m_Switches(reinterpret_cast<TSwitches>(
              reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("dwmapi.dll"), "StandInCompositionSwitches"))))
    {
        if (m_Switches)
            Take();
    }

    explicit operator bool() const { return m_Switches != nullptr; }

    // The calls since the object was made or last asked.
    std::string Take()
    {
        const std::string all = m_Switches();
        const std::string since = all.substr(m_nSeen);
        m_nSeen = all.size();
        return since;
    }

    // The notices of its changes come with the thread's messages, after
    // the switch has returned.
    static void TakeNotices()
    {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
    }

private:
    using TSwitches = const char*(WINAPI*)();
    TSwitches m_Switches;
    size_t m_nSeen = 0;
};
