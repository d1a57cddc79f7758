/*
 * Collects the distinct display modes of at least 640x480 for one adapter format into a list that
 * may already hold entries, and records each newly seen pixel format once. Refresh rates are
 * zeroed, so modes that differ only in rate count as duplicates. Both lists stop growing at their
 * caps.
 */
#include "Render/DisplayModes.h"

#include <algorithm>

void AddAdapterModes(IDirect3D9* pD3D, UINT nAdapter, D3DFORMAT adapterFormat, std::vector<D3DDISPLAYMODE>& modes,
                     size_t maxModes, std::vector<D3DFORMAT>& formats, size_t maxFormats)
{
    const UINT count = pD3D->GetAdapterModeCount(nAdapter, adapterFormat);
    for (UINT m = 0; m < count && modes.size() < maxModes; ++m)
    {
        D3DDISPLAYMODE mode = {};
        if (FAILED(pD3D->EnumAdapterModes(nAdapter, adapterFormat, m, &mode)))
            continue;
        if (mode.Width < 640 || mode.Height < 480)
            continue;
        // For example, 1024x768 at 60 Hz and at 75 Hz both become a single 1024x768 entry with
        // RefreshRate 0.
        mode.RefreshRate = 0;
        auto same = [&mode](const D3DDISPLAYMODE& kept) {
            return kept.Width == mode.Width && kept.Height == mode.Height && kept.Format == mode.Format;
        };
        if (std::any_of(modes.begin(), modes.end(), same))
            continue;
        modes.push_back(mode);
        // The format list has its own cap, so a mode can be kept even when its format is not
        // recorded.
        if (std::find(formats.begin(), formats.end(), mode.Format) == formats.end() && formats.size() < maxFormats)
            formats.push_back(mode.Format);
    }
}
