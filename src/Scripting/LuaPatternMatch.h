#pragma once
// Lua's patterns, read as LuaJIT's string library reads them, over one
// subject in counted steps. The library's own matcher backtracks inside one
// call, where the instruction count of the bounds never runs: finding
// string.rep('a*', 8) .. 'b' in 200 a's takes about 2e15 steps. Here every
// character looked at is a step, every attempt at a pattern item
// kItemSteps, and the search stops once the steps given run out. A step
// takes about the time of an interpreter instruction (SceneScriptBench).
//
//   CLuaPatternMatch match(subject, length, steps);
//   size_t start = 0, end = 0;
//   if (match.Find(pattern, start, end, false))   // captures: GetCapture
//       ...
//   else if (match.GetError())                    // the library's own text
//       ...
//   else if (match.IsOverLimit())
//       ...
//
// The subject and the pattern end with a zero byte, as Lua's strings do; a
// zero byte inside the pattern ends it, as in the library.

#include <cstddef>

class CLuaPatternMatch
{
public:
    static constexpr int kMaxCaptures = 32;
    // The lengths of a capture still open and of a position capture, "()".
    static constexpr ptrdiff_t kUnfinished = -1;
    static constexpr ptrdiff_t kPosition = -2;
    // Bytes compared or copied in one step.
    static constexpr size_t kBytesPerStep = 8;
    // Steps of an attempt at a pattern item: it takes about the time of
    // four characters looked at.
    static constexpr long long kItemSteps = 4;

    struct Capture
    {
        const char* pStart;
        ptrdiff_t nLength;
    };

    CLuaPatternMatch(const char* pSubject, size_t length, long long nStepLimit);

    // The first match at or after the byte offset `start` (only there when
    // anchored): its offsets, the captures of that match, and true. False
    // when there is none, the pattern is bad or the steps ran out.
    bool Find(const char* pattern, size_t& start, size_t& end, bool bAnchored);
    // The first place of the text at or after `start`, byte for byte.
    bool FindPlain(const char* text, size_t length, size_t& start);

    int GetCaptureCount() const { return m_nLevel; }
    const Capture& GetCapture(int i) const { return m_Captures[i]; }
    // Null, or why the pattern or a capture it names is bad.
    const char* GetError() const { return m_pError; }
    bool IsOverLimit() const { return m_bOverLimit; }
    long long GetStepsTaken() const { return m_nStepLimit - m_nStepsLeft; }
    // Counts other work (bytes a caller copies) against the same limit;
    // false once it is spent.
    bool Spend(long long nSteps);

private:
    // Each returns the end of what matched, or null (no match, an error or
    // the steps ran out).
    const char* Match(const char* s, const char* p);
    const char* MaxExpand(const char* s, const char* p, const char* ep);
    const char* MinExpand(const char* s, const char* p, const char* ep);
    const char* StartCapture(const char* s, const char* p, ptrdiff_t what);
    const char* EndCapture(const char* s, const char* p);
    const char* MatchBalance(const char* s, const char* p);
    const char* MatchCapture(const char* s, int index);
    // Past the single-character item at p, or null on a malformed pattern.
    const char* ClassEnd(const char* p);
    bool SingleMatch(int c, const char* p, const char* ep);
    bool MatchBracketClass(int c, const char* p, const char* ec);
    const char* Fail(const char* error);

    const char* m_pInit;
    const char* m_pEnd;
    long long m_nStepLimit;
    long long m_nStepsLeft;
    bool m_bOverLimit = false;
    const char* m_pError = nullptr;
    int m_nLevel = 0;
    int m_nDepth = 0;
    Capture m_Captures[kMaxCaptures];
};
