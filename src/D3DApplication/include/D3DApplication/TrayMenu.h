#pragma once
// The tray menu as data: built from a snapshot of the four values it shows,
// so the menu thread never reads the live settings.

#include <windows.h>

#include <vector>

struct TTrayMenuState
{
    bool bActive;
    bool bSounds;
    bool bMusic;
    bool bAutorun;
};

struct TTrayMenuItem
{
    UINT nId;
    // Untranslated; null for a separator.
    const char* pszText;
    UINT nFlags;
};

std::vector<TTrayMenuItem> BuildTrayMenu(const TTrayMenuState& state);
