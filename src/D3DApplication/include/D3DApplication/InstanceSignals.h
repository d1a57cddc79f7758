#pragma once
// One running instance per mode, through named kernel objects: the instance
// mutex, a quit event the next instance sets to close this one, and in
// wallpaper mode a pause event a starting screensaver sets.
//
// Acquire fails (false) when a running instance of the same mode neither
// quits nor can be identified as ours; handles close with the object.

#include <windows.h>

class CInstanceSignals
{
public:
    CInstanceSignals() = default;
    ~CInstanceSignals();
    CInstanceSignals(const CInstanceSignals&) = delete;
    CInstanceSignals& operator=(const CInstanceSignals&) = delete;

    bool Acquire(bool bWallpaperMode);
    bool IsQuitSignalled() const;
    bool IsPauseSignalled() const;
    // The screensaver's mutex exists while a screensaver runs.
    static bool IsScreensaverRunning();
    void CloseEvents();

    static const char* MutexName(bool bWallpaperMode);
    static const char* QuitEventName(bool bWallpaperMode);
    static const char* kPauseEventName;

private:
    bool CreateInstanceMutex(bool bWallpaperMode, bool& bExisted);
    // Ends only processes running our own executable; false when none found.
    static void EndOtherInstancesOfThisProgram();

    HANDLE m_hMutex = nullptr;
    HANDLE m_hQuitEvent = nullptr;
    HANDLE m_hPauseEvent = nullptr;
};
