#pragma once
// The processor clock, measured once when the object is built: time-stamp
// counter cycles over a 50 ms busy wait, less the cost of the timing calls.

class CpuSpeed
{
public:
    CpuSpeed();
    int m_MHz = -1;
};

// A fresh measurement.
int GetCpuSpeed();
