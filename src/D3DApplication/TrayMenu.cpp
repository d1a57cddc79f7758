/*
 * Builds the tray menu, in display order, from a snapshot of the run's state. Start is grayed
 * while the run is active and Stop while it is not, and the three options show check marks.
 */
#include "D3DApplication/TrayMenu.h"

#include "D3DApplication/ScreensaverApp.h"

std::vector<TTrayMenuItem> BuildTrayMenu(const TTrayMenuState& state)
{
    const UINT kGrayed = MF_GRAYED | MF_DISABLED;
    // Separators have id 0 and no text; the menu thread passes the null text unchanged instead of
    // translating it.
    const TTrayMenuItem kSeparator = {0, nullptr, MF_SEPARATOR};
    auto checked = [](bool bOn) { return bOn ? static_cast<UINT>(MF_CHECKED) : 0u; };
    return {
        {kTrayStart, "Start", state.bActive ? kGrayed : 0u},
        {kTrayStop, "Stop", state.bActive ? 0u : kGrayed},
        kSeparator,
        {kTrayRestart, "Restart", 0},
        kSeparator,
        {kTraySounds, "Enable sounds", checked(state.bSounds)},
        {kTrayMusic, "Enable music", checked(state.bMusic)},
        kSeparator,
        {kTraySettings, "Settings...", 0},
        kSeparator,
        {kTrayAutorun, "Run at Windows startup", checked(state.bAutorun)},
        kSeparator,
        {kTrayExit, "Exit", 0},
    };
}
