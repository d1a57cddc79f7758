/*
 * Formats log messages, puts a clock-time prefix at the start of every line, and passes the result
 * to the log's Write. The log's recursive lock is held across each whole message. An optional
 * quota attached to the log can cut, replace or drop messages. The log's line-start flag carries
 * over between calls, so a message that ends mid-line is continued by the next one without a new
 * prefix.
 */
#include "Platform/Log.h"

#include "Platform/LogQuota.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

bool CLog::Close()
{
    return true;
}

std::string CLog::GetContents()
{
    return std::string();
}

std::string CLog::GetFileName()
{
    return m_strFileName;
}

namespace
{
// At most maxLength characters; a cut message keeps its line end when asked.
std::string FormatMessageV(const char* format, va_list args, size_t maxLength = LOG_MAX_MESSAGE,
                           bool bKeepLineEnd = false)
{
    // The length pass consumes a va_list, so it runs on a copy and the original is kept for the
    // real formatting below.
    va_list copy;
    va_copy(copy, args);
    int length = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length <= 0)
        return std::string();
    const size_t whole = static_cast<size_t>(length);
    std::string text(std::min(whole, maxLength), '\0');
    // The size passed is one more than text.size(), so vsnprintf writes its terminating zero into
    // the string's own terminator slot and fills every character.
    vsnprintf(&text[0], text.size() + 1, format, args);
    // Formats end their lines themselves.
    if (whole > maxLength && bKeepLineEnd && format[strlen(format) - 1] == '\n')
        text.back() = '\n';
    return text;
}

void AppendPrefix(std::string& result, const SYSTEMTIME& time, bool bNewLine)
{
    char prefix[40];
    snprintf(prefix, sizeof(prefix), bNewLine ? "\n%02u:%02u:%02u:%04u - " : "%02u:%02u:%02u:%04u - ", time.wHour,
             time.wMinute, time.wSecond, time.wMilliseconds);
    result += prefix;
}
}

// Puts a prefix after every newline except a final one, and returns true when the text ends with a
// newline. Example: "a\nb\n" with bLineStart true gives "hh:mm:ss:mmmm - a", then a newline and a
// new prefix before "b", then the final newline, and returns true.
bool AddTimePrefix(const std::string& text, bool bLineStart, const SYSTEMTIME& time, std::string& result)
{
    result.clear();
    result.reserve(text.size() + 32);
    if (bLineStart)
        AppendPrefix(result, time, false);

    size_t pos = 0;
    bool bEndsLine = false;
    for (size_t lf = text.find('\n'); lf != std::string::npos; lf = text.find('\n', pos))
    {
        // A newline that is the last character is left to the final append, so no prefix dangles
        // after it. The next message supplies the prefix through bLineStart instead.
        if (lf + 1 == text.size())
        {
            bEndsLine = true;
            break;
        }
        result.append(text, pos, lf - pos);
        AppendPrefix(result, time, true);
        pos = lf + 1;
    }
    result.append(text, pos, std::string::npos);
    return bEndsLine;
}

bool LogPrintf(CLog* pLog, const char* format, ...)
{
    std::lock_guard<std::recursive_mutex> lock(pLog->GetLock());
    CLogQuota* pQuota = pLog->GetQuota();
    const CLogQuota::EAnswer answer = pQuota ? pQuota->Take() : CLogQuota::ANSWER_FREE;
    if (answer == CLogQuota::ANSWER_LEAVE_OUT)
        return true;
    std::string text;
    if (answer == CLogQuota::ANSWER_NOTICE)
        text = pQuota->GetNotice();
    else
    {
        va_list args;
        va_start(args, format);
        const bool bCut = answer == CLogQuota::ANSWER_CUT;
        text = FormatMessageV(format, args, bCut ? pQuota->GetMaxLength() : LOG_MAX_MESSAGE, bCut);
        va_end(args);
    }

    // The real clock, also in testing mode: log lines tell when things happened.
    SYSTEMTIME now;
    GetLocalTime(&now);

    std::string prefixed;
    // The next call puts a prefix at its start only if this message ended its line.
    pLog->m_bLineStart = AddTimePrefix(text, pLog->m_bLineStart, now, prefixed);
    return pLog->Write(prefixed.c_str());
}

const char* FormatToRotatingBuffer(const char* format, ...)
{
    // Ten rotating slots. A returned pointer stays valid until ten more calls reuse its slot, and
    // the lock guards only the slot choice, not the formatting.
    static std::mutex lock;
    static std::array<std::string, 10> buffers;
    static size_t next = 0;

    va_list args;
    va_start(args, format);
    std::string text = FormatMessageV(format, args);
    va_end(args);

    std::lock_guard<std::mutex> guard(lock);
    std::string& buffer = buffers[next];
    next = (next + 1) % buffers.size();
    buffer = std::move(text);
    return buffer.c_str();
}
