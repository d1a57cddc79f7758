/*
 * Writes log messages both to a file and to an in-memory copy, with three limits. A message count
 * limit, once used up, parks further messages in a ring of recent ones. A byte limit, once passed,
 * stops appending to the permanent text and keeps only a rolling tail of the latest messages.
 * Messages are flushed to disk as they arrive, and the tail region of the file is rewritten in
 * place with seek and truncate. SetMaxLines(-1) and Close write the ring and tail back into the
 * permanent log. Every public method takes the recursive lock.
 */
#include "Platform/LogFile.h"

#include <cstring>
#include <io.h>

namespace
{
// Each of these notices is written once, when its limit is first reached.
const char* const kLimitReached = "WARNING! Maximum lines count was reached. Logging was suspended.\n";
const char* const kSizeReached = "WARNING! Maximum log size was reached. Only the last messages are kept.\n";
}

CLogFile::CLogFile(size_t nMaxBytes, size_t nTailBytes) : m_nMaxBytes(nMaxBytes), m_nTailBytes(nTailBytes)
{
}

CLogFile::~CLogFile()
{
    Close();
}

bool CLogFile::Open(const char* path)
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    // "w+" empties any existing file. A failed open leaves any previous file and state as they
    // were.
    FILE* pFile = fopen(path, "w+");
    if (!pFile)
        return false;
    if (m_pFile)
        fclose(m_pFile);
    m_pFile = pFile;
    m_bFileOpen = true;
    m_nTailStart = 0;
    m_nTailOnDisk = 0;

    // Stores the absolute path, or the path as given when the 65535-character buffer is too small
    // or the call fails.
    std::string fullPath(65535, '\0');
    DWORD length = GetFullPathNameA(path, static_cast<DWORD>(fullPath.size()), &fullPath[0], nullptr);
    if (length == 0 || length >= fullPath.size())
        m_strFileName = path;
    else
        m_strFileName.assign(fullPath.c_str(), length);
    return true;
}

void CLogFile::Append(const char* text)
{
    const size_t length = strlen(text);
    // The first message that would pass m_nMaxBytes switches to tail mode, and that message itself
    // goes to the tail. m_nTailStart marks where the file's rewritable tail begins.
    if (!m_bFull && m_strText.size() + length > m_nMaxBytes)
    {
        m_bFull = true;
        Store(kSizeReached);
        if (m_pFile)
            m_nTailStart = ftell(m_pFile);
    }
    if (!m_bFull)
    {
        Store(text);
        return;
    }
    m_Tail.emplace_back(text, length);
    m_nTailSize += length;
    // Drops the oldest messages while the tail exceeds m_nTailBytes, but always keeps the newest,
    // even if it alone is larger. Dropped messages are counted for the left-out notice.
    while (m_nTailSize > m_nTailBytes && m_Tail.size() > 1)
    {
        m_nTailSize -= m_Tail.front().size();
        m_Tail.pop_front();
        ++m_nLeftOut;
    }
    if (!m_pFile)
        return;
    // The file's tail grows message by message and is cut back to what
    // memory keeps once it would pass twice that: a killed program leaves
    // its last message on disk, and each message reaches the file at most
    // twice.
    if (m_nTailOnDisk + length <= 2 * m_nTailBytes)
    {
        fputs(text, m_pFile);
        fflush(m_pFile);
        m_nTailOnDisk += length;
    }
    else
        PutTailOnDisk(PendingTail());
}

void CLogFile::Store(const char* text)
{
    m_strText += text;
    if (m_pFile)
    {
        fputs(text, m_pFile);
        fflush(m_pFile);
    }
}

bool CLogFile::Write(const char* text)
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    // m_nRemaining 0 means the line limit is used up. Messages then go to a ring holding the
    // latest m_nRingCapacity entries. A negative count never reaches zero, so it means no limit.
    if (m_nRemaining == 0)
    {
        if (static_cast<int>(m_Ring.size()) >= m_nRingCapacity)
            m_Ring.pop_front();
        m_Ring.emplace_back(text);
        return true;
    }

    Append(text);
    // Example: with 1 remaining, this message is appended, the count drops to 0, and the limit
    // notice follows it.
    if (m_nRemaining > 0 && --m_nRemaining == 0)
        Append(kLimitReached);
    return true;
}

void CLogFile::SetMaxLines(int nMaxLines)
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    m_nRemaining = nMaxLines;
    // Only -1 releases the ring: its messages are appended in order and the tail is committed. Any
    // other value just sets the count.
    if (nMaxLines != -1)
        return;
    for (const std::string& text : m_Ring)
        Append(text.c_str());
    m_Ring.clear();
    WriteTail();
}

std::string CLogFile::PendingTail() const
{
    std::string text;
    if (m_nLeftOut > 0)
    {
        char line[80];
        snprintf(line, sizeof(line), "WARNING! %llu messages were left out of the log.\n", m_nLeftOut);
        text = line;
    }
    for (const std::string& message : m_Tail)
        text += message;
    return text;
}

void CLogFile::PutTailOnDisk(const std::string& text)
{
    // Overwrites from the tail start and then truncates at the new end, so stale bytes from a
    // longer earlier tail are removed.
    fseek(m_pFile, m_nTailStart, SEEK_SET);
    fputs(text.c_str(), m_pFile);
    fflush(m_pFile);
    _chsize(_fileno(m_pFile), ftell(m_pFile));
    m_nTailOnDisk = text.size();
}

void CLogFile::WriteTail()
{
    if (m_Tail.empty())
        return;
    const std::string text = PendingTail();
    // Committing adds the tail and its left-out notice to the permanent text. The new tail start
    // lies after it, so later tails do not overwrite it.
    m_strText += text;
    if (m_pFile)
    {
        PutTailOnDisk(text);
        m_nTailStart = ftell(m_pFile);
        m_nTailOnDisk = 0;
    }
    m_Tail.clear();
    m_nTailSize = 0;
    m_nLeftOut = 0;
}

bool CLogFile::Close()
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    WriteTail();
    if (m_pFile)
    {
        fclose(m_pFile);
        m_pFile = nullptr;
        m_bFileOpen = false;
    }
    return true;
}

std::string CLogFile::GetContents()
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    return m_strText + PendingTail();
}

std::string GetLogFolder()
{
    // Keeps the trailing separator, and gives an empty string when the main log's name has no
    // folder part.
    const std::string path = g_MainLog.GetFileName();
    const size_t end = path.find_last_of("\\/");
    return end == std::string::npos ? std::string() : path.substr(0, end + 1);
}
