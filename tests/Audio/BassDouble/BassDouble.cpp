// Stands in for the optional audio library in the music player tests: its
// streams play nothing; they remember what was asked and report what the
// test sets (activity, play results, positions and lengths in bytes).
#include <windows.h>

#include <map>

namespace
{
typedef unsigned long long QWORD;

// Default length is 176400 × 10 bytes, which BASS_ChannelBytes2Seconds turns into 10 seconds.
struct Channel
{
    DWORD active = 0;
    DWORD flags = 0;
    int plays = 0;
    QWORD position = 0;
    QWORD length = 176400 * 10;
};

// Every lookup but BASS_StreamFree goes through operator[], so an unknown handle reads as a
// default Channel and gains an entry.
std::map<DWORD, Channel> g_Channels;
// Handles start at 1 and only grow until BassDouble_Reset, so 0 is never handed out.
DWORD g_NextHandle = 1;
DWORD g_GlobalVolume = 10000;
BOOL g_PlayResult = TRUE;
int g_Frees = 0;
}

#define EXPORT extern "C" __declspec(dllexport)

EXPORT BOOL WINAPI BASS_Init(int, DWORD, DWORD, HWND, const GUID*)
{
    return TRUE;
}
EXPORT BOOL WINAPI BASS_Free()
{
    ++g_Frees;
    return TRUE;
}
EXPORT BOOL WINAPI BASS_SetConfig(DWORD option, DWORD value)
{
    // Only option 5 is kept and read back; any other option is accepted and reads as 0.
    if (option == 5)
        g_GlobalVolume = value;
    return TRUE;
}
EXPORT DWORD WINAPI BASS_GetConfig(DWORD option)
{
    return option == 5 ? g_GlobalVolume : 0;
}
EXPORT DWORD WINAPI BASS_GetVersion()
{
    return 0x02040000;
}
EXPORT DWORD WINAPI BASS_StreamCreateFile(BOOL, const void*, QWORD, QWORD, DWORD)
{
    g_Channels[g_NextHandle] = Channel();
    return g_NextHandle++;
}
EXPORT BOOL WINAPI BASS_StreamFree(DWORD handle)
{
    // A handle freed twice returns FALSE the second time, since erase then removes nothing.
    return g_Channels.erase(handle) ? TRUE : FALSE;
}
EXPORT BOOL WINAPI BASS_ChannelPlay(DWORD handle, BOOL)
{
    Channel& c = g_Channels[handle];
    // Each attempt is counted, even one that g_PlayResult makes fail; only a success marks the
    // channel active.
    ++c.plays;
    if (g_PlayResult)
        c.active = 1;
    return g_PlayResult;
}
EXPORT BOOL WINAPI BASS_ChannelStop(DWORD handle)
{
    g_Channels[handle].active = 0;
    return TRUE;
}
EXPORT int WINAPI BASS_ErrorGetCode()
{
    return 42;
}
EXPORT DWORD WINAPI BASS_ChannelIsActive(DWORD handle)
{
    return g_Channels[handle].active;
}
EXPORT DWORD WINAPI BASS_ChannelFlags(DWORD handle, DWORD flags, DWORD mask)
{
    Channel& c = g_Channels[handle];
    // Only bits in mask change: flags 0110, new 0001, mask 0011 give 0100 | 0001 = 0101.
    c.flags = (c.flags & ~mask) | (flags & mask);
    return c.flags;
}
EXPORT DWORD WINAPI BASS_PluginLoad(const char*, DWORD)
{
    return 0;
}
EXPORT QWORD WINAPI BASS_ChannelGetPosition(DWORD handle, DWORD)
{
    return g_Channels[handle].position;
}
EXPORT double WINAPI BASS_ChannelBytes2Seconds(DWORD, QWORD bytes)
{
    // 176400 bytes per second, so 352800 bytes gives 2.0 s.
    return bytes / 176400.0;
}
EXPORT QWORD WINAPI BASS_ChannelGetLength(DWORD handle, DWORD)
{
    return g_Channels[handle].length;
}

// The tests' controls.
EXPORT void BassDouble_Reset()
{
    // All state is global and shared across tests, so each test resets it to these starting
    // values.
    g_Channels.clear();
    g_NextHandle = 1;
    g_GlobalVolume = 10000;
    g_PlayResult = TRUE;
    g_Frees = 0;
}
EXPORT void BassDouble_SetPlayResult(BOOL result)
{
    g_PlayResult = result;
}
EXPORT void BassDouble_SetActive(DWORD handle, DWORD active)
{
    g_Channels[handle].active = active;
}
EXPORT void BassDouble_SetPosition(DWORD handle, QWORD position, QWORD length)
{
    g_Channels[handle].position = position;
    g_Channels[handle].length = length;
}
EXPORT int BassDouble_GetPlays(DWORD handle)
{
    return g_Channels[handle].plays;
}
EXPORT DWORD BassDouble_GetFlags(DWORD handle)
{
    return g_Channels[handle].flags;
}
EXPORT DWORD BassDouble_GetGlobalVolume()
{
    return g_GlobalVolume;
}
EXPORT int BassDouble_GetFrees()
{
    return g_Frees;
}
