/*
 * Entry point Windows runs as the screensaver. It parses the command line and dispatches on the
 * mode to the settings dialog, the preview, the runtime launch or the password change. The dialog
 * and preview paths set up COM, common controls and the language table first and release COM
 * afterwards. The run path loads only the language table.
 */
#include "Settings/SettingsProgram.h"

#include "MonitorFriendlyName.h"
#include "PreviewWnd.h"
#include "RuntimeLaunch.h"
#include "SettingsDlg.h"
#include "Settings/ScreensaverCommandLine.h"
#include "Settings/SettingsResources.h"
#include "Text/LanguageTable.h"

#include <commctrl.h>

namespace
{
typedef BOOL(WINAPI* PwdChangePasswordFn)(LPCSTR, HWND, DWORD, PVOID);

// COM for the WMI queries, the slider classes of the dialog and the
// program's language table.
void InitInterface()
{
    InitComForWmi();
    DefWindowProcA(nullptr, WM_NULL, 0, 0);
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_BAR_CLASSES | ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    GetLanguageTable().Init("Languages.xml", IDR_LANGUAGES);
}

void ChangePassword()
{
    // Loaded at run time; a missing library or export ends the request silently.
    HMODULE hMpr = LoadLibraryA("MPR.DLL");
    if (!hMpr)
        return;
    auto change = reinterpret_cast<PwdChangePasswordFn>(
        reinterpret_cast<void*>(GetProcAddress(hMpr, "PwdChangePasswordA")));
    if (change)
        change("SCRSAVE", nullptr, 0, nullptr);
    FreeLibrary(hMpr);
}
}

int RunSettingsProgram(const char* szCommandLine)
{
    const ScreensaverCommandLine command = ParseScreensaverCommandLine(szCommandLine);
    // The parsed number becomes the window handle; it is 0 for modes without one.
    HWND hWnd = reinterpret_cast<HWND>(static_cast<UINT_PTR>(command.hWnd));
    switch (command.mode)
    {
    case ModeSettings:
    {
        InitInterface();
        // Static, so the dialog object outlives DoModal and the switch.
        static CSettingsDlg s_Dialog;
        s_Dialog.DoModal(hWnd);
        // Pairs with the COM start in InitInterface.
        CoUninitialize();
        break;
    }
    case ModePreview:
        InitInterface();
        RunPreview(hWnd);
        CoUninitialize();
        break;
    case ModeRun:
        // The runtime launch needs only the texts: no COM and no common controls.
        GetLanguageTable().Init("Languages.xml", IDR_LANGUAGES);
        LaunchRuntime(SettingsPlaces());
        break;
    case ModeTest:
        // The test mode deliberately does nothing.
        break;
    case ModeChangePassword:
        ChangePassword();
        break;
    }
    return 0;
}
