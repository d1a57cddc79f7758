#pragma once
// Turns successive clock readings into the time between them; the first
// reading only starts it.

class CElapsedClock
{
public:
    double Step(double now)
    {
        double elapsed = m_bStarted ? now - m_Last : 0.0;
        m_Last = now;
        m_bStarted = true;
        return elapsed;
    }

private:
    bool m_bStarted = false;
    double m_Last = 0.0;
};
