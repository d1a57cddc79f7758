#pragma once
// The screensaver command line Windows gives the settings program:
//   /c[:hwnd]  settings dialog (also with no switch at all)
//   /p hwnd    preview inside the given window ("/P:hwnd", "-p hwnd" alike)
//   /a hwnd    change the screensaver password
//   /t         nothing
//   /s         run (any other letter too)

#include <windows.h>

enum ScreensaverMode
{
    ModeSettings = 0,
    ModePreview = 1,
    ModeRun = 2,
    ModeTest = 3,
    ModeChangePassword = 4
};

struct ScreensaverCommandLine
{
    ScreensaverMode mode;
    // The first decimal number after c, p or a; 0 otherwise.
    UINT hWnd;
};

// The whole process command line, program name first.
ScreensaverCommandLine ParseScreensaverCommandLine(const char* szCommandLine);
