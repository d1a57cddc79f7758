#pragma once
// The framework's state for "/TESTINGMODE=shots,firstWait,nextWait": a fixed
// run of frames with numbered screenshots instead of the normal loop.

#include <cstdint>

struct CTestingMode
{
    bool m_bTestingMode = false;
    int32_t m_nTestShots = 0;
    int32_t m_nTestFirstWait = 0;
    int32_t m_nTestNextWait = 0;
};
