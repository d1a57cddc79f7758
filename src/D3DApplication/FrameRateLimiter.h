#pragma once
// Decides when the next frame is due at a given frame rate. The clock counts
// the time since the last due moment; at a due moment it restarts from the
// time already past that moment, so the average rate stays at the limit.

class CTimer;

class CFrameRateLimiter
{
public:
    // The clock is not owned; it must outlive the limiter.
    explicit CFrameRateLimiter(CTimer* pClock) : m_pClock(pClock) {}

    bool IsFrameDue(float fMaxFrameRate);

private:
    CTimer* m_pClock;
};
