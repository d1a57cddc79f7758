/*
 * Keeps one instance per mode with a named mutex. A newcomer sets the running instance's named
 * quit event and waits for the mutex. Only if the mutex is still held after that does it end
 * processes of the same executable by force. The running instance polls its quit event. In
 * wallpaper mode it also polls a pause event, which a starting screensaver sets. Acquire has to
 * come before the polls; the destructor closes the events and the mutex.
 */
#include "D3DApplication/InstanceSignals.h"

#include <tlhelp32.h>

#include <string>

const char* CInstanceSignals::kPauseEventName = "Morquenta Animated Wallpaper pause event";

namespace
{
// How long a new instance gives the running one to end after asking it to
// quit: its clean-up, and for a wallpaper up to a second for each message to
// a hung shell. Only an instance still running after that is ended by force.
const DWORD kQuitWaitMs = 10000;

// Gives the executable's full path, cut to the length the call returns, or an empty string when
// the path cannot be read.
std::string ImagePath(HANDLE hProcess)
{
    char path[MAX_PATH * 2] = {};
    DWORD size = sizeof(path);
    if (!QueryFullProcessImageNameA(hProcess, 0, path, &size))
        return std::string();
    return std::string(path, size);
}

// Compares with the invariant locale, ignoring case; an empty first path never matches.
bool SamePath(const std::string& a, const std::string& b)
{
    return !a.empty() && CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, a.c_str(), -1, b.c_str(), -1) == CSTR_EQUAL;
}
} // namespace

CInstanceSignals::~CInstanceSignals()
{
    CloseEvents();
    if (m_hMutex)
        CloseHandle(m_hMutex);
}

const char* CInstanceSignals::MutexName(bool bWallpaperMode)
{
    return bWallpaperMode ? "Morquenta Animated Wallpaper mutex" : "Morquenta Screensaver mutex";
}

const char* CInstanceSignals::QuitEventName(bool bWallpaperMode)
{
    return bWallpaperMode ? "Morquenta Animated Wallpaper event" : "Morquenta Screensaver event";
}

// When the name already exists, the handle refers to the existing mutex but this thread does not
// own it; bExisted reports that case.
bool CInstanceSignals::CreateInstanceMutex(bool bWallpaperMode, bool& bExisted)
{
    m_hMutex = CreateMutexA(nullptr, TRUE, MutexName(bWallpaperMode));
    bExisted = GetLastError() == ERROR_ALREADY_EXISTS;
    return m_hMutex != nullptr;
}

// Skips this process and any process it cannot open; processes it ends get exit code 9.
void CInstanceSignals::EndOtherInstancesOfThisProgram()
{
    std::string ownPath = ImagePath(GetCurrentProcess());
    if (ownPath.empty())
        return;
    HANDLE hSnapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (hSnapshot == INVALID_HANDLE_VALUE)
        return;
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL bMore = Process32First(hSnapshot, &entry); bMore; bMore = Process32Next(hSnapshot, &entry))
    {
        if (entry.th32ProcessID == GetCurrentProcessId())
            continue;
        HANDLE hProcess =
            OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
        if (!hProcess)
            continue;
        // Only a process running the very same executable can own our name.
        if (SamePath(ImagePath(hProcess), ownPath))
            TerminateProcess(hProcess, 9);
        CloseHandle(hProcess);
    }
    CloseHandle(hSnapshot);
}

// Tries three times to get the mutex: first by asking the holder to quit, then by waiting for it,
// and last by ending same-path processes and retrying.
bool CInstanceSignals::Acquire(bool bWallpaperMode)
{
    bool bExisted = false;
    CreateInstanceMutex(bWallpaperMode, bExisted);
    if (bExisted)
    {
        if (HANDLE hQuit = OpenEventA(EVENT_MODIFY_STATE, FALSE, QuitEventName(bWallpaperMode)))
        {
            SetEvent(hQuit);
            CloseHandle(hQuit);
        }
        if (m_hMutex)
        {
            // Returns when the old owner releases the mutex or abandons it by ending, or after 10
            // s.
            WaitForSingleObject(m_hMutex, kQuitWaitMs);
            CloseHandle(m_hMutex);
        }
        // The earlier handle is closed first, so the name can disappear once the old instance is
        // gone and this create can report it as new.
        CreateInstanceMutex(bWallpaperMode, bExisted);
        if (bExisted)
        {
            CloseHandle(m_hMutex);
            m_hMutex = nullptr;
            EndOtherInstancesOfThisProgram();
            // Ten tries 0.5 s apart, up to 5 s in all, give the ended processes time to drop their
            // handles.
            for (int nTry = 0; nTry < 10; ++nTry)
            {
                if (CreateInstanceMutex(bWallpaperMode, bExisted) && !bExisted)
                    break;
                if (m_hMutex)
                    CloseHandle(m_hMutex);
                m_hMutex = nullptr;
                Sleep(500);
            }
            // Fails when the name is still taken after all tries or the mutex could not be
            // created.
            if (bExisted || !m_hMutex)
                return false;
        }
    }
    // These are auto-reset events: a poll that sees the signal also clears it.
    m_hQuitEvent = CreateEventA(nullptr, FALSE, FALSE, QuitEventName(bWallpaperMode));
    if (bWallpaperMode)
        m_hPauseEvent = CreateEventA(nullptr, FALSE, FALSE, kPauseEventName);
    else if (HANDLE hPause = OpenEventA(EVENT_MODIFY_STATE, FALSE, kPauseEventName))
    {
        // A starting screensaver asks a running wallpaper to pause. The event exists only while a
        // wallpaper holds a handle to it.
        SetEvent(hPause);
        CloseHandle(hPause);
    }
    return true;
}

bool CInstanceSignals::IsQuitSignalled() const
{
    return m_hQuitEvent && WaitForSingleObject(m_hQuitEvent, 0) == WAIT_OBJECT_0;
}

bool CInstanceSignals::IsPauseSignalled() const
{
    return m_hPauseEvent && WaitForSingleObject(m_hPauseEvent, 0) == WAIT_OBJECT_0;
}

bool CInstanceSignals::IsScreensaverRunning()
{
    // Opening succeeds only while some process still holds the screensaver's mutex; the handle is
    // closed at once and never waited on.
    HANDLE hMutex = OpenMutexA(SYNCHRONIZE, TRUE, MutexName(false));
    if (!hMutex)
        return false;
    CloseHandle(hMutex);
    return true;
}

void CInstanceSignals::CloseEvents()
{
    if (m_hQuitEvent)
        CloseHandle(m_hQuitEvent);
    if (m_hPauseEvent)
        CloseHandle(m_hPauseEvent);
    m_hQuitEvent = m_hPauseEvent = nullptr;
}
