#pragma once
// The wallpaper's start with Windows: the current user's Run value
// "MorquentaAnimatedWallpaper" holds the runtime's command line with /w, or
// the empty text when off. Reads and writes are silent.

#include "Settings/SettingsPlaces.h"

#include <string>

// "AppPath" of the product key, else "InstallLocation" of the installer's
// uninstall entry; empty when neither is found.
std::string GetInstallFolder(const SettingsPlaces& places);
// "\"<folder>\Velunars 3D Screensaver.exe\" /w"; empty for an empty folder.
std::string GetRunAtStartupCommand(const std::string& folder);
// True when the Run value equals the command of a known install folder.
bool IsRunAtStartupSet(const SettingsPlaces& places);
// Writes the command, or the empty text.
void SetRunAtStartup(const SettingsPlaces& places, bool bOn);
// The path up to and including its last backslash; empty without one.
std::string GetFolderOfPath(const std::string& path);
