#pragma once
// The log file: every message is written and flushed at once (the file is
// complete up to the last message when the program crashes) and also kept
// in memory for the crash and error reports.
//
// An optional message limit suspends logging when it runs out; while
// suspended only the last ten messages are kept, and lifting the limit
// (SetMaxLines(-1)) writes them out.
//
// Whoever writes, file and memory hold at most the first kMaxBytes of the
// run: after them a warning line, and from then on only the last kTailBytes
// of messages are kept, which lifting the limit and closing write out after
// a count of the messages left out. So hours of a failing script leave a
// small log that still shows how the run began and how it ended.

#include "Platform/Log.h"

#include <cstdio>
#include <deque>

class CLogFile : public CLog
{
public:
    // A whole run's log is about 10 KB.
    static constexpr size_t kMaxBytes = 4u << 20;
    static constexpr size_t kTailBytes = 256u << 10;

    explicit CLogFile(size_t nMaxBytes = kMaxBytes, size_t nTailBytes = kTailBytes);
    ~CLogFile();

    bool Write(const char* text) override;
    bool Close() override;
    // What the file holds, and the last messages it will hold once they
    // are written out.
    std::string GetContents() override;
    virtual void SetMaxLines(int nMaxLines);

    bool Open(const char* path);

private:
    // A text that is not suspended: into the file and memory, or once they
    // are full into the tail.
    void Append(const char* text);
    void Store(const char* text);
    // The count of messages left out and the tail, as they are written out.
    std::string PendingTail() const;
    void WriteTail();

    FILE* m_pFile = nullptr;
    std::string m_strText;
    int m_nRemaining = -1;
    int m_nRingCapacity = 10;
    std::deque<std::string> m_Ring;
    size_t m_nMaxBytes;
    size_t m_nTailBytes;
    bool m_bFull = false;
    std::deque<std::string> m_Tail;
    size_t m_nTailSize = 0;
    unsigned long long m_nLeftOut = 0;
};

extern CLogFile g_MainLog;

// The folder of the main log's file, ending with a backslash; empty while
// the log has had no file. Dumps written beside the log go there.
std::string GetLogFolder();
