#pragma once
// A bound on what code run for designer data (scene scripts) may put into a
// log: between Enter and Leave on the thread that entered, LogPrintf keeps
// at most a number of messages, each cut to a length; the first message over
// the limit is replaced by a notice line and the rest are left out. The
// outermost Enter starts a new count, unless a period holds one: between
// BeginPeriod and EndPeriod (nested, the outermost pair counts) every scope
// counts against the count the period started, and messages between the
// scopes are free. Messages of other threads and outside the scopes are not
// touched. It attaches itself to the log for its life.
//
//   CLogQuota quota(&g_MainLog, 64, 512, "… more script messages left out\n");
//   quota.BeginPeriod();                      // optional: one count for all
//   {
//       const CLogQuota::CScope scope(quota);
//       ... messages logged here count ...
//   }
//   quota.EndPeriod();

#include <windows.h>

#include <cstddef>
#include <string>

class CLog;

class CLogQuota
{
public:
    enum EAnswer
    {
        // Outside the scope: as it is.
        ANSWER_FREE,
        // Counted: cut to the length.
        ANSWER_CUT,
        // The first one over: the notice instead.
        ANSWER_NOTICE,
        ANSWER_LEAVE_OUT,
    };

    CLogQuota(CLog* pLog, int nMaxMessages, size_t nMaxLength, const char* notice);
    ~CLogQuota();
    CLogQuota(const CLogQuota&) = delete;
    CLogQuota& operator=(const CLogQuota&) = delete;

    void Enter();
    void Leave();
    // On the thread that enters the scopes.
    void BeginPeriod();
    void EndPeriod();

    class CScope
    {
    public:
        explicit CScope(CLogQuota& quota) : m_Quota(quota) { m_Quota.Enter(); }
        ~CScope() { m_Quota.Leave(); }
        CScope(const CScope&) = delete;
        CScope& operator=(const CScope&) = delete;

    private:
        CLogQuota& m_Quota;
    };

    // For LogPrintf, under the log's lock: what becomes of the next message,
    // counted as written.
    EAnswer Take();
    size_t GetMaxLength() const { return m_nMaxLength; }
    const std::string& GetNotice() const { return m_strNotice; }

private:
    // Under the log's lock.
    void StartCount();

    CLog* m_pLog;
    int m_nMaxMessages;
    size_t m_nMaxLength;
    std::string m_strNotice;
    int m_nDepth = 0;
    int m_nPeriods = 0;
    DWORD m_nThread = 0;
    int m_nMessages = 0;
};
