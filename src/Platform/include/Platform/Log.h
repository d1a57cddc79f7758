#pragma once
// The log interface and LogPrintf, the one way every module writes to it.
//
//   LogPrintf(&g_MainLog, "Loaded %u textures\n", count);
//
// Each line starts with the local time ("hh:mm:ss:mmmm - "). A message that
// does not end with a line feed leaves the line open: the next message
// continues it without a prefix.

#include <windows.h>

#include <mutex>
#include <string>

class CLogQuota;

class CLog
{
public:
    virtual bool Write(const char* text) = 0;
    virtual bool Close();
    virtual std::string GetContents();
    virtual std::string GetFileName();

    // Held by LogPrintf around prefixing and writing, so messages from
    // several threads reach the log whole and in one piece each.
    std::recursive_mutex& GetLock() { return m_Lock; }
    // The quota LogPrintf applies (LogQuota.h); null for none. Under the lock.
    void SetQuota(CLogQuota* pQuota) { m_pQuota = pQuota; }
    CLogQuota* GetQuota() const { return m_pQuota; }

    bool m_bLineStart = true;

protected:
    bool m_bFileOpen = false;
    std::string m_strFileName;
    std::recursive_mutex m_Lock;
    CLogQuota* m_pQuota = nullptr;
};

// Longest formatted message; a longer one is cut at this length.
constexpr size_t LOG_MAX_MESSAGE = 14997;

bool LogPrintf(CLog* pLog, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Puts the time prefix at the start of every line of text that begins a
// line. Returns whether the text ended a line (the next message then starts
// a new one).
bool AddTimePrefix(const std::string& text, bool bLineStart, const SYSTEMTIME& time, std::string& result);

// Formats into one of ten buffers handed out in turn.
const char* FormatToRotatingBuffer(const char* format, ...) __attribute__((format(printf, 1, 2)));
