// find, match, gmatch and gsub over LuaPatternMatch's counted steps.

#include "LuaGuards.h"

#include "Scripting/LuaBounds.h"

#include "LuaPatternMatch.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace LuaGuards
{
const char* const kIndexKey = "Scripting.index";

namespace
{
// The blocks gsub makes its result in: small enough for the heap to keep
// and hand out again.
const size_t kResultBlockBytes = 65536;
// gsub makes its result twice, in blocks and then joined into the
// script's string: about a byte in the time of an instruction
// (SceneScriptBench), besides the allocations of both, charged as script
// code's are.
const long long kResultCostPerByte = 1 + 2 * CLuaBounds::kInstructionsPerAllocatedByte;

// The subject and the pattern, arguments 1 and 2: 0, or the index of the
// one that is not a string.
int StringArguments(lua_State* L, const char*& subject, size_t& length, const char*& pattern, size_t& patternLength)
{
    subject = StringArgument(L, 1, length);
    if (!subject)
        return 1;
    pattern = StringArgument(L, 2, patternLength);
    return pattern ? 0 : 2;
}

bool HasPattern(const char* pattern, size_t length)
{
    for (size_t i = 0; i < length; ++i)
    {
        if (pattern[i] != '\0' && strchr("^$*+?.([%-", pattern[i]))
            return true;
    }
    return false;
}

// A match's captures in the library's order; the whole match in place of
// none when `bWhole`.
class CCaptures
{
public:
    CCaptures(lua_State* L, const CLuaPatternMatch& match, const char* pSubject, size_t start, size_t end, bool bWhole)
        : m_pState(L), m_Match(match), m_pSubject(pSubject), m_nStart(start), m_nEnd(end),
          m_nCount(match.GetCaptureCount() == 0 && bWhole ? 1 : match.GetCaptureCount())
    {
    }

    int GetCount() const { return m_nCount; }

    // Null, or why they cannot be pushed; their bytes are charged as
    // copying.
    const char* Check() const
    {
        size_t bytes = m_Match.GetCaptureCount() < m_nCount ? m_nEnd - m_nStart : 0;
        for (int i = 0; i < m_Match.GetCaptureCount(); ++i)
        {
            const ptrdiff_t length = m_Match.GetCapture(i).nLength;
            if (length == CLuaPatternMatch::kUnfinished)
                return "unfinished capture";
            if (length > 0)
                bytes += static_cast<size_t>(length);
        }
        if (bytes > CLuaBounds::MemoryLeft(m_pState))
            return kNotEnoughMemory;
        if (!CLuaBounds::Charge(m_pState, static_cast<long long>(bytes / CLuaPatternMatch::kBytesPerStep)))
            return CLuaBounds::SpentError(m_pState);
        return nullptr;
    }

    // After Check, as program code: the bytes fit. The subject must stay on
    // the stack, as pushing may collect.
    bool Push() const
    {
        const CLuaBounds::CProgramCode programCode(m_pState);
        if (!lua_checkstack(m_pState, m_nCount + 4))
            return false;
        for (int i = 0; i < m_nCount; ++i)
            PushOne(i);
        return true;
    }

    void PushFirst() const
    {
        const CLuaBounds::CProgramCode programCode(m_pState);
        PushOne(0);
    }

private:
    void PushOne(int i) const
    {
        if (m_Match.GetCaptureCount() == 0)
        {
            lua_pushlstring(m_pState, m_pSubject + m_nStart, m_nEnd - m_nStart);
            return;
        }
        const CLuaPatternMatch::Capture& capture = m_Match.GetCapture(i);
        if (capture.nLength == CLuaPatternMatch::kPosition)
            lua_pushinteger(m_pState, capture.pStart - m_pSubject + 1);
        else
            lua_pushlstring(m_pState, capture.pStart, static_cast<size_t>(capture.nLength));
    }

    lua_State* m_pState;
    const CLuaPatternMatch& m_Match;
    const char* m_pSubject;
    size_t m_nStart;
    size_t m_nEnd;
    int m_nCount;
};

// Pushes the captures and answers them, with the match's place first for
// find.
int AnswerMatch(lua_State* L, const CLuaPatternMatch& match, const char* pSubject, size_t start, size_t end,
                bool bPlace)
{
    const CCaptures captures(L, match, pSubject, start, end, !bPlace);
    if (const char* error = captures.Check())
        return Refuse(L, error);
    const int top = lua_gettop(L);
    if (bPlace)
    {
        lua_pushinteger(L, static_cast<lua_Integer>(start) + 1);
        lua_pushinteger(L, static_cast<lua_Integer>(end));
    }
    if (!captures.Push())
        return Refuse(L, "too many captures");
    return Results(L, lua_gettop(L) - top);
}

int AnswerNothing(lua_State* L)
{
    lua_pushnil(L);
    return Results(L, 1);
}

// The steps a match took, charged: false when they ran over.
bool Charged(lua_State* L, const CLuaPatternMatch& match)
{
    return CLuaBounds::Charge(L, match.GetStepsTaken()) && !match.IsOverLimit();
}

int FindOrMatch(lua_State* L, bool bFind)
{
    const char *subject = nullptr, *pattern = nullptr;
    size_t length = 0, patternLength = 0;
    if (const int bad = StringArguments(L, subject, length, pattern, patternLength))
        return RefuseType(L, bad, "string");
    double init = 1;
    if (!OptionalNumber(L, 3, init))
        return RefuseType(L, 3, "number");
    int32_t start = ToInt32(init);
    start = start < 0 ? start + static_cast<int32_t>(length) : start - 1;
    size_t from = std::min(static_cast<size_t>(std::max(start, 0)), length);
    CLuaPatternMatch match(subject, length, CLuaBounds::InstructionsLeft(L));
    if (bFind && (lua_toboolean(L, 4) || !HasPattern(pattern, patternLength)))
    {
        const bool bFound = match.FindPlain(pattern, patternLength, from);
        if (!Charged(L, match))
            return Refuse(L, CLuaBounds::SpentError(L));
        if (!bFound)
            return AnswerNothing(L);
        lua_pushinteger(L, static_cast<lua_Integer>(from) + 1);
        lua_pushinteger(L, static_cast<lua_Integer>(from + patternLength));
        return Results(L, 2);
    }
    const bool bAnchored = pattern[0] == '^';
    size_t end = 0;
    const bool bFound = match.Find(pattern + (bAnchored ? 1 : 0), from, end, bAnchored);
    if (match.GetError())
        return Refuse(L, match.GetError());
    if (!Charged(L, match))
        return Refuse(L, CLuaBounds::SpentError(L));
    if (!bFound)
        return AnswerNothing(L);
    return AnswerMatch(L, match, subject, from, end, bFind);
}

// gmatch's iterator: upvalues subject, pattern and the next offset.
int GmatchStep(lua_State* L)
{
    size_t length = 0;
    const char* subject = lua_tolstring(L, lua_upvalueindex(1), &length);
    const char* pattern = lua_tostring(L, lua_upvalueindex(2));
    size_t start = static_cast<size_t>(lua_tointeger(L, lua_upvalueindex(3)));
    size_t end = 0;
    CLuaPatternMatch match(subject, length, CLuaBounds::InstructionsLeft(L));
    const bool bFound = start <= length && match.Find(pattern, start, end, false);
    if (match.GetError())
        return Refuse(L, match.GetError());
    if (!Charged(L, match))
        return Refuse(L, CLuaBounds::SpentError(L));
    if (!bFound)
        return Results(L, 0);
    // An empty match moves on by one.
    lua_pushinteger(L, static_cast<lua_Integer>(end == start ? end + 1 : end));
    lua_replace(L, lua_upvalueindex(3));
    return AnswerMatch(L, match, subject, start, end, false);
}

// gsub's result, built under the memory cap and charged before each part
// of it is made, so that one the budget cannot pay for stops where the
// budget ends: false with the error once either fails. It is made in
// blocks, kept as strings in a table at the stack's index 4 and joined at
// the end: a large buffer of the program's own would be paged in afresh at
// every call, as Wine hands large blocks back to the system.
class CReplacement
{
public:
    // On a stack of gsub's three arguments; the subject stays there while
    // the result is built.
    CReplacement(lua_State* L, const char* pSubject) : m_pState(L), m_pSubject(pSubject)
    {
        const CLuaBounds::CProgramCode programCode(L);
        lua_newtable(L);
    }

    bool Add(const char* data, size_t length)
    {
        // The blocks kept so far are given back once joined.
        const size_t left = CLuaBounds::MemoryLeft(m_pState);
        const size_t room = left > SIZE_MAX - m_nKept ? SIZE_MAX : left + m_nKept;
        if (length > room || m_nSize > room - length)
            return Fail(kNotEnoughMemory);
        if (!CLuaBounds::Charge(m_pState, static_cast<long long>(length) * kResultCostPerByte))
            return Fail(CLuaBounds::SpentError(m_pState));
        m_nSize += length;
        while (length > 0)
        {
            const size_t part = std::min(length, kResultBlockBytes - m_Block.size());
            m_Block.append(data, part);
            data += part;
            length -= part;
            if (m_Block.size() == kResultBlockBytes)
                Keep();
        }
        return true;
    }

    bool AddSubject(size_t start, size_t end) { return Add(m_pSubject + start, end - start); }

    // The string or number at the index.
    bool AddValue(int index)
    {
        size_t length = 0;
        const char* text = StringArgument(m_pState, index, length);
        return Add(text, length);
    }

    bool Fail(const std::string& error)
    {
        m_Error = error;
        return false;
    }

    const std::string& GetError() const { return m_Error; }

    // Pushes the result, all of it added and charged.
    bool Push()
    {
        const CLuaBounds::CProgramCode programCode(m_pState);
        if (!lua_checkstack(m_pState, m_nBlocks + 2))
            return Fail(kNotEnoughMemory);
        for (int i = 1; i <= m_nBlocks; ++i)
            lua_rawgeti(m_pState, kBlocksIndex, i);
        lua_pushlstring(m_pState, m_Block.data(), m_Block.size());
        lua_concat(m_pState, m_nBlocks + 1);
        return true;
    }

private:
    static constexpr int kBlocksIndex = 4;

    void Keep()
    {
        const CLuaBounds::CProgramCode programCode(m_pState);
        lua_pushlstring(m_pState, m_Block.data(), m_Block.size());
        lua_rawseti(m_pState, kBlocksIndex, ++m_nBlocks);
        m_nKept += m_Block.size();
        m_Block.clear();
    }

    lua_State* m_pState;
    const char* m_pSubject;
    std::string m_Block;
    int m_nBlocks = 0;
    size_t m_nKept = 0;
    size_t m_nSize = 0;
    std::string m_Error;
};

// gsub's replacement of one match by the string at index 3: "%0" to "%9"
// name the match and its captures, "%" and another character stand for
// that character (a "%" at the end for the zero byte after it). The text
// between them is added a run at a time.
bool AddFromString(lua_State* L, CReplacement& result, const CLuaPatternMatch& match, const char* subject, size_t start,
                   size_t end)
{
    size_t length = 0;
    const char* replacement = StringArgument(L, 3, length);
    size_t i = 0;
    while (i < length)
    {
        const auto* percent = static_cast<const char*>(memchr(replacement + i, '%', length - i));
        const size_t run = (percent ? static_cast<size_t>(percent - replacement) : length) - i;
        if (!result.Add(replacement + i, run))
            return false;
        i += run;
        if (i == length)
            break;
        const char c = replacement[i + 1];
        i += 2;
        const int index = c - '1';
        const int count = match.GetCaptureCount();
        bool bAdded = true;
        if (c < '0' || c > '9')
            bAdded = result.Add(&c, 1);
        else if (c == '0' || (index == 0 && count == 0))
            bAdded = result.AddSubject(start, end);
        else if (index >= count)
            bAdded = result.Fail("invalid capture index");
        else if (match.GetCapture(index).nLength == CLuaPatternMatch::kUnfinished)
            bAdded = result.Fail("unfinished capture");
        else if (match.GetCapture(index).nLength == CLuaPatternMatch::kPosition)
        {
            const std::string position = std::to_string(match.GetCapture(index).pStart - subject + 1);
            bAdded = result.Add(position.data(), position.size());
        }
        else
            bAdded = result.Add(match.GetCapture(index).pStart, static_cast<size_t>(match.GetCapture(index).nLength));
        if (!bAdded)
            return false;
    }
    return true;
}

// gsub's replacement from the function or table at index 3, which runs as
// script code: the function gets the captures, the table the first. True
// when it raised, its error on the top of the stack; other failures are
// the result's. Each call is charged: a library function runs no
// instruction.
bool AddFromCallRaised(lua_State* L, CReplacement& result, const CLuaPatternMatch& match, const char* subject,
                       size_t start, size_t end)
{
    if (!CLuaBounds::Charge(L, CLuaBounds::kCallbackCost))
    {
        result.Fail(CLuaBounds::SpentError(L));
        return false;
    }
    const int top = lua_gettop(L);
    const bool bTable = lua_type(L, 3) == LUA_TTABLE;
    const CCaptures captures(L, match, subject, start, end, true);
    if (const char* error = captures.Check())
    {
        result.Fail(error);
        return false;
    }
    {
        const CLuaBounds::CProgramCode programCode(L);
        if (bTable)
            lua_getfield(L, LUA_REGISTRYINDEX, kIndexKey);
        lua_pushvalue(L, 3);
    }
    if (bTable)
        captures.PushFirst();
    else if (!captures.Push())
    {
        result.Fail("too many captures");
        return false;
    }
    if (lua_pcall(L, lua_gettop(L) - top - 1, 1, 0) != 0)
        return true;
    if (!lua_toboolean(L, -1))
        result.AddSubject(start, end);
    else if (!lua_isstring(L, -1))
        result.Fail(std::string("invalid replacement value (a ") + luaL_typename(L, -1) + ")");
    else
        result.AddValue(-1);
    lua_settop(L, top);
    return false;
}
}

int Find(lua_State* L)
{
    return FindOrMatch(L, true);
}

int Match(lua_State* L)
{
    return FindOrMatch(L, false);
}

int Gmatch(lua_State* L)
{
    const char *subject = nullptr, *pattern = nullptr;
    size_t length = 0, patternLength = 0;
    if (const int bad = StringArguments(L, subject, length, pattern, patternLength))
        return RefuseType(L, bad, "string");
    const CLuaBounds::CProgramCode programCode(L);
    lua_settop(L, 2);
    lua_pushinteger(L, 0);
    lua_pushcclosure(L, GmatchStep, 3);
    return Results(L, 1);
}

// As the library's gsub, which tries the pattern at each place in turn; a
// search from each place finds the same matches.
int Gsub(lua_State* L)
{
    if (!CLuaBounds::HasStackRoom(L))
        return Refuse(L, CLuaBounds::kStackOverflow);
    const char *subject = nullptr, *pattern = nullptr;
    size_t length = 0, patternLength = 0;
    if (const int bad = StringArguments(L, subject, length, pattern, patternLength))
        return RefuseType(L, bad, "string");
    const int kind = lua_type(L, 3);
    double most = static_cast<double>(length + 1);
    if (!OptionalNumber(L, 4, most))
        return RefuseType(L, 4, "number");
    const int maxReplacements = ToOptInt(most);
    if (kind != LUA_TNUMBER && kind != LUA_TSTRING && kind != LUA_TFUNCTION && kind != LUA_TTABLE)
        return RefuseArgument(L, 3, "string/function/table expected");
    lua_settop(L, 3);
    const bool bAnchored = pattern[0] == '^';
    if (bAnchored)
        ++pattern;
    CReplacement result(L, subject);
    size_t from = 0;
    int count = 0;
    while (count < maxReplacements && result.GetError().empty())
    {
        // Callbacks spend the budget too: each search gets what is left.
        CLuaPatternMatch match(subject, length, CLuaBounds::InstructionsLeft(L));
        size_t start = from, end = 0;
        const bool bFound = match.Find(pattern, start, end, bAnchored);
        if (match.GetError())
            result.Fail(match.GetError());
        else if (!Charged(L, match))
            result.Fail(CLuaBounds::SpentError(L));
        else if (bFound && result.AddSubject(from, start))
        {
            ++count;
            if (kind != LUA_TFUNCTION && kind != LUA_TTABLE)
                AddFromString(L, result, match, subject, start, end);
            else if (AddFromCallRaised(L, result, match, subject, start, end))
                return PassOn(L);
            from = start;
            // An empty match keeps the character after it.
            if (end > start)
                from = end;
            else if (start < length && result.AddSubject(start, start + 1))
                from = start + 1;
            else
                break;
            if (!bAnchored)
                continue;
        }
        break;
    }
    if (result.GetError().empty() && result.AddSubject(from, length))
        result.Push();
    if (!result.GetError().empty())
        return Refuse(L, result.GetError().c_str());
    lua_pushinteger(L, count);
    return Results(L, 2);
}
}
