// Stands in for the Desktop Window Manager's library, whose composition this
// Wine reports as off: composition is on, as on every Windows since 8, until
// the composition switch (ordinal 102, as the program calls it) turns it
// off; the state is the calling process's own. A program finds it in its own
// folder, where Wine looks before it takes its own library. It records the
// switch's calls, which a test reads (StandInCompositionSwitches).

#include <windows.h>

#include <string>

namespace
{
BOOL g_bComposition = TRUE;
std::string g_strSwitches;
}

extern "C" HRESULT WINAPI DwmIsCompositionEnabled(BOOL* pfEnabled)
{
    if (!pfEnabled)
        return E_INVALIDARG;
    *pfEnabled = g_bComposition;
    return S_OK;
}

extern "C" HRESULT WINAPI DwmEnableComposition(UINT uCompositionAction)
{
    g_bComposition = uCompositionAction != 0;
    g_strSwitches += g_bComposition ? "on " : "off ";
    return S_OK;
}

// The switch's calls so far, in order: "off on " for composition turned off,
// then on again.
extern "C" const char* WINAPI StandInCompositionSwitches()
{
    return g_strSwitches.c_str();
}
