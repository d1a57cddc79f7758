#pragma once
// What a process holds in its own address space, from a walk of its regions
// (VirtualQueryEx), read from outside the process. Under Wine this is the
// Windows side only: memory the Linux side allocates for itself (Mesa's
// software renderer, LLVM, the C library's heaps) lies outside every region
// Wine hands out, so the resident set is the figure that counts it.

#include <windows.h>

struct TProcessMemory
{
    // Committed bytes of each region type: private (heaps, VirtualAlloc,
    // stacks), image (the program and its DLLs) and mapped (file and section
    // views).
    ULONGLONG nPrivate = 0;
    ULONGLONG nImage = 0;
    ULONGLONG nMapped = 0;
};

// Walks the process's address space. hProcess needs PROCESS_QUERY_INFORMATION
// (or PROCESS_QUERY_LIMITED_INFORMATION on systems that accept it). False,
// with memory left as it was, when not even the first region can be read.
bool MeasureProcessMemory(HANDLE hProcess, TProcessMemory& memory);
