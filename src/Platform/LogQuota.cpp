/*
 * Limits how many messages one thread may log while a quota scope is active, counting per log. The
 * quota attaches itself to its log for its lifetime, and all state changes happen under the log's
 * recursive lock. Enter/Leave nest a counting scope, and BeginPeriod/EndPeriod nest an outer
 * period. The count restarts only at the first Enter when no period is open, or at the first
 * BeginPeriod, so messages across several Enter scopes inside a period share one budget. The
 * thread that restarted the count is the only one limited.
 */
#include "Platform/LogQuota.h"

#include "Platform/Log.h"

// pLog must outlive the quota. Only one quota is attached at a time, so a new one replaces any
// earlier one, and destroying either detaches the log.
CLogQuota::CLogQuota(CLog* pLog, int nMaxMessages, size_t nMaxLength, const char* notice)
    : m_pLog(pLog), m_nMaxMessages(nMaxMessages), m_nMaxLength(nMaxLength), m_strNotice(notice)
{
    std::lock_guard<std::recursive_mutex> lock(m_pLog->GetLock());
    m_pLog->SetQuota(this);
}

CLogQuota::~CLogQuota()
{
    std::lock_guard<std::recursive_mutex> lock(m_pLog->GetLock());
    m_pLog->SetQuota(nullptr);
}

void CLogQuota::Enter()
{
    std::lock_guard<std::recursive_mutex> lock(m_pLog->GetLock());
    // A nested Enter, or one inside an open period, keeps the current count and thread.
    if (m_nDepth++ == 0 && m_nPeriods == 0)
        StartCount();
}

void CLogQuota::Leave()
{
    std::lock_guard<std::recursive_mutex> lock(m_pLog->GetLock());
    if (m_nDepth > 0)
        --m_nDepth;
}

void CLogQuota::BeginPeriod()
{
    std::lock_guard<std::recursive_mutex> lock(m_pLog->GetLock());
    if (m_nPeriods++ == 0)
        StartCount();
}

void CLogQuota::EndPeriod()
{
    std::lock_guard<std::recursive_mutex> lock(m_pLog->GetLock());
    if (m_nPeriods > 0)
        --m_nPeriods;
}

void CLogQuota::StartCount()
{
    m_nThread = GetCurrentThreadId();
    m_nMessages = 0;
}

// Called by LogPrintf with the log's lock already held, so it takes no lock itself.
CLogQuota::EAnswer CLogQuota::Take()
{
    if (m_nDepth == 0 || GetCurrentThreadId() != m_nThread)
        return ANSWER_FREE;
    // Example with max 2: the first two messages are CUT (shortened to the max length), the third
    // gets NOTICE (replaced by the notice text), and every later one is LEAVE_OUT.
    if (m_nMessages > m_nMaxMessages)
        return ANSWER_LEAVE_OUT;
    return ++m_nMessages > m_nMaxMessages ? ANSWER_NOTICE : ANSWER_CUT;
}
