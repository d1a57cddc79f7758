#pragma once
// Included first in every file of the native fuzz build: what the program's
// sources take from mingw-w64 and Linux lacks. Wine's headers declare the
// Windows calls; WindowsStandIns.cpp defines the few the parsers reach.

#ifdef __cplusplus
#include <windows.h>

// From then on every FindResourceA finds these bytes (the caller keeps
// them); null for no resources, as at the start.
void SetStandInResource(const void* pData, DWORD size);
#endif

#define __MINGW_PRINTF_FORMAT printf

// The C runtime's aligned blocks and 64-bit file status.
#include <stddef.h>
#include <sys/stat.h>
#define _stat64 stat
#ifdef __cplusplus
extern "C"
{
#endif
    void* _aligned_malloc(size_t size, size_t alignment);
    void _aligned_free(void* p);
#ifdef __cplusplus
}
#endif
