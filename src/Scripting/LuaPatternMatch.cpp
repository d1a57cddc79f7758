/*
 * Matches Lua patterns against one counted subject with a recursive backtracking matcher that
 * charges a step budget for every item attempt and every byte scanned. Find tries each start
 * position and calls Match. Match walks the pattern item by item: it loops where an item has one
 * continuation, and it recurses through MaxExpand, MinExpand and the capture functions where it
 * must backtrack. ClassEnd, SingleMatch and MatchBracketClass read one single-character item, and
 * Fail records the first error. All of them share the capture stack, the depth count and the step
 * counters, and once an error or the over-limit flag is set every pending level returns null.
 */
#include "LuaPatternMatch.h"

#include <algorithm>
#include <cstring>

namespace
{
// The library's limit on nested pattern items.
const int kMaxDepth = 200;
// Starts escapes such as "%a", "%b", "%f" and "%1"; inside a set it also makes the next character
// literal.
const char kEscape = '%';
// Bytes compared at once when a plain search checks a place.
const size_t kCompareSpan = 64;

// Widens a char through unsigned char, so bytes above 127 compare as 128 to 255 rather than as
// negative values.
int Byte(char c)
{
    return static_cast<unsigned char>(c);
}

bool IsDigit(int c)
{
    return c >= '0' && c <= '9';
}

bool IsLower(int c)
{
    return c >= 'a' && c <= 'z';
}

bool IsUpper(int c)
{
    return c >= 'A' && c <= 'Z';
}

bool IsPunct(int c)
{
    // Covers ASCII bytes only; nothing above 126 is ever punctuation here.
    return (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126);
}

// "%" and a letter, by the letter's low five bits as LuaJIT reads them
// (ASCII only, nothing above 127): lower case for the class, upper case for
// its complement.
bool MatchClass(int c, int cl)
{
    // Only bytes 64 to 127, the range holding the ASCII letters, go on to the class table; others,
    // such as a digit or "." after "%", fall through and match themselves literally.
    if ((cl & 0xc0) == 0x40)
    {
        bool bIn = false;
        bool bNamed = true;
        // The low five bits pick the class, so 'D' (0x44) and 'd' (0x64) both give 4. Bit 0x20,
        // set only on the lower-case form, then chooses between the class and its complement
        // below.
        switch (cl & 0x1f)
        {
        case 'a' & 0x1f:
            bIn = IsLower(c) || IsUpper(c);
            break;
        case 'c' & 0x1f:
            bIn = c < 32 || c == 127;
            break;
        case 'd' & 0x1f:
            bIn = IsDigit(c);
            break;
        case 'g' & 0x1f:
            bIn = IsLower(c) || IsUpper(c) || IsDigit(c) || IsPunct(c);
            break;
        case 'l' & 0x1f:
            bIn = IsLower(c);
            break;
        case 'p' & 0x1f:
            bIn = IsPunct(c);
            break;
        case 's' & 0x1f:
            bIn = (c >= 9 && c <= 13) || c == ' ';
            break;
        case 'u' & 0x1f:
            bIn = IsUpper(c);
            break;
        case 'w' & 0x1f:
            bIn = IsLower(c) || IsUpper(c) || IsDigit(c);
            break;
        case 'x' & 0x1f:
            bIn = IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
            break;
        default:
            bNamed = false;
            break;
        }
        if (bNamed)
            return (cl & 0x20) ? bIn : !bIn;
        // "z" and "Z" are not among the named classes and test for the zero byte and for anything
        // else; other letters without a class, such as "%q", match themselves.
        if (cl == 'z')
            return c == 0;
        if (cl == 'Z')
            return c != 0;
    }
    return cl == c;
}
}

// The step budget starts full; only the pointer and length are stored, so the subject must outlive
// the matcher.
CLuaPatternMatch::CLuaPatternMatch(const char* pSubject, size_t length, long long nStepLimit)
    : m_pInit(pSubject), m_pEnd(pSubject + length), m_nStepLimit(nStepLimit), m_nStepsLeft(nStepLimit)
{
}

// Tries each start from `start` up to and including the subject's end, so a pattern that can match
// empty still matches there; when anchored, only the first start is tried. Captures and depth are
// reset per start, so a failed attempt leaves nothing behind, and an error or spent budget stops
// the scan instead of retrying at the next start.
bool CLuaPatternMatch::Find(const char* pattern, size_t& start, size_t& end, bool bAnchored)
{
    const char* s = m_pInit + start;
    do
    {
        m_nLevel = 0;
        m_nDepth = 0;
        if (const char* e = Match(s, pattern))
        {
            start = static_cast<size_t>(s - m_pInit);
            end = static_cast<size_t>(e - m_pInit);
            return true;
        }
        if (m_pError || m_bOverLimit)
            return false;
    } while (s++ < m_pEnd && !bAnchored);
    return false;
}

