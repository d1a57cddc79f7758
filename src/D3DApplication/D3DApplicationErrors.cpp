/*
 * Shows start-up errors: the HRESULT is looked up in kErrorTexts, passed through Translate when
 * the entry is marked so, or replaced by the generic text when absent. A translated exit notice is
 * appended, the text is shown in an error box with the window title, and a close is posted when a
 * window exists. The same HRESULT is returned, so callers can pass it straight on.
 */
#include "D3DApplication/D3DApplication.h"

#include "TextCopy.h"

// The message box for the framework's own start-up error codes.

namespace
{
struct TErrorText
{
    HRESULT hr;
    const char* text;
    // Only entries marked here go through Translate; the others are shown as written.
    bool bTranslated;
};

const TErrorText kErrorTexts[] = {
    {E_OUTOFMEMORY, "Not enough memory.", true},
    {kNoDirect3D,
     "Could not initialize Direct3D. You may\nwant to check that the latest version of\nDirectX is correctly "
     "installed on your\nsystem",
     false},
    {kNoCompatibleDevice, "Could not find any compatible Direct3D devices.\nPlease refer to the program's help page.",
     true},
    {static_cast<HRESULT>(0x82000004),
     "This sample cannot run in a desktop\nwindow with the current display settings.\nPlease change your desktop "
     "settings to a\n16- or 32-bit display mode and re-run this\nsample.",
     false},
    {kNoHardwareDevice,
     "No hardware-accelerated Direct3D devices were found.\nPlease refer to the program's help page.", true},
    {static_cast<HRESULT>(0x82000006),
     "This program requires functionality that is\nnot available on your Direct3D hardware\naccelerator.", false},
    {static_cast<HRESULT>(0x82000007), "Your Direct3D hardware accelerator cannot\nrender into a window.\n", false},
    {static_cast<HRESULT>(0x82000008),
     "Your Direct3D hardware accelerator cannot\nrender into a window with the current\ndesktop display settings.\n",
     false},
    {static_cast<HRESULT>(0x82000009),
     "This sample requires functionality that is\nnot available on your Direct3D hardware\naccelerator with the "
     "current desktop display\nsettings.\n",
     false},
    {static_cast<HRESULT>(0x8200000A),
     "A D3D object has a non-zero reference\ncount (meaning things were not properly\ncleaned up).", false},
    {static_cast<HRESULT>(0x8200000B), "Could not load required media.", false},
    {static_cast<HRESULT>(0x8200000C), "Could not reset the Direct3D device.", false},
    {kWallpaperSetupFailed, "Could not initialize wallpaper mode. Please write us at our support address.", true},
    {D3DERR_OUTOFVIDEOMEMORY, "Not enough video memory for selected mode.", true},
};

// Used when hr matches no entry, and shown untranslated.
const char* const kGenericError = "Generic application error. Enable\ndebug output for detailed information.";
}

HRESULT CD3DApplication::DisplayErrorMsg(HRESULT hr)
{
    std::string text = kGenericError;
    // The first matching entry wins.
    for (const TErrorText& entry : kErrorTexts)
    {
        if (entry.hr == hr)
        {
            text = entry.bTranslated ? Translate(entry.text) : entry.text;
            break;
        }
    }
    // The whole message is assembled in this fixed 512-byte buffer.
    char message[512];
    CopyText(message, text.c_str());
    AppendText(message, "\n\n");
    AppendText(message, Translate("This screensaver will now exit.").c_str());
    MessageBoxA(nullptr, message, m_pszWindowTitle, MB_ICONERROR);
    // A close is posted only when a window exists; without one, the caller gets hr back and
    // decides what to do.
    if (m_hWnd)
        PostClose();
    return hr;
}
