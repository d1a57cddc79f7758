// The library functions a scene state replaces (CLuaBounds::GuardLibraries):
// those that work through a string or a table inside one call, where the
// instruction count does not run, and those that call back.
//
// The C++ functions here never raise a script error: they answer true and
// their results, false and a message to raise at the caller's line, or nil
// and an error to pass on as it is (a callback's), and a small Lua function
// raises it once they have returned (see LuaClass.h for why). They read and
// push values as program code, after checking what they push against the
// memory cap; a gsub callback runs as script code.

#include "Scripting/LuaBounds.h"

#include "Platform/Log.h"
#include "Platform/LogFile.h"
#include "Scripting/ScriptLog.h"

#include "LuaPatternMatch.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace
{
const char* const kGuards =
    "local room, charge, budget, overflow, sortCost, concatCost, find, match, gmatch, gsub, collect, sortWork,\n"
    "  compare, chargeRep, chargeText, chargeBytes, chargeConcat, write, textPlaces, outOfBounds = ...\n"
    "local error, type, select, tonumber, next, rawget = error, type, select, tonumber, next, rawget\n"
    "local ceil, log, min = math.ceil, math.log, math.min\n"
    // A C function's answer: its results, or its error raised at the
    // caller's line (false) or passed on as it is (nil).
    "local function finish(status, ...)\n"
    "  if status then return ... end\n"
    "  if status == false then error((...), 2) end\n"
    "  error((...), 0)\n"
    "end\n"
    "local function answered(f)\n"
    "  return function(...) return finish(f(...)) end\n"
    "end\n"
    // A function that calls back nests the machine stack at each call,
    // whether or not script code runs in between (tostring tail-calls
    // __tostring): each checks first.
    "local function guard(f)\n"
    "  return function(...)\n"
    "    if not room() then error(overflow, 2) end\n"
    "    return f(...)\n"
    "  end\n"
    "end\n"
    "tostring = guard(tostring)\n"
    "print = answered(write)\n"
    // Work charged before it is done, raised at the caller's line.
    "local function pay(n)\n"
    "  if n > 0 and not charge(n) then error(budget, 3) end\n"
    "end\n"
    // The count of i..j, j defaulting to n and negative places counted
    // from the end where the function does so.
    "local function span(i, j, n, fromEnd)\n"
    "  i, j = tonumber(i) or 1, tonumber(j) or n\n"
    "  if fromEnd and i < 0 then i = i + n + 1 end\n"
    "  if fromEnd and j < 0 then j = j + n + 1 end\n"
    "  return min(j, fromEnd and n or j) - i + 1\n"
    "end\n"
    "local sort, insert, concat, unpackAll, byte = table.sort, table.insert, table.concat, unpack, string.byte\n"
    // Comparisons of long strings, charged by the bytes each reads; the
    // sort is tail-called, so level 3 is the script's call.
    "local function chargedLess(a, b)\n"
    "  local less = compare(a, b)\n"
    "  if less == nil then error(budget, 3) end\n"
    "  return less\n"
    "end\n"
    "local function ordered(a, b) return a < b end\n"
    "table.sort = function(t, ...)\n"
    "  if not room() then error(overflow, 2) end\n"
    "  local n = type(t) == 'table' and #t or 0\n"
    "  if n < 2 then return sort(t, ...) end\n"
    "  local comparisons = n * ceil(log(n) / log(2))\n"
    "  pay(comparisons * sortCost)\n"
    // The script's own order function, and without one the __lt of tables
    // and userdata (whose values compare only with their own kind), may be
    // a library function, which runs no instruction: each is called from a
    // script function, so that the count and the time limit see each
    // comparison.
    "  local less, first = ..., type(rawget(t, 1))\n"
    "  if type(less) == 'function' then return sort(t, function(a, b) return less(a, b) end) end\n"
    "  if less ~= nil then return sort(t, less) end\n"
    "  if first == 'table' or first == 'userdata' then return sort(t, ordered) end\n"
    "  local read, each = sortWork(t, n)\n"
    "  if each then return sort(t, chargedLess) end\n"
    "  pay(comparisons * read)\n"
    "  return sort(t)\n"
    "end\n"
    // LuaJIT moves the elements one at a time towards any position, making
    // keys down to the lowest 32-bit integer for 2^31 or NaN.
    "table.insert = function(t, ...)\n"
    "  if select('#', ...) == 2 and type(t) == 'table' then\n"
    "    local n, at = #t, tonumber((...))\n"
    "    if at and not (at >= 1 and at < n + 2) then error(outOfBounds, 2) end\n"
    "    if at then pay(n - at + 1) end\n"
    "  end\n"
    "  return insert(t, ...)\n"
    "end\n"
    "table.concat = function(t, ...)\n"
    "  if type(t) == 'table' then\n"
    "    pay(span(select(2, ...), select(3, ...), #t) * concatCost)\n"
    "    if not chargeConcat(t, ...) then error(budget, 2) end\n"
    "  end\n"
    "  return concat(t, ...)\n"
    "end\n"
    // unpack and byte refuse more than 8,000 values anyway.
    "unpack = function(t, ...)\n"
    "  if type(t) == 'table' then pay(min(span(select(1, ...), select(2, ...), #t), 8000)) end\n"
    "  return unpackAll(t, ...)\n"
    "end\n"
    "string.byte = function(s, i, ...)\n"
    "  if type(s) == 'string' and select('#', ...) > 0 then\n"
    "    pay(min(span(i or 1, (...) or i or 1, #s, true), 8000))\n"
    "  end\n"
    "  return byte(s, i, ...)\n"
    "end\n"
    // Functions that make a string as long as their arguments: charged by
    // its bytes and its allocation before they make it, also when the
    // string is there already and nothing is allocated.
    "local rep, format, lower, upper, reverse, sub = string.rep, string.format, string.lower, string.upper,\n"
    "  string.reverse, string.sub\n"
    "string.rep = function(...)\n"
    "  if not chargeRep(...) then error(budget, 2) end\n"
    "  return rep(...)\n"
    "end\n"
    "local function bytesMade(f, weight)\n"
    "  return function(...)\n"
    "    if not chargeText(weight, ...) then error(budget, 2) end\n"
    "    return f(...)\n"
    "  end\n"
    "end\n"
    "string.reverse = bytesMade(reverse, 1)\n"
    // format calls __tostring from a loop of its own, where a library
    // function runs no instruction: those values are made text here first,
    // each call charged and the loop seen by the count.
    "local formatMade, text = bytesMade(format, 1), tostring\n"
    "string.format = function(...)\n"
    "  local ok, places = textPlaces(...)\n"
    "  if not ok then error(budget, 2) end\n"
    "  if not places then return formatMade(...) end\n"
    "  local f, values = ..., {select(2, ...)}\n"
    "  for i = 1, #places do\n"
    "    local at = places[i]\n"
    "    values[at] = text(values[at])\n"
    "  end\n"
    "  return formatMade(f, unpackAll(values, 1, select('#', ...) - 1))\n"
    "end\n"
    // Changing case looks each byte up: five times as slow as copying.
    "string.lower, string.upper = bytesMade(lower, 5), bytesMade(upper, 5)\n"
    "string.sub = function(...)\n"
    "  local s, i, j = ...\n"
    "  if type(s) == 'string' and not chargeBytes(min(span(i, j, #s, true), #s)) then\n"
    "    error(budget, 2)\n"
    "  end\n"
    "  return sub(...)\n"
    "end\n"
    // maxn looks at every slot: counted as script code instead.
    "local maxn = table.maxn\n"
    "table.maxn = function(t, ...)\n"
    "  if type(t) ~= 'table' then return maxn(t, ...) end\n"
    "  local m = 0\n"
    "  for k in next, t do\n"
    "    if type(k) == 'number' and k > m then m = k end\n"
    "  end\n"
    "  return m\n"
    "end\n"
    "string.find, string.match, string.gsub = answered(find), answered(match), answered(gsub)\n"
    "string.gmatch = function(...)\n"
    "  local ok, iterator = gmatch(...)\n"
    "  if not ok then error(iterator, 2) end\n"
    "  return answered(iterator)\n"
    "end\n"
    "collectgarbage = answered(collect)\n"
    // coroutine.resume answers as Lua does for a coroutine it cannot resume.
    "local create, resume = coroutine.create, coroutine.resume\n"
    "local function guardedResume(co, ...)\n"
    "  if not room() then return false, overflow end\n"
    "  return resume(co, ...)\n"
    "end\n"
    "coroutine.resume = guardedResume\n"
    "coroutine.wrap = function(f)\n"
    "  local co = create(f)\n"
    "  return function(...) return finish(guardedResume(co, ...)) end\n"
    "end\n"
    // LuaJIT calls xpcall's handler where the error is raised: for the
    // budget's, the time limit's and the stack's errors that is inside the
    // count hook, where no hook fires. The handler LuaJIT calls here only
    // keeps the error; the script's runs once the stack has unwound, under
    // the count and the time limit. Errors that LuaJIT passes on without a
    // handler (out of memory, an error in error handling) pass as they came.
    "local xpcallAt, pcall, caughtMark, caught = xpcall, pcall, {}\n"
    "local function catch(e)\n"
    "  caught = e\n"
    "  return caughtMark\n"
    "end\n"
    "local function handled(handler, ok, ...)\n"
    "  if ok then return true, ... end\n"
    "  if (...) ~= caughtMark then return false, (...) end\n"
    "  local e = caught\n"
    "  caught = nil\n"
    "  local done, result = pcall(handler, e)\n"
    "  if done then return false, result end\n"
    "  return false, 'error in error handling'\n"
    "end\n"
    // LuaJIT's own refuses a handler that is no function.
    "xpcall = function(...)\n"
    "  local f, handler = ...\n"
    "  if type(handler) ~= 'function' then return xpcallAt(...) end\n"
    "  return handled(handler, xpcallAt(f, catch, select(3, ...)))\n"
    "end\n";

const char* const kNotEnoughMemory = "not enough memory";
// Lua's own error for a position table.insert cannot take.
const char* const kOutOfBounds = "bad argument #2 to 'insert' (position out of bounds)";
// In instructions' time (SceneScriptBench): a comparison of table.sort
// (n log2 n of them) and an element of table.concat, whose bytes are
// counted first; a number that concat writes as text takes 60 to 135 more.
// An element that table.insert moves, unpack or string.byte pushes takes
// less than one.
const int kSortComparisonCost = 10;
const int kConcatElementCost = 15;
const long long kConcatNumberCost = 140;
// The longest text of a number that is no integer ("%.14g").
const size_t kLongestNumber = 24;
// Comparing strings reads about 16 bytes in the time of an instruction. A
// sort of strings longer than kLongComparison is charged comparison by
// comparison (each as a call, besides its bytes); shorter ones by the
// second longest, each comparison reading at most that.
const size_t kComparedBytesPerInstruction = 16;
const size_t kLongComparison = 4096;
const long long kComparisonCallCost = 50;
// Strings up to this long are made in the time the call's instructions
// take; longer ones are charged by their bytes, made or compared with a
// string there already at about 16 in the time of an instruction.
const size_t kShortText = 1024;
const size_t kMadeBytesPerInstruction = 16;
// Bytes a string is compared in, or a result charged in, at a time.
const size_t kBlockBytes = 4096;
// The blocks gsub makes its result in: small enough for the heap to keep
// and hand out again.
const size_t kResultBlockBytes = 65536;
// gsub makes its result twice, in blocks and then joined into the
// script's string: about a byte in the time of an instruction
// (SceneScriptBench), besides the allocations of both, charged as script
// code's are.
const long long kResultCostPerByte = 1 + 2 * CLuaBounds::kInstructionsPerAllocatedByte;
// A line print writes, besides the calls that make its text.
const long long kPrintLineCost = 200;

// Answers for the Lua side's finish.
int Results(lua_State* L, int count)
{
    lua_pushboolean(L, 1);
    lua_insert(L, -(count + 1));
    return count + 1;
}

// The text must not live on the stack. As program code: the refusal may
// be that memory ran out.
int Refuse(lua_State* L, const char* text)
{
    const CLuaBounds::CProgramCode programCode(L);
    lua_settop(L, 0);
    lua_pushboolean(L, 0);
    lua_pushstring(L, text);
    return 2;
}

// The error at the top, passed on unchanged.
int PassOn(lua_State* L)
{
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

// Named as the script's call names the function (level 1 is the Lua side
// that called here); a method's object is not counted, as in the library.
int RefuseArgument(lua_State* L, int index, const char* text)
{
    lua_Debug caller;
    const char* function = "?";
    bool bMethod = false;
    if (lua_getstack(L, 1, &caller) && lua_getinfo(L, "n", &caller))
    {
        function = caller.name ? caller.name : "?";
        bMethod = strcmp(caller.namewhat, "method") == 0;
    }
    char message[192];
    if (bMethod && --index == 0)
        snprintf(message, sizeof(message), "calling '%s' on bad self (%s)", function, text);
    else
        snprintf(message, sizeof(message), "bad argument #%d to '%s' (%s)", index, function, text);
    return Refuse(L, message);
}

int RefuseType(lua_State* L, int index, const char* expected)
{
    char text[96];
    snprintf(text, sizeof(text), "%s expected, got %s", expected,
             lua_type(L, index) == LUA_TNONE ? "no value" : luaL_typename(L, index));
    return RefuseArgument(L, index, text);
}

// A string argument, a number made text in place as the library does.
const char* StringArgument(lua_State* L, int index, size_t& length)
{
    if (!lua_isstring(L, index))
        return nullptr;
    const CLuaBounds::CProgramCode programCode(L);
    return lua_tolstring(L, index, &length);
}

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

// An optional number argument: false when it is there and not a number;
// the value stays when it is absent.
bool OptionalNumber(lua_State* L, int index, double& value)
{
    if (lua_isnoneornil(L, index))
        return true;
    if (!lua_isnumber(L, index))
        return false;
    value = lua_tonumber(L, index);
    return true;
}

// A double made int32 as LuaJIT does on x64: out of range is INT32_MIN.
int32_t ToInt32(double value)
{
    return value >= -2147483648.0 && value < 2147483648.0 ? static_cast<int32_t>(value) : INT32_MIN;
}

// luaL_optint: through 64 bits (out of range is INT64_MIN), then the low 32.
int ToOptInt(double value)
{
    const bool bInRange = value >= -9223372036854775808.0 && value < 9223372036854775808.0;
    const uint64_t wide = static_cast<uint64_t>(bInRange ? static_cast<int64_t>(value) : INT64_MIN);
    return static_cast<int>(static_cast<uint32_t>(wide));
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
            return CLuaBounds::kBudgetExceeded;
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
            return Refuse(L, CLuaBounds::kBudgetExceeded);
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
        return Refuse(L, CLuaBounds::kBudgetExceeded);
    if (!bFound)
        return AnswerNothing(L);
    return AnswerMatch(L, match, subject, from, end, bFind);
}

int Find(lua_State* L)
{
    return FindOrMatch(L, true);
}

int Match(lua_State* L)
{
    return FindOrMatch(L, false);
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
        return Refuse(L, CLuaBounds::kBudgetExceeded);
    if (!bFound)
        return Results(L, 0);
    // An empty match moves on by one.
    lua_pushinteger(L, static_cast<lua_Integer>(end == start ? end + 1 : end));
    lua_replace(L, lua_upvalueindex(3));
    return AnswerMatch(L, match, subject, start, end, false);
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
            return Fail(CLuaBounds::kBudgetExceeded);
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

// The registry's function that reads t[k] with its metamethods, which may
// run script code.
const char* const kIndexKey = "Scripting.index";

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
            result.Fail(CLuaBounds::kBudgetExceeded);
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

// collectgarbage without the options that tune the collector, whose
// settings the bounds keep; a full cycle is charged by the state's size.
int CollectGarbage(lua_State* L)
{
    const char* option = "collect";
    if (!lua_isnoneornil(L, 1))
    {
        size_t length = 0;
        option = StringArgument(L, 1, length);
        if (!option)
            return RefuseType(L, 1, "string");
    }
    double data = 0;
    if (!OptionalNumber(L, 2, data))
        return RefuseType(L, 2, "number");
    const std::string name = option;
    lua_settop(L, 0);
    if (name == "count")
    {
        lua_pushnumber(L, lua_gc(L, LUA_GCCOUNT, 0) + lua_gc(L, LUA_GCCOUNTB, 0) / 1024.0);
        return Results(L, 1);
    }
    if (name == "isrunning")
    {
        lua_pushboolean(L, lua_gc(L, LUA_GCISRUNNING, 0));
        return Results(L, 1);
    }
    if (name == "collect")
    {
        if (!CLuaBounds::Collect(L))
            return Refuse(L, CLuaBounds::kBudgetExceeded);
        lua_pushinteger(L, 0);
        return Results(L, 1);
    }
    if (name == "step")
    {
        // A step runs at most to the end of a cycle: charged as one.
        if (!CLuaBounds::ChargeCollection(L))
            return Refuse(L, CLuaBounds::kBudgetExceeded);
        const CLuaBounds::CProgramCode programCode(L);
        lua_pushboolean(L, lua_gc(L, LUA_GCSTEP, ToInt32(data)));
        return Results(L, 1);
    }
    char text[96];
    if (name == "stop" || name == "restart" || name == "setpause" || name == "setstepmul")
        snprintf(text, sizeof(text), "option '%s' is not available to scene scripts", option);
    else
        snprintf(text, sizeof(text), "invalid option '%s'", option);
    return RefuseArgument(L, 1, text);
}

// The length of a value's text: a string's, or a number's as Lua writes
// it, found without writing it (the longest there is for one that is no
// integer).
size_t TextLength(lua_State* L, int index)
{
    if (lua_type(L, index) == LUA_TSTRING)
        return lua_objlen(L, index);
    if (lua_type(L, index) != LUA_TNUMBER)
        return 0;
    const double value = lua_tonumber(L, index);
    if (!(value > -1e14 && value < 1e14) || value != static_cast<double>(static_cast<long long>(value)))
        return kLongestNumber;
    size_t length = value < 0 ? 2 : 1;
    for (auto rest = static_cast<long long>(std::abs(value)); rest >= 10; rest /= 10)
        ++length;
    return length;
}

// A string of `bytes` made, each byte as `weight` copied: its copying
// (none for a short one) and its allocation, both charged before it is
// made. No string passes the memory cap, which refuses one too long.
bool ChargeMade(lua_State* L, double bytes, double weight = 1)
{
    if (!(bytes > 0))
        return true;
    const double capped = std::min(bytes, static_cast<double>(CLuaBounds::kMemoryCap));
    if (bytes > kShortText &&
        !CLuaBounds::Charge(L, static_cast<long long>(capped * weight / kMadeBytesPerInstruction)))
        return false;
    return CLuaBounds::Prepay(L, static_cast<size_t>(capped));
}

// (format, ...): whether the calls below fit in the budget, and the places
// among the values of those that format writes with %s through their
// __tostring (nil when none), each call charged as a callback. Reads the
// directives as LuaJIT's format does; a malformed one is left to it.
int TextPlaces(lua_State* L)
{
    size_t length = 0;
    const char* format = lua_type(L, 1) == LUA_TSTRING ? lua_tolstring(L, 1, &length) : "";
    const int top = lua_gettop(L);
    std::vector<int> places;
    int value = 1;
    for (size_t i = 0; i < length && value < top; ++i)
    {
        if (format[i] != '%' || (++i < length && format[i] == '%'))
            continue;
        while (i < length && (std::memchr("-+ #0", format[i], 5) ||
                              std::isdigit(static_cast<unsigned char>(format[i])) || format[i] == '.'))
            ++i;
        if (i == length)
            break;
        ++value;
        if (format[i] == 's' && luaL_getmetafield(L, value, "__tostring"))
        {
            lua_pop(L, 1);
            places.push_back(value - 1);
        }
    }
    if (!CLuaBounds::Charge(L, static_cast<long long>(places.size()) * CLuaBounds::kCallbackCost))
    {
        lua_pushboolean(L, 0);
        return 1;
    }
    lua_pushboolean(L, 1);
    if (places.empty())
        return 1;
    const CLuaBounds::CProgramCode programCode(L);
    lua_createtable(L, static_cast<int>(places.size()), 0);
    for (size_t i = 0; i < places.size(); ++i)
    {
        lua_pushinteger(L, places[i]);
        lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
    return 2;
}

// (n): n bytes made.
int ChargeBytes(lua_State* L)
{
    lua_pushboolean(L, ChargeMade(L, lua_tonumber(L, 1)));
    return 1;
}

// (weight, ...): the text of the values, each byte as that many copied.
int ChargeText(lua_State* L)
{
    double bytes = 0;
    for (int i = 2, top = lua_gettop(L); i <= top; ++i)
        bytes += static_cast<double>(TextLength(L, i));
    lua_pushboolean(L, ChargeMade(L, bytes, lua_tonumber(L, 1)));
    return 1;
}

// (s, n, sep) of string.rep, which reads its count as LuaJIT does: n
// copies of s with n - 1 separators between.
int ChargeRep(lua_State* L)
{
    const double count = ToInt32(lua_tonumber(L, 2));
    const double bytes =
        count * static_cast<double>(TextLength(L, 1)) + (count - 1) * static_cast<double>(TextLength(L, 3));
    lua_pushboolean(L, ChargeMade(L, bytes));
    return 1;
}

// (t, sep, i, j) of table.concat: the bytes of the values it joins, up to
// the first it would refuse, and the numbers it writes as text. The count
// stops once they cost more than the budget has left.
int ChargeConcat(lua_State* L)
{
    const double left = static_cast<double>(CLuaBounds::InstructionsLeft(L));
    const size_t separator = TextLength(L, 2);
    const int32_t from = lua_isnoneornil(L, 3) ? 1 : ToInt32(lua_tonumber(L, 3));
    const int32_t to = lua_isnoneornil(L, 4) ? static_cast<int32_t>(lua_objlen(L, 1)) : ToInt32(lua_tonumber(L, 4));
    double bytes = 0;
    long long numbers = 0;
    for (int64_t i = from; i <= to; ++i)
    {
        lua_rawgeti(L, 1, static_cast<int>(i));
        const int kind = lua_type(L, -1);
        const size_t length = TextLength(L, -1);
        lua_pop(L, 1);
        if (kind != LUA_TSTRING && kind != LUA_TNUMBER)
            break;
        numbers += kind == LUA_TNUMBER ? 1 : 0;
        bytes += static_cast<double>(length + separator);
        if (static_cast<double>(numbers * kConcatNumberCost) + bytes * CLuaBounds::kInstructionsPerAllocatedByte > left)
            break;
    }
    lua_pushboolean(L, CLuaBounds::Charge(L, numbers * kConcatNumberCost) && ChargeMade(L, bytes));
    return 1;
}

// (t, n) of table.sort without an order function: what a comparison
// reading the second longest string costs, and whether the comparisons are
// charged one by one instead (every value a string, two of them long).
int SortWork(lua_State* L)
{
    const int count = static_cast<int>(lua_tointeger(L, 2));
    size_t longest = 0, second = 0;
    bool bAllStrings = true;
    for (int i = 1; i <= count; ++i)
    {
        lua_rawgeti(L, 1, i);
        if (lua_type(L, -1) != LUA_TSTRING)
            bAllStrings = false;
        else
        {
            const size_t length = lua_objlen(L, -1);
            second = std::max(second, std::min(longest, length));
            longest = std::max(longest, length);
        }
        lua_pop(L, 1);
    }
    lua_pushnumber(L, static_cast<double>(second / kComparedBytesPerInstruction));
    lua_pushboolean(L, bAllStrings && second > kLongComparison);
    return 2;
}

// (a, b), two strings: a < b as LuaJIT compares them (bytes unsigned, then
// length), charged by the bytes read; nothing once that is over the budget.
int CompareStrings(lua_State* L)
{
    size_t lengthA = 0, lengthB = 0;
    const char* a = lua_type(L, 1) == LUA_TSTRING ? lua_tolstring(L, 1, &lengthA) : "";
    const char* b = lua_type(L, 2) == LUA_TSTRING ? lua_tolstring(L, 2, &lengthB) : "";
    const size_t common = std::min(lengthA, lengthB);
    size_t read = 0;
    int order = 0;
    while (read < common && order == 0)
    {
        const size_t block = std::min(kBlockBytes, common - read);
        order = memcmp(a + read, b + read, block);
        read += block;
    }
    if (!CLuaBounds::Charge(L, kComparisonCallCost + static_cast<long long>(read / kComparedBytesPerInstruction)))
        return 0;
    lua_pushboolean(L, order < 0 || (order == 0 && lengthA < lengthB));
    return 1;
}

// The values' texts at 1 .. count joined by tabs, logged as one message of
// the main log, which the scripts' share (ScriptLog.h) cuts to its length
// or leaves out: no more of the texts is joined than the share keeps.
void WritePrinted(lua_State* L, int count)
{
    std::string line;
    for (int i = 1; i <= count && line.size() < kScriptLogLineLength; ++i)
    {
        if (i > 1)
            line += '\t';
        size_t length = 0;
        const char* text = lua_tolstring(L, i, &length);
        line.append(text, std::min(length, kScriptLogLineLength - std::min(kScriptLogLineLength, line.size())));
    }
    LogPrintf(&g_MainLog, "%s\n", line.c_str());
}

// As the library's print: each value made text by the global tostring,
// called from here so that print nesting through __tostring nests the
// machine stack and ends on its bound, as the library's does. Each call
// and the line are charged, and the line bounded (WritePrinted).
int Print(lua_State* L)
{
    if (!CLuaBounds::HasStackRoom(L))
        return Refuse(L, CLuaBounds::kStackOverflow);
    const int count = lua_gettop(L);
    for (int i = 1; i <= count; ++i)
    {
        if (!CLuaBounds::Charge(L, CLuaBounds::kCallbackCost))
            return Refuse(L, CLuaBounds::SpentError(L));
        {
            const CLuaBounds::CProgramCode programCode(L);
            // Raw: a metatable of the globals would run script code here.
            lua_pushliteral(L, "tostring");
            lua_rawget(L, LUA_GLOBALSINDEX);
            lua_pushvalue(L, i);
        }
        if (lua_pcall(L, 1, 1, 0) != 0)
            return PassOn(L);
        if (!lua_isstring(L, -1))
            return Refuse(L, "'tostring' must return a string to 'print'");
        lua_replace(L, i);
    }
    if (!CLuaBounds::Charge(L, kPrintLineCost))
        return Refuse(L, CLuaBounds::kBudgetExceeded);
    WritePrinted(L, count);
    return Results(L, 0);
}

int ChargeWork(lua_State* L)
{
    lua_pushboolean(L, CLuaBounds::Charge(L, static_cast<long long>(lua_tonumber(L, 1))));
    return 1;
}
}

void CLuaBounds::GuardLibraries(lua_State* L)
{
    luaL_loadstring(L, "local t, k = ... return t[k]");
    lua_setfield(L, LUA_REGISTRYINDEX, kIndexKey);
    luaL_loadbuffer(L, kGuards, strlen(kGuards), kGuardsChunk);
    lua_pushcfunction(L, PushStackRoom);
    lua_pushcfunction(L, ChargeWork);
    lua_pushstring(L, kBudgetExceeded);
    lua_pushstring(L, kStackOverflow);
    lua_pushinteger(L, kSortComparisonCost);
    lua_pushinteger(L, kConcatElementCost);
    const lua_CFunction functions[] = {Find,         Match,          Gmatch,    Gsub,       CollectGarbage,
                                       SortWork,     CompareStrings, ChargeRep, ChargeText, ChargeBytes,
                                       ChargeConcat, Print,          TextPlaces};
    for (lua_CFunction function : functions)
        lua_pushcfunction(L, function);
    lua_pushstring(L, kOutOfBounds);
    lua_call(L, 7 + static_cast<int>(std::size(functions)), 0);
}
