#include "LoadingProgress.h"

namespace
{
const float kMinDrawInterval = 0.05f;
}

CLoadingProgress::EAction CLoadingProgress::Advance(unsigned nSteps, float fNow, int& nPercent)
{
    if (!m_bStarted)
    {
        m_bStarted = true;
        m_fLastDrawTime = fNow - 1.0f;
    }
    m_nStep += nSteps;
    // Nothing expected (a product that announces no steps) reads as done, never as a division by zero.
    nPercent =
        m_nExpected ? static_cast<int>(static_cast<float>(m_nStep) * 100.0f / static_cast<float>(m_nExpected)) : 0;
    if (m_nStep > m_nExpected)
    {
        if (m_nLastPercent != 255 && m_nLastPercent >= 100)
            return kFinished;
        nPercent = 100;
    }
    if (!((fNow - m_fLastDrawTime > kMinDrawInterval && nPercent != m_nLastPercent) || nPercent == 100))
        return kSkip;
    m_fLastDrawTime = fNow;
    m_nLastPercent = static_cast<uint8_t>(nPercent);
    return kDraw;
}
