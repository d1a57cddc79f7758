/*
 * Retry timing: each failure doubles the next wait up to a cap, and a success resets it.
 */
#include "D3DApplication/RetryBackOff.h"

#include <algorithm>

void CRetryBackOff::Failed(DWORD nNowMs)
{
    m_bWaiting = true;
    m_nDueMs = nNowMs + m_nWaitMs;
    m_nWaitMs = std::min(m_nWaitMs * 2, m_nLongestWaitMs);
}

void CRetryBackOff::Succeeded()
{
    m_bWaiting = false;
    m_nWaitMs = m_nFirstWaitMs;
}

void CRetryBackOff::TryNow()
{
    m_bWaiting = false;
}

bool CRetryBackOff::IsDue(DWORD nNowMs) const
{
    // The signed difference stays correct when the millisecond counter wraps.
    return !m_bWaiting || static_cast<LONG>(nNowMs - m_nDueMs) >= 0;
}
