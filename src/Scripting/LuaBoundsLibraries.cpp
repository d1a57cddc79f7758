// The scene state's guards of the library functions (CLuaBounds::
// GuardLibraries): a Lua chunk that wraps them, given the program's side
// of each (LuaGuards.h).

#include "Scripting/LuaBounds.h"

#include "LuaGuards.h"

#include <cstring>
#include <iterator>

namespace
{
const char* const kGuards =
    "local room, charge, spent, overflow, sortCost, concatCost, find, match, gmatch, gsub, collect, sortWork,\n"
    "  compare, chargeRep, chargeText, chargeBytes, chargeConcat, write, formatArguments,\n"
    "  callHandler, outOfBounds = ...\n"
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
    "local text = tostring\n"
    "tostring = guard(tostring)\n"
    "print = answered(write)\n"
    // Work charged before it is done, raised at the caller's line.
    "local function pay(n)\n"
    "  if n > 0 and not charge(n) then error(spent(), 3) end\n"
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
    "  if less == nil then error(spent(), 3) end\n"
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
    "    if not chargeConcat(t, ...) then error(spent(), 2) end\n"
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
    "  if not chargeRep(...) then error(spent(), 2) end\n"
    "  return rep(...)\n"
    "end\n"
    "local function bytesMade(f, weight)\n"
    "  return function(...)\n"
    "    if not chargeText(weight, ...) then error(spent(), 2) end\n"
    "    return f(...)\n"
    "  end\n"
    "end\n"
    "string.reverse = bytesMade(reverse, 1)\n"
    // format would call __tostring from a loop of its own, where a library
    // function runs no instruction, also for a value given one while it
    // runs: it gets only strings and numbers, every other value it writes
    // made text first, its arguments checked as format checks them up to
    // there (formatArguments). The calls from here on are tail calls, so
    // that format's errors name the script's call and line.
    "local formatMade = bytesMade(format, 1)\n"
    "local function formatted(ok, ...)\n"
    "  if ok then return formatMade(...) end\n"
    "  return finish(ok, ...)\n"
    "end\n"
    "string.format = function(...) return formatted(formatArguments(text, ...)) end\n"
    // Changing case looks each byte up: five times as slow as copying.
    "string.lower, string.upper = bytesMade(lower, 5), bytesMade(upper, 5)\n"
    "string.sub = function(...)\n"
    "  local s, i, j = ...\n"
    "  if type(s) == 'string' and not chargeBytes(min(span(i, j, #s, true), #s)) then\n"
    "    error(spent(), 2)\n"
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
    "local create, resume, protected = coroutine.create, coroutine.resume, pcall\n"
    "local function guardedResume(co, ...)\n"
    "  if not room() then return false, overflow end\n"
    "  return resume(co, ...)\n"
    "end\n"
    "coroutine.resume = guardedResume\n"
    // LuaJIT's pcall moves its arguments up a slot for its frame: a chain of
    // pcalls given to a pcall moved the rest of the chain at each level, all
    // within the one instruction that called it. Each level now runs here.
    "pcall = function(...) return protected(...) end\n"
    // resume itself raises only a refused growth of the coroutine's stack,
    // without a place when a pcall calls it: wrap's function raises it at
    // its caller's line, as LuaJIT's own.
    "local function resumed(ok, ...)\n"
    "  if ok then return finish(...) end\n"
    "  error((...), 2)\n"
    "end\n"
    "coroutine.wrap = function(f)\n"
    "  local co = create(f)\n"
    "  return function(...)\n"
    "    if not room() then error(overflow, 2) end\n"
    "    return resumed(protected(resume, co, ...))\n"
    "  end\n"
    "end\n"
    // LuaJIT calls xpcall's handler where the error is raised: for the
    // budget's, the time limit's and the stack's errors that is inside the
    // count hook, where no hook fires. The handler LuaJIT calls here only
    // keeps the error; the script's runs once the stack has unwound, under
    // the count and the time limit, called from C as LuaJIT's is, where it
    // cannot yield (callHandler). Errors that LuaJIT passes on without a
    // handler (out of memory, an error in error handling) pass as they came.
    "local xpcallAt, caughtMark, caught = xpcall, {}\n"
    "local function catch(e)\n"
    "  caught = e\n"
    "  return caughtMark\n"
    "end\n"
    "local function handled(handler, ok, ...)\n"
    "  if ok then return true, ... end\n"
    "  if (...) ~= caughtMark then return false, (...) end\n"
    "  local e = caught\n"
    "  caught = nil\n"
    "  return false, select(2, callHandler(handler, e))\n"
    "end\n"
    // LuaJIT's own refuses a handler that is no function.
    "xpcall = function(...)\n"
    "  local f, handler = ...\n"
    "  if type(handler) ~= 'function' then return xpcallAt(...) end\n"
    "  return handled(handler, xpcallAt(f, catch, select(3, ...)))\n"
    "end\n";

// Lua's own error for a position table.insert cannot take.
const char* const kOutOfBounds = "bad argument #2 to 'insert' (position out of bounds)";

// gsub's read of its table (kIndexKey), one of the guards.
const char* const kIndex = "local t, k = ... return t[k]";
}

void CLuaBounds::GuardLibraries(lua_State* L)
{
    using namespace LuaGuards;
    luaL_loadbuffer(L, kIndex, strlen(kIndex), kGuardsChunk);
    lua_setfield(L, LUA_REGISTRYINDEX, kIndexKey);
    luaL_loadbuffer(L, kGuards, strlen(kGuards), kGuardsChunk);
    lua_pushcfunction(L, PushStackRoom);
    lua_pushcfunction(L, ChargeWork);
    lua_pushcfunction(L, Spent);
    lua_pushstring(L, kStackOverflow);
    lua_pushinteger(L, kSortComparisonCost);
    lua_pushinteger(L, kConcatElementCost);
    const lua_CFunction functions[] = {Find,         Match,          Gmatch,          Gsub,       CollectGarbage,
                                       SortWork,     CompareStrings, ChargeRep,       ChargeText, ChargeBytes,
                                       ChargeConcat, Print,          FormatArguments, CallHandler};
    for (lua_CFunction function : functions)
        lua_pushcfunction(L, function);
    lua_pushstring(L, kOutOfBounds);
    lua_call(L, 7 + static_cast<int>(std::size(functions)), 0);
}
