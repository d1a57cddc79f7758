// One reading of what running programs hold on the Windows side, for
// bench/memory-growth: for each program named (its file name, as the
// process list shows it), one line of its committed private, image and
// mapped memory in MB, from a walk of its address space; "-" for a program
// that is not running or cannot be read.
//
//   ProcessMemorySample.exe NAME...

#include "Platform/ProcessMemory.h"

#include <tlhelp32.h>
#include <windows.h>

#include <cstdio>

namespace
{
DWORD FindProcess(const char* szName)
{
    HANDLE hSnapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (hSnapshot == INVALID_HANDLE_VALUE)
        return 0;
    DWORD nId = 0;
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL bMore = Process32First(hSnapshot, &entry); bMore && !nId; bMore = Process32Next(hSnapshot, &entry))
    {
        if (lstrcmpiA(entry.szExeFile, szName) == 0)
            nId = entry.th32ProcessID;
    }
    CloseHandle(hSnapshot);
    return nId;
}
} // namespace

int main(int argc, char** argv)
{
    constexpr double kMB = 1024.0 * 1024.0;
    for (int i = 1; i < argc; ++i)
    {
        const DWORD nId = FindProcess(argv[i]);
        HANDLE hProcess = nId ? OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, nId) : nullptr;
        TProcessMemory memory;
        if (hProcess && MeasureProcessMemory(hProcess, memory))
            std::printf("%s\t%.1f\t%.1f\t%.1f\n", argv[i], memory.nPrivate / kMB, memory.nImage / kMB,
                        memory.nMapped / kMB);
        else
            std::printf("%s\t-\t-\t-\n", argv[i]);
        if (hProcess)
            CloseHandle(hProcess);
    }
    return 0;
}
