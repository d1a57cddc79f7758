#pragma once
// When the loading screen draws: the loaders report steps, the product
// announces how many to expect, and a frame is drawn at most every 50 ms
// and only when the percentage changed, except the 100 % frame, which is
// always drawn. After the 100 % frame the next report ends the screen.

#include <cstdint>

class CLoadingProgress
{
public:
    enum EAction
    {
        kSkip,
        kDraw,
        kFinished
    };

    // Adds the steps; fNow in seconds. kDraw gives the percent to show.
    EAction Advance(unsigned nSteps, float fNow, int& nPercent);

    unsigned m_nStep = 0;
    unsigned m_nExpected = 0;
    uint8_t m_nLastPercent = 255;
    float m_fLastDrawTime = 0.0f;
    bool m_bStarted = false;
};
