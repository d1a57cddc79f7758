/*
 * Walks a process's address space one region at a time with VirtualQueryEx, starting at address
 * zero, and sums the bytes of committed regions by type into private, image and mapped; free and
 * reserved regions add nothing.
 */
#include "Platform/ProcessMemory.h"

bool MeasureProcessMemory(HANDLE hProcess, TProcessMemory& memory)
{
    TProcessMemory sum;
    MEMORY_BASIC_INFORMATION region = {};
    const char* pAddress = nullptr;
    bool bRead = false;
    while (VirtualQueryEx(hProcess, pAddress, &region, sizeof(region)) == sizeof(region))
    {
        bRead = true;
        if (region.State == MEM_COMMIT)
        {
            if (region.Type == MEM_PRIVATE)
                sum.nPrivate += region.RegionSize;
            else if (region.Type == MEM_IMAGE)
                sum.nImage += region.RegionSize;
            else if (region.Type == MEM_MAPPED)
                sum.nMapped += region.RegionSize;
        }
        const char* pNext = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
        // The top of the address space wraps; a zero-sized answer would loop.
        if (pNext <= pAddress)
            break;
        pAddress = pNext;
    }
    // memory is left untouched unless at least one region was read.
    if (bRead)
        memory = sum;
    return bRead;
}
