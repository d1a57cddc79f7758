#pragma once
// The log file: every message is written and flushed at once (the file is
// complete up to the last message when the program crashes) and also kept
// whole in memory for the crash and error reports.
//
// An optional message limit suspends logging when it runs out; while
// suspended only the last ten messages are kept, and lifting the limit
// (SetMaxLines(-1)) writes them out.

#include "Platform/Log.h"

#include <cstdio>
#include <deque>

class CLogFile : public CLog
{
public:
    ~CLogFile();

    bool Write(const char* text) override;
    bool Close() override;
    std::string GetContents() override;
    virtual void SetMaxLines(int nMaxLines);

    bool Open(const char* path);

private:
    void Append(const char* text);

    FILE* m_pFile = nullptr;
    std::string m_strText;
    int m_nRemaining = -1;
    int m_nRingCapacity = 10;
    std::deque<std::string> m_Ring;
};

extern CLogFile g_MainLog;

// The folder of the main log's file, ending with a backslash; empty while
// the log has had no file. Dumps written beside the log go there.
std::string GetLogFolder();
