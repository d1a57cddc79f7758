#pragma once
// The GDI objects this process holds, for tests that look for leaks.
// GetGuiResources counts them on Windows; this Wine answers 0 there, and its
// process's GDI handle table (the PEB's GdiSharedHandleTable: entries of 24
// bytes whose type byte, at offset 14, is 0 once the object is deleted) is
// counted instead. 0 when neither is available.

#include <windows.h>
#include <winternl.h>

#include <cstddef>

inline size_t CountGdiObjects()
{
    if (DWORD nObjects = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS))
        return nObjects;
    const size_t kTableOffset = 0xF8, kEntrySize = 24, kTypeOffset = 14, kEntries = 0x10000;
    const BYTE* pPeb = reinterpret_cast<const BYTE*>(NtCurrentTeb()->ProcessEnvironmentBlock);
    const BYTE* pTable = *reinterpret_cast<const BYTE* const*>(pPeb + kTableOffset);
    size_t nObjects = 0;
    for (size_t i = 0; pTable && i < kEntries; ++i)
        nObjects += pTable[i * kEntrySize + kTypeOffset] != 0;
    return nObjects;
}
