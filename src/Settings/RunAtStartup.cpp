/*
 * Builds and checks the current user's Run entry for the runtime. The command is the quoted
 * runtime path in the install folder followed by /w. Turning the entry off writes empty text
 * rather than deleting the value.
 */
#include "RunAtStartup.h"

#include "Platform/Registry.h"

namespace
{
const char* const kRunValue = "MorquentaAnimatedWallpaper";
}

std::string GetInstallFolder(const SettingsPlaces& places)
{
    std::string folder = places.ReadProductString("AppPath");
    if (folder.empty())
        folder = places.ReadInstallLocation("_is1", true);
    return folder;
}

std::string GetRunAtStartupCommand(const std::string& folder)
{
    if (folder.empty())
        return std::string();
    // Example: folder "C:\App" gives "\"C:\App\<title>.exe\" /w", where <title> is PRODUCT_TITLE.
    return "\"" + folder + "\\" + PRODUCT_TITLE + ".exe\" /w";
}

bool IsRunAtStartupSet(const SettingsPlaces& places)
{
    const std::string expected = GetRunAtStartupCommand(GetInstallFolder(places));
    // Without an install folder there is no command the value could match.
    if (expected.empty())
        return false;
    std::string value;
    ReadRegistryString(places.hUserRoot, places.strRunKey.c_str(), kRunValue, value, true);
    return value == expected;
}

void SetRunAtStartup(const SettingsPlaces& places, bool bOn)
{
    const std::string text = bOn ? GetRunAtStartupCommand(GetInstallFolder(places)) : std::string();
    WriteRegistryString(places.hUserRoot, places.strRunKey.c_str(), kRunValue, text, true);
}

std::string GetFolderOfPath(const std::string& path)
{
    const size_t slash = path.find_last_of('\\');
    // The backslash is kept, so "C:\App\x.exe" gives "C:\App\".
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}
