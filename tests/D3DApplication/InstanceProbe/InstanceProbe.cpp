// A second program for the instance tests: "hold" keeps a wallpaper instance
// until its quit event comes (exit 10 when a pause came first, 0 otherwise,
// 2 on timeout), "hold deaf" keeps it for 20 s whatever comes (2); "take w" /
// "take s" acquires an instance (0) or fails (1).
#include "D3DApplication/InstanceSignals.h"

#include <windows.h>

#include <cstring>

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "hold") == 0)
    {
        CInstanceSignals instance;
        if (!instance.Acquire(true))
            return 1;
        HANDLE hReady = OpenEventA(EVENT_MODIFY_STATE, FALSE, "VelunarsInstanceProbeReady");
        if (hReady)
        {
            SetEvent(hReady);
            CloseHandle(hReady);
        }
        // A hung first instance never looks at its quit event.
        const bool bDeaf = argc >= 3 && std::strcmp(argv[2], "deaf") == 0;
        bool bPaused = false;
        for (int i = 0; i < 400; ++i)
        {
            bPaused = bPaused || instance.IsPauseSignalled();
            if (!bDeaf && instance.IsQuitSignalled())
                return bPaused ? 10 : 0;
            Sleep(50);
        }
        return 2;
    }
    if (argc >= 3 && std::strcmp(argv[1], "take") == 0)
    {
        CInstanceSignals instance;
        return instance.Acquire(argv[2][0] == 'w') ? 0 : 1;
    }
    return 3;
}
