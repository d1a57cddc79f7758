#include "Scripting/LuaBounds.h"

#include "Scripting/ScriptLog.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

const char* const CLuaBounds::kStackOverflow = "C stack overflow";
const char* const CLuaBounds::kNestedTooDeep = "script calls nested too deep";

namespace
{
// Run with the stack check, error and the overflow message. A function that
// calls back nests the machine stack at each call, whether or not script
// code runs in between (print calls the global tostring, tostring tail-calls
// __tostring): each checks first. coroutine.resume answers as Lua does for a
// coroutine it cannot resume.
const char* const kGuards = "local room, error, overflow = ...\n"
                            "local function guard(f)\n"
                            "  return function(...)\n"
                            "    if not room() then error(overflow, 2) end\n"
                            "    return f(...)\n"
                            "  end\n"
                            "end\n"
                            "print, tostring = guard(print), guard(tostring)\n"
                            "string.gsub, table.sort = guard(string.gsub), guard(table.sort)\n"
                            "local create, resume = coroutine.create, coroutine.resume\n"
                            "local function guardedResume(co, ...)\n"
                            "  if not room() then return false, overflow end\n"
                            "  return resume(co, ...)\n"
                            "end\n"
                            "local function finish(ok, ...)\n"
                            "  if ok then return ... end\n"
                            "  error((...), 2)\n"
                            "end\n"
                            "coroutine.resume = guardedResume\n"
                            "coroutine.wrap = function(f)\n"
                            "  local co = create(f)\n"
                            "  return function(...) return finish(guardedResume(co, ...)) end\n"
                            "end\n";
}

lua_State* CLuaBounds::NewState()
{
    auto* pBounds = new CLuaBounds;
    lua_State* L = lua_newstate(Allocate, pBounds);
    if (!L)
    {
        delete pBounds;
        return nullptr;
    }
    pBounds->m_bFreeWhenEmpty = true;
    // The base of the reservation that holds a frame is the stack's bottom.
    MEMORY_BASIC_INFORMATION memory;
    if (VirtualQuery(__builtin_frame_address(0), &memory, sizeof(memory)) != 0)
        pBounds->m_pStackFloor = static_cast<const char*>(memory.AllocationBase) + kStackReserve;
    luaJIT_setmode(L, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF);
    lua_sethook(L, CountInstructions, LUA_MASKCOUNT, kHookPeriod);
    return L;
}

void CLuaBounds::GuardLibraries(lua_State* L)
{
    luaL_loadbuffer(L, kGuards, strlen(kGuards), "=guards");
    lua_pushcfunction(L, PushStackRoom);
    lua_getfield(L, LUA_GLOBALSINDEX, "error");
    lua_pushstring(L, kStackOverflow);
    lua_call(L, 3, 0);
}

int CLuaBounds::Call(lua_State* L, int nArgs, int nResults)
{
    CLuaBounds* pBounds = Of(L);
    if (!pBounds)
        return lua_pcall(L, nArgs, nResults, 0);
    const char* refusal = pBounds->m_nNesting >= kMaxNesting ? kNestedTooDeep
                          : !pBounds->HasStackRoomHere()     ? kStackOverflow
                                                             : nullptr;
    if (refusal)
    {
        lua_pop(L, nArgs + 1);
        lua_pushstring(L, refusal);
        return LUA_ERRRUN;
    }
    // A new budget, counted from a new hook period.
    if (pBounds->m_nNesting == 0)
    {
        pBounds->m_nInstructions = 0;
        pBounds->m_bOverBudget = false;
        lua_sethook(L, CountInstructions, LUA_MASKCOUNT, kHookPeriod);
    }
    const CLogQuota::CScope scriptLog(GetScriptLogQuota());
    ++pBounds->m_nNesting;
    const bool bWasScriptCode = pBounds->m_bScriptCode;
    pBounds->m_bScriptCode = true;
    const int status = lua_pcall(L, nArgs, nResults, 0);
    pBounds->m_bScriptCode = bWasScriptCode;
    --pBounds->m_nNesting;
    // The program's own chunks need no hook at every instruction.
    if (pBounds->m_nNesting == 0 && pBounds->m_bOverBudget)
        lua_sethook(L, CountInstructions, LUA_MASKCOUNT, kHookPeriod);
    return status;
}

