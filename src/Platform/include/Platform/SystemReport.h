#pragma once
// The start-up description of the machine in the main log: local date and
// time, processor and its clocks, operating system, administrator rights and
// the screensaver settings. A query that fails leaves its line out or logs
// its fallback; the report never stops the start.

#include <d3d9.h>

#include <string>

void LogSystemReport();

// The adapter lines of the report; nTotalVideoMemory in bytes.
void LogAdapterIdentifier(const D3DADAPTER_IDENTIFIER9& identifier, UINT nTotalVideoMemory);

// The capability block: the adapter lines, then one line per field of caps.
void LogDeviceCaps(const D3DADAPTER_IDENTIFIER9& identifier, UINT nTotalVideoMemory, const D3DCAPS9& caps);
