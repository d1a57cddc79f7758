#include "Scripting/LuaBounds.h"

#include "Scripting/ScriptLog.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>

const char* const CLuaBounds::kStackOverflow = "C stack overflow";
const char* const CLuaBounds::kNestedTooDeep = "script calls nested too deep";
const char* const CLuaBounds::kBudgetExceeded = "instruction budget of 10000000 exceeded";
const char* const CLuaBounds::kTimeExceeded = "time limit of 2000 ms exceeded";

namespace
{
// LuaJIT's own pause: the next cycle starts at twice the live size.
const int kDefaultPause = 200;

long long Ticks()
{
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    return count.QuadPart;
}

// The calling thread's processor time in 100 ns units; 0 when unknown.
long long ProcessorTime()
{
    FILETIME creation, exit, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &creation, &exit, &kernel, &user))
        return 0;
    const auto value = [](const FILETIME& time) {
        return static_cast<long long>((static_cast<unsigned long long>(time.dwHighDateTime) << 32) |
                                      time.dwLowDateTime);
    };
    return value(kernel) + value(user);
}

// The pause that starts the next cycle halfway between the live size and
// the cap once twice the live size would pass that point: at LuaJIT's 200 a
// collection that ends with more than half the cap live would start the
// next one above the cap, which capped allocations never reach.
int PauseFor(size_t bytes)
{
    if (bytes == 0 || 3 * bytes <= CLuaBounds::kMemoryCap)
        return kDefaultPause;
    if (bytes >= CLuaBounds::kMemoryCap)
        return 100;
    return 100 + static_cast<int>(50 * (CLuaBounds::kMemoryCap - bytes) / bytes);
}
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
    pBounds->m_pState = L;
    pBounds->KeepCollectorUnderCap();
    // The base of the reservation that holds a frame is the stack's bottom.
    MEMORY_BASIC_INFORMATION memory;
    if (VirtualQuery(__builtin_frame_address(0), &memory, sizeof(memory)) != 0)
        pBounds->m_pStackFloor = static_cast<const char*>(memory.AllocationBase) + kStackReserve;
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    pBounds->m_nLimitTicks = frequency.QuadPart * kEntryMilliseconds / 1000;
    luaJIT_setmode(L, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF);
    lua_sethook(L, CountInstructions, LUA_MASKCOUNT, kHookPeriod);
    return L;
}

int CLuaBounds::Call(lua_State* L, int nArgs, int nResults)
{
    CLuaBounds* pBounds = Of(L);
    if (!pBounds)
        return lua_pcall(L, nArgs, nResults, 0);
    // A call outside every entry is an entry of its own.
    const CEntry entry(L);
    const char* refusal = pBounds->m_nNesting >= kMaxNesting ? kNestedTooDeep
                          : !pBounds->HasStackRoomHere()     ? kStackOverflow
                          : pBounds->IsBudgetSpent()         ? pBounds->SpentText()
                                                             : nullptr;
    if (refusal)
    {
        lua_pop(L, nArgs + 1);
        lua_pushstring(L, refusal);
        return LUA_ERRRUN;
    }
    const CLogQuota::CScope scriptLog(GetScriptLogQuota());
    ++pBounds->m_nNesting;
    const bool bWasScriptCode = pBounds->m_bScriptCode;
    pBounds->m_bScriptCode = true;
    const int status = lua_pcall(L, nArgs, nResults, 0);
    pBounds->m_bScriptCode = bWasScriptCode;
    --pBounds->m_nNesting;
    // Done once it fits in what is left of the budget, which it then
    // charges; the collector's own cycles, under the cap, go on meanwhile.
    if (pBounds->m_bCollectionDue && pBounds->CollectionCost() <= InstructionsLeft(L))
    {
        pBounds->m_bCollectionDue = false;
        Collect(L);
    }
    return status;
}

bool CLuaBounds::HasStackRoom(lua_State* L)
{
    const CLuaBounds* pBounds = Of(L);
    return !pBounds || pBounds->HasStackRoomHere();
}

bool CLuaBounds::Charge(lua_State* L, long long nInstructions)
{
    CLuaBounds* pBounds = Of(L);
    if (!pBounds || pBounds->m_nEntries == 0)
        return true;
    if (!pBounds->IsBudgetSpent())
    {
        pBounds->m_nInstructions += nInstructions;
        if (!pBounds->IsBudgetSpent())
            return true;
    }
    // The caller raises at the script's line; the hook raises at the
    // instructions after.
    pBounds->m_bOverBudget = true;
    return false;
}

bool CLuaBounds::ChargeCall(lua_State* L)
{
    long long cost = kBindingCallCost;
    for (int i = 1, top = lua_gettop(L); i <= top; ++i)
    {
        if (lua_type(L, i) == LUA_TSTRING)
            cost += static_cast<long long>(lua_objlen(L, i) / kBytesPerInstruction);
    }
    return Charge(L, cost);
}

long long CLuaBounds::InstructionsLeft(lua_State* L)
{
    const CLuaBounds* pBounds = Of(L);
    if (!pBounds || pBounds->m_nEntries == 0)
        return LLONG_MAX;
    return pBounds->IsBudgetSpent() ? 0 : kInstructionBudget - pBounds->m_nInstructions;
}

size_t CLuaBounds::MemoryLeft(lua_State* L)
{
    const CLuaBounds* pBounds = Of(L);
    if (!pBounds || !pBounds->m_bScriptCode)
        return SIZE_MAX;
    return kMemoryCap - std::min(kMemoryCap, pBounds->m_nBytes);
}

