#pragma once
// When to try again something that keeps failing: the first wait after a
// failure, doubled at each failure after it up to the longest, and back to
// the first once it works. Times are milliseconds of the caller's clock
// (GetTickCount), given with each call; a clock that wraps is taken.

#include <windows.h>

class CRetryBackOff
{
public:
    CRetryBackOff(DWORD nFirstWaitMs, DWORD nLongestWaitMs)
        : m_nFirstWaitMs(nFirstWaitMs), m_nLongestWaitMs(nLongestWaitMs), m_nWaitMs(nFirstWaitMs)
    {
    }

    // A failure at nNowMs: no try is due before the wait is over.
    void Failed(DWORD nNowMs);
    // It worked: the next failure waits the first wait again.
    void Succeeded();
    // A try asked for (the user's): due at once; should it fail, the wait
    // after it is the one the next failure would have waited.
    void TryNow();
    bool IsDue(DWORD nNowMs) const;
    // What the next failure will wait.
    DWORD GetNextWaitMs() const { return m_nWaitMs; }

private:
    DWORD m_nFirstWaitMs;
    DWORD m_nLongestWaitMs;
    DWORD m_nWaitMs;
    bool m_bWaiting = false;
    DWORD m_nDueMs = 0;
};
