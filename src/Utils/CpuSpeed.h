#pragma once
// Estimate of the processor clock from the time-stamp counter over a 50 ms
// busy wait, less the cost of the timing calls themselves.

#include <cstdint>

class CpuSpeed
{
public:
    CpuSpeed();

    int32_t m_nMhz;
};
