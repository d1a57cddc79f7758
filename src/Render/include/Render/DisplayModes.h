#pragma once
// The full-screen display modes an adapter lists, as the screensaver and the
// settings program offer them.

#include <d3d9.h>

#include <cstddef>
#include <vector>

// Appends the adapter's modes in one adapter format that are at least
// 640 x 480 and not kept yet by size and format, without their refresh
// rates, while fewer than maxModes are kept. Each new format goes into
// formats while fewer than maxFormats are listed. A mode the adapter fails
// to describe is skipped.
void AddAdapterModes(IDirect3D9* pD3D, UINT nAdapter, D3DFORMAT adapterFormat, std::vector<D3DDISPLAYMODE>& modes,
                     size_t maxModes, std::vector<D3DFORMAT>& formats, size_t maxFormats);
