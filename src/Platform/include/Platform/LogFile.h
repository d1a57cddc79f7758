#pragma once
// The log file: every message is written and flushed at once (the file is
// complete up to the last message when the program crashes, is killed or
// hangs) and also kept in memory for the crash and error reports.
//
// An optional message limit suspends logging when it runs out; while
// suspended only the last ten messages are kept, and lifting the limit
// (SetMaxLines(-1)) writes them out.
//
// Whoever writes, the log keeps the first kMaxBytes of the run, then a
// warning line, then only its last messages, so hours of a failing script
// leave a small log that still shows how the run began and how it ended.
// Memory keeps the last messages that fit in kTailBytes. The file holds at
// every moment the messages up to the last one written, in order: after
// the warning at least those that memory keeps and at most twice
// kTailBytes of them. When they would pass that, they are written again as
// memory keeps them, after a count of the messages left out (a kill in the
// midst of that can leave a piece of older lines behind them). Lifting the
// limit and closing write what memory keeps after the count for good: file
// and memory then hold the same text, the one the crash report attaches.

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
    // Writes the text in place of the file's part after the warning line.
    void PutTailOnDisk(const std::string& text);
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
    // Where the file's tail starts, and how much of it was written there.
    long m_nTailStart = 0;
    size_t m_nTailOnDisk = 0;
};

extern CLogFile g_MainLog;

// The folder of the main log's file, ending with a backslash; empty while
// the log has had no file. Dumps written beside the log go there.
std::string GetLogFolder();
