#pragma once
// Where the settings program meets the outside: the product key with the
// settings tree, "Language", "AppPath" and "PlayList"; the installer's
// uninstall entries; the current user's Run key; the class of the runtime's
// window that hears the reload notice. The defaults are the real ones; tests
// point them at keys and windows of their own.

#include <windows.h>

#include <string>

// The product's title, also the last part of its registry key.
extern const char* const PRODUCT_TITLE;

struct SettingsPlaces
{
    HKEY hMachineRoot = HKEY_LOCAL_MACHINE;
    std::string strProductKey = std::string("Software\\Morquenta\\") + PRODUCT_TITLE;
    // Parent of the installer's "<title>_is1" entries.
    std::string strUninstallKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
    HKEY hUserRoot = HKEY_CURRENT_USER;
    std::string strRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    std::string strRuntimeWindowClass = "Direct3D Window";

    // A REG_SZ value of the product key (64-bit view); empty when missing.
    std::string ReadProductString(const char* szName) const;
    // "InstallLocation" of the uninstall entry "<title><suffix>".
    std::string ReadInstallLocation(const char* szSuffix, bool b64BitView) const;
};