// Empty text returns true with `start` unchanged, and text longer than what remains fails without
// spending anything. Otherwise memchr finds each first byte, the rest is compared in spans of
// kCompareSpan, and each call is charged one step per kBytesPerStep bytes plus one.
bool CLuaPatternMatch::FindPlain(const char* text, size_t length, size_t& start)
{
    const char* s = m_pInit + start;
    size_t left = static_cast<size_t>(m_pEnd - s);
    if (length > left)
        return false;
    if (length == 0)
        return true;
    // Each place where the first byte is, compared on until it differs.
    left -= length - 1;
    while (left > 0)
    {
        const auto* q = static_cast<const char*>(memchr(s, text[0], left));
        // Charges for the bytes memchr covered, up to the hit or the whole range when there is
        // none: 20 bytes scanned cost 20 / 8 + 1 = 3 steps.
        if (!Spend(static_cast<long long>(((q ? q : s + left) - s) / kBytesPerStep) + 1))
            return false;
        if (!q)
            return false;
        size_t same = 1;
        while (same < length)
        {
            const size_t span = std::min(kCompareSpan, length - same);
            if (!Spend(static_cast<long long>(span / kBytesPerStep) + 1))
                return false;
            if (memcmp(q + same, text + same, span) != 0)
                break;
            same += span;
        }
        if (same >= length)
        {
            start = static_cast<size_t>(q - m_pInit);
            return true;
        }
        // The next scan starts one past this hit, and `left` shrinks by the same distance, so it
        // still counts only places where the text fits.
        left -= static_cast<size_t>(q + 1 - s);
        s = q + 1;
    }
    return false;
}

// Subtracts before testing, so a failed charge still lowers the count and GetStepsTaken can exceed
// the limit; the over-limit flag then stays set for the matcher's life.
bool CLuaPatternMatch::Spend(long long nSteps)
{
    m_nStepsLeft -= nSteps;
    if (m_nStepsLeft >= 0)
        return true;
    m_bOverLimit = true;
    return false;
}

