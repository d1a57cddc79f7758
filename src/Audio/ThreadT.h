#pragma once
// A worker thread handle with a cooperative stop. The thread "suspends
// itself" by waiting until its owner resumes it or asks it to stop, so a stop
// never has to kill a thread in the middle of its work.
// t_nOwned 1: the object owns the handle and closes it.
#include <windows.h>

template <int t_nOwned>
class CThreadT
{
public:
    CThreadT()
        : m_hWake(CreateEventA(nullptr, FALSE, FALSE, nullptr)), m_hStop(CreateEventA(nullptr, TRUE, FALSE, nullptr))
    {
    }
    virtual ~CThreadT()
    {
        StopThread();
        CloseHandle(m_hWake);
        CloseHandle(m_hStop);
    }
    CThreadT(const CThreadT&) = delete;
    CThreadT& operator=(const CThreadT&) = delete;

    virtual HANDLE GetHandle() { return m_hThread; }

    // From the thread itself: waits for Resume; false when a stop was asked.
    bool Suspend()
    {
        const HANDLE handles[] = {m_hStop, m_hWake};
        return WaitForMultipleObjects(2, handles, FALSE, INFINITE) == WAIT_OBJECT_0 + 1 && !IsStopRequested();
    }
    // From the thread itself: sleeps, and false when a stop was asked.
    bool SleepUnlessStopped(DWORD milliseconds) { return WaitForSingleObject(m_hStop, milliseconds) == WAIT_TIMEOUT; }
    void Resume() { SetEvent(m_hWake); }
    bool IsStopRequested() { return WaitForSingleObject(m_hStop, 0) == WAIT_OBJECT_0; }

    // Asks the thread to end and waits for it; owners call this before they
    // release anything the thread uses. Returns false when it did not end in time.
    bool StopThread(DWORD timeout = 10000)
    {
        if (!m_hThread)
            return true;
        SetEvent(m_hStop);
        const bool ended = WaitForSingleObject(m_hThread, timeout) == WAIT_OBJECT_0;
        if (t_nOwned)
            CloseHandle(m_hThread);
        m_hThread = nullptr;
        return ended;
    }

protected:
    HANDLE m_hThread = nullptr;
    DWORD m_dwThreadId = 0;
    HANDLE m_hWake;
    HANDLE m_hStop;
};
