/*
 * Finds the adapter for the stored "CurMonitor" choice through Direct3D. It then asks WMI for that
 * monitor's video memory and falls back to DirectDraw when anything on the way fails.
 */
#include "VideoMemorySize.h"

#include "Platform/VideoMemory.h"

#include <cstdlib>
#include <string>

UINT GetVideoMemorySize(const SettingsPlaces& places, Direct3DCreator createDirect3D)
{
    if (IDirect3D9* pD3D = createDirect3D(D3D_SDK_VERSION))
    {
        // The stored leaf reads like "2: 1": its kind digit and colon come first.
        const std::string stored = places.ReadProductString("CurMonitor");
        // Skips the two-character kind prefix: "2: 1" gives atoi(" 1") = 1. Anything shorter than
        // two characters gives adapter 0.
        UINT nAdapter = stored.size() >= 2 ? static_cast<UINT>(atoi(stored.c_str() + 2)) : 0;
        // A stale index from a removed adapter falls back to the first adapter.
        if (nAdapter >= pD3D->GetAdapterCount())
            nAdapter = 0;
        HMONITOR hMonitor = pD3D->GetAdapterMonitor(nAdapter);
        pD3D->Release();
        DWORD dwBytes = 0;
        // A reported size of 0 counts as unknown, so DirectDraw is asked instead.
        if (hMonitor && SUCCEEDED(GetVideoMemoryFromWMI(hMonitor, &dwBytes)) && dwBytes != 0)
            return dwBytes;
    }
    return GetDirectDrawVideoMemory();
}
