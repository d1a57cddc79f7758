#pragma once
// The screensaver run: the settings program finds the runtime program,
// starts it in its install folder and waits until it ends. Failures are
// shown in a message box without owner.

#include "Settings/SettingsPlaces.h"

#include <string>
#include <vector>

// The file name of the runtime program.
extern const char* const RUNTIME_FILE_NAME;

// Where the runtime may be, in the order they are tried: this program's
// folder, "AppPath", the installer's two uninstall entries (32-bit view),
// the program-files folder. Never the current folder: a folder a user
// happens to run us from must not decide what runs.
std::vector<std::string> GetRuntimeCandidates(const SettingsPlaces& places, const std::string& fileName);
// The first candidate that exists, or empty.
std::string FindRuntimeExecutable(const SettingsPlaces& places, const std::string& fileName);
// Folder the runtime starts in: "AppPath", else the installer's
// "InstallLocation", else the folder of the runtime's path.
std::string GetRuntimeWorkingFolder(const SettingsPlaces& places, const std::string& runtimePath);
// Starts the runtime and waits for it.
void LaunchRuntime(const SettingsPlaces& places);