bool CLuaBounds::HasStackRoom(lua_State* L)
{
    const CLuaBounds* pBounds = Of(L);
    return !pBounds || pBounds->HasStackRoomHere();
}

CLuaBounds::CProgramCode::CProgramCode(lua_State* L)
    : m_pBounds(Of(L)), m_bWasScriptCode(m_pBounds && m_pBounds->m_bScriptCode)
{
    if (m_pBounds)
        m_pBounds->m_bScriptCode = false;
}

CLuaBounds::CProgramCode::~CProgramCode()
{
    if (m_pBounds)
        m_pBounds->m_bScriptCode = m_bWasScriptCode;
}

CLuaBounds* CLuaBounds::Of(lua_State* L)
{
    void* pUserData = nullptr;
    return lua_getallocf(L, &pUserData) == Allocate ? static_cast<CLuaBounds*>(pUserData) : nullptr;
}

// Lua names a block's size when it grows or frees it; after an allocation
// failed half way (a closure whose upvalue could not be made) it can name
// less than it got. So the bytes are an estimate that never drops below
// zero, and the bounds go with the last block, counted as blocks.
void* CLuaBounds::Allocate(void* pUserData, void* pBlock, size_t oldSize, size_t newSize)
{
    auto* pBounds = static_cast<CLuaBounds*>(pUserData);
    const size_t held = pBlock ? std::min(oldSize, pBounds->m_nBytes) : 0;
    if (newSize == 0)
    {
        if (!pBlock)
            return nullptr;
        free(pBlock);
        pBounds->m_nBytes -= held;
        if (--pBounds->m_nBlocks == 0 && pBounds->m_bFreeWhenEmpty)
            delete pBounds;
        return nullptr;
    }
    if (pBounds->m_bScriptCode)
    {
        if (newSize > held && pBounds->m_nBytes - held + newSize > kMemoryCap)
            return nullptr;
        pBounds->m_nInstructions += static_cast<long long>(newSize / kBytesPerInstruction);
    }
    void* pNew = realloc(pBlock, newSize);
    if (!pNew)
        return nullptr;
    pBounds->m_nBytes = pBounds->m_nBytes - held + newSize;
    if (!pBlock)
        ++pBounds->m_nBlocks;
    return pNew;
}

void CLuaBounds::CountInstructions(lua_State* L, lua_Debug*)
{
    CLuaBounds* pBounds = Of(L);
    if (!pBounds || !pBounds->m_bScriptCode)
        return;
    const bool bOutOfStack = !pBounds->HasStackRoomHere();
    if (!bOutOfStack && !pBounds->m_bOverBudget)
    {
        pBounds->m_nInstructions += kHookPeriod;
        if (pBounds->m_nInstructions <= kInstructionBudget)
            return;
        pBounds->m_bOverBudget = true;
        lua_sethook(L, CountInstructions, LUA_MASKCOUNT, 1);
    }
    luaL_where(L, 0);
    if (bOutOfStack)
        lua_pushstring(L, kStackOverflow);
    else
        lua_pushfstring(L, "instruction budget of %d exceeded", kInstructionBudget);
    lua_concat(L, 2);
    lua_error(L);
}

int CLuaBounds::PushStackRoom(lua_State* L)
{
    lua_pushboolean(L, HasStackRoom(L));
    return 1;
}

bool CLuaBounds::HasStackRoomHere() const
{
    return !m_pStackFloor || static_cast<const char*>(__builtin_frame_address(0)) > m_pStackFloor;
}
