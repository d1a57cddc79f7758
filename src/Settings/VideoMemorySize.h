#pragma once
// The video memory the settings program bases its first quality choice on:
// WMI's figure for the stored monitor's adapter, else DirectDraw's total.

#include "DisplayTables.h"
#include "Settings/SettingsPlaces.h"

// Bytes; 0 when nothing can be asked. Reads "CurMonitor" straight from the
// product key, as the settings tree is not loaded yet.
UINT GetVideoMemorySize(const SettingsPlaces& places, Direct3DCreator createDirect3D);
