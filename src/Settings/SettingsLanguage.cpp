/*
 * Maps the registry's "Language" leaf to a language code; "3: fr" gives "fr", anything else gives
 * "en".
 */
#include "SettingsLanguage.h"

std::string GetSettingsLanguage(const SettingsPlaces& places)
{
    const std::string stored = places.ReadProductString("Language");
    for (const char* szCode : {"de", "fr", "ru"})
    {
        if (stored == std::string("3: ") + szCode)
            return szCode;
    }
    return "en";
}