const char* CLuaPatternMatch::Match(const char* s, const char* p)
{
    // Counts nested Match calls only; turns of the loop below add no depth, and Find resets the
    // count for each start.
    if (++m_nDepth > kMaxDepth)
        return Fail("pattern too complex");
    const char* result = nullptr;
    // Each turn handles one pattern item. Items with a single continuation set bNext and move s
    // and p forward instead of recursing, so only backtracking points grow the depth.
    for (bool bNext = true; bNext;)
    {
        bNext = false;
        // Every item attempt costs kItemSteps, the pattern's end included, so even a pattern of
        // plain literals is bounded.
        if (!Spend(kItemSteps))
            break;
        switch (*p)
        {
        case '(':
            // "()" records a position, with kPosition as its length, and is never closed; "("
            // opens a capture that EndCapture closes later.
            result = p[1] == ')' ? StartCapture(s, p + 2, kPosition) : StartCapture(s, p + 1, kUnfinished);
            break;
        case ')':
            result = EndCapture(s, p + 1);
            break;
        case '\0':
            result = s;
            break;
        // "$" anchors only as the last pattern character; anywhere else it falls through and
        // matches a literal "$".
        case '$':
            if (p[1] == '\0')
            {
                result = s == m_pEnd ? s : nullptr;
                break;
            }
            [[fallthrough]];
        default:
            if (*p == kEscape && p[1] == 'b')
            {
                // A balanced pair, "%bxy".
                s = MatchBalance(s, p + 2);
                // Skips all four bytes of "%bxy"; when x or y was missing, MatchBalance has
                // already returned null through Fail, so bNext is false.
                p += 4;
                bNext = s != nullptr;
                break;
            }
            if (*p == kEscape && p[1] == 'f')
            {
                // A frontier, "%f[set]": the set does not hold the
                // character before and holds the one here.
                p += 2;
                if (*p != '[')
                    return Fail("missing '[' after '%f' in pattern");
                const char* ep = ClassEnd(p);
                if (!ep)
                    return nullptr;
                // At the subject's start the previous character counts as the zero byte, and at
                // its end *s reads the terminating zero byte. So "%f[%w]" matches before a word
                // that opens the subject, and "%f[%W]" matches after one that closes it.
                const int previous = s == m_pInit ? 0 : Byte(s[-1]);
                // Failing either test leaves result null and ends the loop.
                if (MatchBracketClass(previous, p, ep - 1) || !MatchBracketClass(Byte(*s), p, ep - 1))
                    break;
                p = ep;
                bNext = true;
                break;
            }
            if (*p == kEscape && IsDigit(Byte(p[1])))
            {
                // What an earlier capture matched, "%1" to "%9".
                s = MatchCapture(s, Byte(p[1]));
                p += 2;
                bNext = s != nullptr;
                break;
            }
            const char* ep = ClassEnd(p);
            if (!ep)
                return nullptr;
            // bMatches is false at the subject's end, so a plain item fails there while "?", "*"
            // and "-" can still match zero characters.
            const bool bMatches = s < m_pEnd && SingleMatch(Byte(*s), p, ep);
            switch (*ep)
            {
            case '?':
                // "?" first tries the rest with this character taken; only when that fails without
                // an error or a spent budget does it go on with the character skipped.
                if (bMatches)
                {
                    result = Match(s + 1, ep + 1);
                    if (result || m_pError || m_bOverLimit)
                        break;
                }
                p = ep + 1;
                bNext = true;
                break;
            case '*':
                result = MaxExpand(s, p, ep);
                break;
            case '+':
                // "+" needs one match here and then behaves as "*" from the next character: "a+"
                // on "aab" expands from the second "a".
                result = bMatches ? MaxExpand(s + 1, p, ep) : nullptr;
                break;
            case '-':
                result = MinExpand(s, p, ep);
                break;
            default:
                if (bMatches)
                {
                    ++s;
                    p = ep;
                    bNext = true;
                }
                break;
            }
            break;
        }
    }
    // Runs on every exit that reaches the loop's end, so the depth of one branch does not add to
    // the next.
    --m_nDepth;
    return result;
}

// Counts the longest run of characters the item matches, at one step each, then tries the rest of
// the pattern from the end of that run backwards. "a*b" on "aaab" succeeds at the first try, after
// 3 a's; on "aaac" it tries after 3, 2, 1 and 0 a's before failing.
const char* CLuaPatternMatch::MaxExpand(const char* s, const char* p, const char* ep)
{
    ptrdiff_t i = 0;
    while (s + i < m_pEnd && SingleMatch(Byte(s[i]), p, ep))
    {
        if (!Spend(1))
            return nullptr;
        ++i;
    }
    // The longest run first, one shorter after each failure.
    for (; i >= 0; --i)
    {
        if (const char* result = Match(s + i, ep + 1))
            return result;
        if (m_pError || m_bOverLimit)
            return nullptr;
    }
    return nullptr;
}

// Tries the rest of the pattern with no characters taken first, and takes one more only when the
// rest fails and the item matches here: "a-b" on "aab" tries the rest at offsets 0, 1 and 2 and
// succeeds at 2.
const char* CLuaPatternMatch::MinExpand(const char* s, const char* p, const char* ep)
{
    for (;;)
    {
        if (const char* result = Match(s, ep + 1))
            return result;
        if (m_pError || m_bOverLimit || s >= m_pEnd || !SingleMatch(Byte(*s), p, ep))
            return nullptr;
        ++s;
    }
}

// Pushes a capture slot and pops it again when the rest of the pattern fails, so a backtracking
// caller sees the stack as it was; on success the slot stays for GetCapture.
const char* CLuaPatternMatch::StartCapture(const char* s, const char* p, ptrdiff_t what)
{
    if (m_nLevel >= kMaxCaptures)
        return Fail("too many captures");
    m_Captures[m_nLevel] = {s, what};
    ++m_nLevel;
    const char* result = Match(s, p);
    if (!result)
        --m_nLevel;
    return result;
}

// Closes the innermost capture still open, skipping position captures and closed ones. On failure
// its length goes back to kUnfinished, so a retry from another place can close it again.
const char* CLuaPatternMatch::EndCapture(const char* s, const char* p)
{
    int level = m_nLevel - 1;
    while (level >= 0 && m_Captures[level].nLength != kUnfinished)
        --level;
    if (level < 0)
        return Fail("invalid pattern capture");
    m_Captures[level].nLength = s - m_Captures[level].pStart;
    const char* result = Match(s, p);
    if (!result)
        m_Captures[level].nLength = kUnfinished;
    return result;
}

