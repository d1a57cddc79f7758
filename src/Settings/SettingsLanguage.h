#pragma once
// The language of the settings program's texts: the settings tree's string
// leaf "Language" read straight from the registry ("3: de" gives "de").

#include "Settings/SettingsPlaces.h"

#include <string>

// "de", "fr" or "ru" for exactly "3: de", "3: fr" or "3: ru"; "en" for
// anything else, a missing value included.
std::string GetSettingsLanguage(const SettingsPlaces& places);
