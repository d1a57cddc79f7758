/*
 * Reads registry strings from the product key and from the installer's uninstall entries, both
 * under hMachineRoot. Each read starts from an empty string and returns whatever
 * ReadRegistryString leaves in it.
 */
#include "Settings/SettingsPlaces.h"

#include "Platform/Registry.h"

const char* const PRODUCT_TITLE = "Velunars 3D Screensaver";

std::string SettingsPlaces::ReadProductString(const char* szName) const
{
    std::string text;
    // Always the 64-bit view, where both programs keep the settings tree.
    ReadRegistryString(hMachineRoot, strProductKey.c_str(), szName, text, true);
    return text;
}

std::string SettingsPlaces::ReadInstallLocation(const char* szSuffix, bool b64BitView) const
{
    std::string text;
    // The suffix is appended straight to the title, so "_is1" names the entry "<title>_is1" under
    // strUninstallKey.
    const std::string key = strUninstallKey + "\\" + PRODUCT_TITLE + szSuffix;
    ReadRegistryString(hMachineRoot, key.c_str(), "InstallLocation", text, b64BitView);
    return text;
}