const char* CLuaPatternMatch::MatchBalance(const char* s, const char* p)
{
    // Both delimiters must come before the zero byte; a missing one is a pattern error, not a
    // failed match.
    if (p[0] == '\0' || p[1] == '\0')
        return Fail("unbalanced pattern");
    if (*s != p[0])
        return nullptr;
    // Counts nesting: "%b()" on "(a(b))c" ends past the second ")", since the inner pair raises
    // the count to 2 and brings it back to 1.
    int open = 1;
    while (++s < m_pEnd)
    {
        if (!Spend(1))
            return nullptr;
        if (*s == p[1])
        {
            if (--open == 0)
                return s + 1;
        }
        else if (*s == p[0])
            ++open;
    }
    // Reaching the subject's end with the count above zero is no match, not an error.
    return nullptr;
}

const char* CLuaPatternMatch::MatchCapture(const char* s, int index)
{
    // Turns "1" to "9" into slots 0 to 8; a slot not yet made or still open is an error, not a
    // failed match.
    index -= '1';
    if (index < 0 || index >= m_nLevel || m_Captures[index].nLength == kUnfinished)
        return Fail("invalid capture index");
    // A position capture's length reads as too long: it matches nothing.
    const auto length = static_cast<size_t>(m_Captures[index].nLength);
    if (static_cast<size_t>(m_pEnd - s) < length)
        return nullptr;
    if (!Spend(static_cast<long long>(length / kBytesPerStep)))
        return nullptr;
    return memcmp(m_Captures[index].pStart, s, length) == 0 ? s + length : nullptr;
}

// Gives the end of one item: two characters for "%x", past the "]" for a set, one character
// otherwise. A set's length is charged per kBytesPerStep bytes as it is read through.
const char* CLuaPatternMatch::ClassEnd(const char* p)
{
    const char* start = p;
    switch (*p++)
    {
    case kEscape:
        if (*p == '\0')
            return Fail("malformed pattern (ends with '%')");
        return p + 1;
    case '[':
        if (*p == '^')
            ++p;
        // The first character is the set's own, even a "]".
        do
        {
            if (*p == '\0')
                return Fail("malformed pattern (missing ']')");
            // An escape skips the character after it, so "[%]]" is a set holding "]" and its end
            // is past the second "]".
            if (*p++ == kEscape && *p != '\0')
                ++p;
        } while (*p != ']');
        return Spend(static_cast<long long>((p - start) / kBytesPerStep)) ? p + 1 : nullptr;
    default:
        return p;
    }
}

// `ep` is what ClassEnd returned, so for a set ep - 1 is its closing "]".
bool CLuaPatternMatch::SingleMatch(int c, const char* p, const char* ep)
{
    switch (*p)
    {
    case '.':
        return true;
    case kEscape:
        return MatchClass(c, Byte(p[1]));
    case '[':
        return MatchBracketClass(c, p, ep - 1);
    default:
        return Byte(*p) == c;
    }
}

// The set from p ("[") to ec ("]"): ranges "a-z", classes "%a", and
// single characters; "^" first takes its complement.
bool CLuaPatternMatch::MatchBracketClass(int c, const char* p, const char* ec)
{
    // Charges the set's length on each test. A failed charge only raises the over-limit flag; the
    // next Spend in Match then fails too, because the count is already below zero.
    Spend(static_cast<long long>((ec - p) / kBytesPerStep));
    bool bIn = true;
    if (p[1] == '^')
    {
        bIn = false;
        ++p;
    }
    while (++p < ec)
    {
        if (*p == kEscape)
        {
            ++p;
            if (MatchClass(c, Byte(*p)))
                return bIn;
        }
        else if (p[1] == '-' && p + 2 < ec)
        {
            p += 2;
            // With "[a-c]" and 'b', p moves onto 'c', and 'a' <= 'b' <= 'c' returns bIn.
            if (Byte(p[-2]) <= c && c <= Byte(*p))
                return bIn;
        }
        else if (Byte(*p) == c)
            return bIn;
    }
    // No part held c, so the result is false for a plain set and true for a "^" set.
    return !bIn;
}

// Keeps only the first error, so the message names the fault that stopped the match and not one
// met while unwinding.
const char* CLuaPatternMatch::Fail(const char* error)
{
    if (!m_pError)
        m_pError = error;
    return nullptr;
}
