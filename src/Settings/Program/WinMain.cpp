/*
 * Passes the full command line to the settings program and returns its result.
 */
#include "Settings/SettingsProgram.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    return RunSettingsProgram(GetCommandLineA());
}
