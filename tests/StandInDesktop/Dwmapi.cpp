// Stands in for the Desktop Window Manager's library, whose composition this
// Wine reports as off: composition is on, as on every Windows since 8, until
// the composition switch (ordinal 102, as the program calls it) turns it
// off; the state is the calling process's own. A program finds it in its own
// folder, where Wine looks before it takes its own library. It records the
// switch's calls, which a test reads (StandInCompositionSwitches), and tells
// of each change it makes (WM_DWMCOMPOSITIONCHANGED, taken with the thread's
// next messages).

#include <windows.h>

#include <string>

namespace
{
const UINT kCompositionChanged = 0x031E;

BOOL g_bComposition = TRUE;
std::string g_strSwitches;

// As Windows tells every top-level window of a change once the switch has
// returned; the state being the process's own, only its windows are told.
BOOL CALLBACK NotifyWindow(HWND hWnd, LPARAM)
{
    DWORD nProcess = 0;
    GetWindowThreadProcessId(hWnd, &nProcess);
    if (nProcess == GetCurrentProcessId())
        PostMessageA(hWnd, kCompositionChanged, 0, 0);
    return TRUE;
}
} // namespace

extern "C" HRESULT WINAPI DwmIsCompositionEnabled(BOOL* pfEnabled)
{
    if (!pfEnabled)
        return E_INVALIDARG;
    *pfEnabled = g_bComposition;
    return S_OK;
}

extern "C" HRESULT WINAPI DwmEnableComposition(UINT uCompositionAction)
{
    const BOOL bComposition = uCompositionAction != 0;
    g_strSwitches += bComposition ? "on " : "off ";
    if (bComposition == g_bComposition)
        return S_OK;
    g_bComposition = bComposition;
    EnumWindows(NotifyWindow, 0);
    return S_OK;
}

// The switch's calls so far, in order: "off on " for composition turned off,
// then on again.
extern "C" const char* WINAPI StandInCompositionSwitches()
{
    return g_strSwitches.c_str();
}
