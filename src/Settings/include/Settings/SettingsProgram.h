#pragma once
// The settings program: what Windows runs as the screensaver. Reads the
// screensaver command line and shows the settings dialog, the preview,
// starts the runtime program or asks for a new screensaver password.

#include <windows.h>

// Always 0.
int RunSettingsProgram(const char* szCommandLine);