bool CLuaBounds::Collect(lua_State* L)
{
    CLuaBounds* pBounds = Of(L);
    if (!pBounds)
    {
        lua_gc(L, LUA_GCCOLLECT, 0);
        return true;
    }
    if (!Charge(L, pBounds->CollectionCost()))
        return false;
    const CProgramCode programCode(L);
    lua_gc(L, LUA_GCCOLLECT, 0);
    pBounds->ApplyPause(L);
    return true;
}

CLuaBounds::CEntry::CEntry(lua_State* L) : m_pState(L), m_pBounds(Of(L))
{
    if (m_pBounds && m_pBounds->m_nEntries++ == 0)
        m_pBounds->StartEntry(L);
}

CLuaBounds::CEntry::~CEntry()
{
    // The program's own chunks need no hook at every instruction.
    if (m_pBounds && --m_pBounds->m_nEntries == 0 && m_pBounds->m_bOverBudget)
        lua_sethook(m_pState, CountInstructions, LUA_MASKCOUNT, kHookPeriod);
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
        if (--pBounds->m_nBlocks == 0 && pBounds->m_pState)
            delete pBounds;
        return nullptr;
    }
    if (pBounds->m_bScriptCode)
    {
        if (newSize > held && pBounds->m_nBytes - held + newSize > kMemoryCap)
        {
            // A collection inside the allocator would free what LuaJIT is
            // building (a new table is linked before its parts exist): the
            // state is collected once the runner call ends.
            if (newSize <= kMemoryCap)
                pBounds->m_bCollectionDue = true;
            return nullptr;
        }
        pBounds->m_nInstructions += static_cast<long long>(newSize / kBytesPerInstruction);
    }
    void* pNew = realloc(pBlock, newSize);
    if (!pNew)
        return nullptr;
    pBounds->m_nBytes = pBounds->m_nBytes - held + newSize;
    if (!pBlock)
        ++pBounds->m_nBlocks;
    pBounds->KeepCollectorUnderCap();
    return pNew;
}

void CLuaBounds::CountInstructions(lua_State* L, lua_Debug*)
{
    CLuaBounds* pBounds = Of(L);
    if (!pBounds || !pBounds->m_bScriptCode)
        return;
    const bool bOutOfStack = !pBounds->HasStackRoomHere();
    if (!bOutOfStack)
    {
        if (!pBounds->IsBudgetSpent())
        {
            pBounds->m_nInstructions += kHookPeriod;
            pBounds->m_bOverTime = pBounds->IsOverTime();
            if (!pBounds->IsBudgetSpent() && !pBounds->m_bOverTime)
                return;
        }
        // Every further instruction raises, until the entry ends.
        pBounds->m_bOverBudget = true;
        lua_sethook(L, CountInstructions, LUA_MASKCOUNT, 1);
    }
    luaL_where(L, 0);
    lua_pushstring(L, bOutOfStack ? kStackOverflow : pBounds->SpentText());
    lua_concat(L, 2);
    lua_error(L);
}

int CLuaBounds::PushStackRoom(lua_State* L)
{
    lua_pushboolean(L, HasStackRoom(L));
    return 1;
}

void CLuaBounds::StartEntry(lua_State* L)
{
    m_nInstructions = 0;
    m_bOverBudget = false;
    m_bOverTime = false;
    m_nTimeCheck = Ticks() + m_nLimitTicks / 2;
    m_nProcessorStart = -1;
    // Counted from a new hook period.
    lua_sethook(L, CountInstructions, LUA_MASKCOUNT, kHookPeriod);
}

// Marking and sweeping visit every block, and the tables' slots within.
long long CLuaBounds::CollectionCost() const
{
    return static_cast<long long>(m_nBlocks) * kCollectionCostPerBlock +
           static_cast<long long>(m_nBytes / kBytesPerCollectionInstruction);
}

bool CLuaBounds::IsBudgetSpent() const
{
    return m_bOverBudget || m_nInstructions > kInstructionBudget;
}

bool CLuaBounds::IsOverTime()
{
    if (Ticks() < m_nTimeCheck)
        return false;
    const long long now = ProcessorTime();
    if (m_nProcessorStart < 0)
        m_nProcessorStart = now;
    else if (now - m_nProcessorStart >= kEntryMilliseconds * 10000LL / 2)
        return true;
    m_nTimeCheck = Ticks() + m_nLimitTicks / 10;
    return false;
}

const char* CLuaBounds::SpentText() const
{
    return m_bOverTime ? kTimeExceeded : kBudgetExceeded;
}

// Setting the pause only writes a number: safe inside the allocator. It is
// read when a cycle ends, so it follows the state's size as allocations
// grow it.
void CLuaBounds::KeepCollectorUnderCap()
{
    const int pause = PauseFor(m_nBytes);
    if (!m_pState || pause == m_nPause)
        return;
    m_nPause = pause;
    lua_gc(m_pState, LUA_GCSETPAUSE, pause);
}

// After a full collection: the next cycle starts from what is left.
void CLuaBounds::ApplyPause(lua_State* L)
{
    KeepCollectorUnderCap();
    lua_gc(L, LUA_GCRESTART, -1);
}

bool CLuaBounds::HasStackRoomHere() const
{
    return !m_pStackFloor || static_cast<const char*>(__builtin_frame_address(0)) > m_pStackFloor;
}
