// A second program for the process-memory tests. Started with an event name
// prefix and the kinds of memory to take, it sets "<prefix>ready", waits for
// "<prefix>go", takes the memory (every page written), sets "<prefix>done"
// and waits to be ended:
//   commit   64 MB committed with VirtualAlloc
//   heap     64 MB from the process heap, in 16 KB blocks
//   reserve  256 MB reserved, none of it committed
//   mapping  a 32 MB view of a section backed by the paging file
#include <windows.h>

#include <cstring>
#include <string>

namespace
{
constexpr SIZE_T kMB = 1024 * 1024;

void Touch(void* p, SIZE_T nBytes)
{
    if (p)
        std::memset(p, 0x5a, nBytes);
}

bool Take(const char* szKind)
{
    if (std::strcmp(szKind, "commit") == 0)
    {
        void* p = VirtualAlloc(nullptr, 64 * kMB, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        Touch(p, 64 * kMB);
        return p != nullptr;
    }
    if (std::strcmp(szKind, "heap") == 0)
    {
        constexpr SIZE_T kBlock = 16 * 1024;
        for (SIZE_T n = 0; n < 64 * kMB / kBlock; ++n)
        {
            void* p = HeapAlloc(GetProcessHeap(), 0, kBlock);
            if (!p)
                return false;
            Touch(p, kBlock);
        }
        return true;
    }
    if (std::strcmp(szKind, "reserve") == 0)
        return VirtualAlloc(nullptr, 256 * kMB, MEM_RESERVE, PAGE_NOACCESS) != nullptr;
    if (std::strcmp(szKind, "mapping") == 0)
    {
        HANDLE hSection = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 32 * kMB, nullptr);
        void* p = hSection ? MapViewOfFile(hSection, FILE_MAP_WRITE, 0, 0, 32 * kMB) : nullptr;
        Touch(p, 32 * kMB);
        return p != nullptr;
    }
    return false;
}

void Signal(const std::string& name)
{
    HANDLE hEvent = OpenEventA(EVENT_MODIFY_STATE, FALSE, name.c_str());
    if (hEvent)
    {
        SetEvent(hEvent);
        CloseHandle(hEvent);
    }
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 3;
    const std::string prefix = argv[1];
    HANDLE hGo = OpenEventA(SYNCHRONIZE, FALSE, (prefix + "go").c_str());
    if (!hGo)
        return 2;
    Signal(prefix + "ready");
    if (WaitForSingleObject(hGo, 60000) != WAIT_OBJECT_0)
        return 2;
    for (int i = 2; i < argc; ++i)
    {
        if (!Take(argv[i]))
            return 1;
    }
    Signal(prefix + "done");
    Sleep(INFINITE);
    return 0;
}
