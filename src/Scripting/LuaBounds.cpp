#include "Scripting/LuaBounds.h"

#include "Scripting/ScriptLog.h"

#include "ScriptWatchdog.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

const char* const CLuaBounds::kStackOverflow = "C stack overflow";
const char* const CLuaBounds::kNestedTooDeep = "script calls nested too deep";
const char* const CLuaBounds::kBudgetExceeded = "instruction budget of 10000000 exceeded";
const char* const CLuaBounds::kTimeExceeded = "time limit of 100 ms exceeded";
const char* const CLuaBounds::kGuardsChunk = "=guards";
const char* const CLuaBounds::kBindingsChunk = "=bindings";

namespace
{
// LuaJIT's own pause: the next cycle starts at twice the live size.
const int kDefaultPause = 200;
// The piece of a chunk's text the compiler is given at a time: a compile
// that takes long (a chain of elseif branches takes time that grows with
// the square of their number) reads on all along, and each piece is a
// chance to stop it.
const size_t kCompilePieceBytes = 1024;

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

// The registry's key of the coroutine that clears the flag: its address.
const char kFlagThreadKey = 0;

// Stores its third argument in its first under its second.
int RawSetArguments(lua_State* L)
{
    lua_rawset(L, 1);
    return 0;
}

// The registry's key of RawSetArguments as a Lua function, made once: its
// address.
const char kRawSetKey = 0;

// Yields a mark, which a plain yield leaves on the coroutine's stack.
int YieldMark(lua_State* L)
{
    lua_pushboolean(L, 1);
    return lua_yield(L, 1);
}

// LuaJIT calls no hook while the hook-active flag of its hook mask is set,
// which a hook's own end clears: a flag left set by a stale store of the
// mask would switch the budget and the time limit off for good. A
// coroutine's yield clears it when set (LuaJIT's yield from inside a hook)
// and is a plain yield when not. An entry starts outside every hook, so a
// flag set there is stale. One coroutine serves every entry, so that
// entries allocate nothing for it.
void ClearStaleHookFlag(lua_State* L)
{
    void* pKey = const_cast<char*>(&kFlagThreadKey);
    lua_pushlightuserdata(L, pKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    lua_State* pThread = lua_tothread(L, -1);
    if (!pThread)
    {
        lua_pop(L, 1);
        pThread = lua_newthread(L);
        lua_pushcfunction(pThread, YieldMark);
        lua_pushlightuserdata(L, pKey);
        lua_pushvalue(L, -2);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
    // The function stays at the bottom of the coroutine's stack.
    lua_pushvalue(pThread, 1);
    lua_resume(pThread, 0);
    const bool bPlainYield = lua_gettop(pThread) == 1;
    lua_settop(pThread, 0);
    if (bPlainYield)
    {
        // The call returns: the coroutine is ready for the next entry.
        lua_resume(pThread, 0);
    }
    else
    {
        // A yield from a hook leaves a frame to resume into the hook.
        lua_pushlightuserdata(L, pKey);
        lua_pushnil(L);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
    lua_pop(L, 1);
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
    // LuaJIT makes its string buffer at its first use, as a new block, which
    // would spend what a library function prepaid for its result. Made here,
    // it only ever grows, charged as growth: a collection halves it but
    // never frees it.
    lua_pushfstring(L, "%c", ' ');
    lua_pop(L, 1);
    // The base of the reservation that holds a frame is the stack's bottom.
    MEMORY_BASIC_INFORMATION memory;
    if (VirtualQuery(__builtin_frame_address(0), &memory, sizeof(memory)) != 0)
        pBounds->m_pStackFloor = static_cast<const char*>(memory.AllocationBase) + kStackReserve;
    luaJIT_setmode(L, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF);
    lua_sethook(L, CountInstructions, LUA_MASKCOUNT, kHookPeriod);
    pBounds->m_pWatchdog = std::make_unique<CScriptWatchdog>(L, CountInstructions, kEntryMilliseconds);
    // Without its watchdog the state would have no time limit.
    if (!pBounds->m_pWatchdog->IsRunning())
    {
        lua_close(L);
        return nullptr;
    }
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
                          : pBounds->IsSpent()               ? pBounds->SpentText()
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
    if (pBounds->IsSpent())
        return false;
    pBounds->m_nInstructions += nInstructions;
    // The caller raises at the script's line; the hook raises at the
    // instructions after.
    return !pBounds->IsSpent();
}

const char* CLuaBounds::SpentError(lua_State* L)
{
    const CLuaBounds* pBounds = Of(L);
    return pBounds ? pBounds->SpentText() : kBudgetExceeded;
}

bool CLuaBounds::Prepay(lua_State* L, size_t nBytes)
{
    CLuaBounds* pBounds = Of(L);
    if (!pBounds || pBounds->m_nEntries == 0 || nBytes >= MemoryLeft(L))
        return true;
    const long long cost = kBlockCost + static_cast<long long>(nBytes) * kInstructionsPerAllocatedByte;
    if (!Charge(L, cost))
        return false;
    pBounds->m_nPrepaid += cost;
    return true;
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
    CLuaBounds* pBounds = Of(L);
    if (!pBounds || pBounds->m_nEntries == 0)
        return LLONG_MAX;
    return pBounds->IsSpent() ? 0 : kInstructionBudget - pBounds->m_nInstructions;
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

bool CLuaBounds::ChargeCollection(lua_State* L)
{
    const CLuaBounds* pBounds = Of(L);
    return !pBounds || Charge(L, pBounds->CollectionCost());
}

int CLuaBounds::Load(lua_State* L, const char* text, size_t length, const char* chunkName)
{
    CLuaBounds* pBounds = Of(L);
    if (!Charge(L, static_cast<long long>(length) * kCompileCostPerByte))
    {
        lua_pushstring(L, pBounds->SpentText());
        return LUA_ERRRUN;
    }
    CompileText compile = {text, length, pBounds, false};
    const int status = lua_load(L, ReadPiece, &compile, chunkName);
    if (!compile.bCut)
        return status;
    // What was read may even compile whole, and must not run.
    lua_pop(L, 1);
    lua_pushstring(L, pBounds->SpentText());
    return LUA_ERRRUN;
}

CLuaBounds::CEntry::CEntry(lua_State* L) : m_pState(L), m_pBounds(Of(L))
{
    if (m_pBounds && m_pBounds->m_nEntries++ == 0)
        m_pBounds->StartEntry(L);
}

CLuaBounds::CEntry::~CEntry()
{
    if (m_pBounds && --m_pBounds->m_nEntries == 0)
        m_pBounds->EndEntry(m_pState);
}

CLuaBounds::CProgramCode::CProgramCode(lua_State* L)
    : m_pState(L), m_pBounds(Of(L)), m_bWasScriptCode(m_pBounds && m_pBounds->m_bScriptCode)
{
    if (m_pBounds)
        m_pBounds->m_bScriptCode = false;
}

CLuaBounds::CProgramCode::~CProgramCode()
{
    if (m_pBounds)
        m_pBounds->m_bScriptCode = m_bWasScriptCode;
}

// The store's refusal is raised inside a call of its own, so that it ends
// there rather than crossing the program's frames.
int CLuaBounds::CProgramCode::RawSetAsCaller(int index) const
{
    lua_State* L = m_pState;
    const int table = index > 0 ? index : lua_gettop(L) + index + 1;
    void* pKey = const_cast<char*>(&kRawSetKey);
    lua_pushlightuserdata(L, pKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_isnil(L, -1))
    {
        lua_pop(L, 1);
        lua_pushcfunction(L, RawSetArguments);
        lua_pushlightuserdata(L, pKey);
        lua_pushvalue(L, -2);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
    lua_pushvalue(L, table);
    lua_pushvalue(L, -4);
    lua_pushvalue(L, -4);
    if (m_pBounds)
        m_pBounds->m_bScriptCode = m_bWasScriptCode;
    const int status = lua_pcall(L, 3, 0, 0);
    if (m_pBounds)
        m_pBounds->m_bScriptCode = false;
    if (status != 0)
        lua_insert(L, -3);
    lua_pop(L, 2);
    return status;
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
    pBounds->FollowStringTable(pBlock, oldSize, newSize);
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
    const bool bShrink = pBounds->m_bScriptCode && pBounds->MayShrinkStringTable(pBlock, newSize);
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
        if (newSize > held && !bShrink && !pBounds->ChargeAllocation(pBlock == nullptr, newSize))
            return nullptr;
    }
    void* pNew = realloc(pBlock, newSize);
    if (!pNew)
        return nullptr;
    pBounds->m_nBytes = pBounds->m_nBytes - held + newSize;
    if (!pBlock)
    {
        ++pBounds->m_nBlocks;
        pBounds->m_nJustMade = newSize;
        pBounds->m_nUnchargedShrink = bShrink ? newSize : 0;
    }
    pBounds->KeepCollectorUnderCap();
    return pNew;
}

// LuaJIT remakes its string table at twice or half its size, a new block,
// and frees the old one at once: a block freed at the table's size right
// after a new one of twice or half that is the table. The collector halves
// it at the end of a cycle, in whatever step of script code's that cycle
// ends; that block is the collector's, not the script's, and must not end
// the entry (a loop that only made tables ended on "not enough memory"). It
// is charged after all when what follows shows it was no shrink.
void CLuaBounds::FollowStringTable(const void* pBlock, size_t oldSize, size_t newSize)
{
    const bool bTableFreed = pBlock && newSize == 0 && oldSize == m_nStringTableBytes &&
                             (m_nJustMade == 2 * oldSize || 2 * m_nJustMade == oldSize);
    if (bTableFreed)
        m_nStringTableBytes = m_nJustMade;
    else if (m_nUnchargedShrink > 0)
        ChargeAllocation(true, m_nUnchargedShrink);
    m_nUnchargedShrink = 0;
    m_nJustMade = 0;
}

// LuaJIT shrinks only a table of more than 512 slots.
bool CLuaBounds::MayShrinkStringTable(const void* pBlock, size_t newSize) const
{
    return !pBlock && 2 * newSize == m_nStringTableBytes && newSize >= 512 * sizeof(void*);
}

// A new block is paid for first by what was prepaid: the result of a
// library function. A block the budget cannot pay for, new or growing (a
// table's array or hash part, LuaJIT's string buffer or string table, a
// string), is refused before it is made, so that no entry makes more than
// its budget pays for and what is refused is not left for the next entry to
// grow on; nor once the entry is spent, when the operation that spent it
// may go on (a table's array grown and then its hash part made anew, a
// string made and then LuaJIT's string table doubled). A small one is made
// and the next instruction stops: the entry then ends on the budget's own
// error, and a script whose loop makes small things is told it ran out of
// instructions, not of memory. The error's own way out makes only small
// blocks (its text is at most a chunk name, a line and the reason).
bool CLuaBounds::ChargeAllocation(bool bNew, size_t nBytes)
{
    long long cost = (bNew ? kBlockCost : 0) + static_cast<long long>(nBytes) * kInstructionsPerAllocatedByte;
    if (bNew)
    {
        const long long paid = std::min(cost, m_nPrepaid);
        m_nPrepaid -= paid;
        cost -= paid;
    }
    if (m_nEntries == 0)
        return true;
    const bool bWasSpent = IsSpent();
    m_nInstructions += cost;
    if (!IsSpent())
        return true;
    // Few instructions can allocate much: the next one stops.
    if (!bWasSpent)
        lua_sethook(m_pState, CountInstructions, LUA_MASKCOUNT, 1);
    return nBytes <= kSmallBlockBytes;
}

void CLuaBounds::CountInstructions(lua_State* L, lua_Debug*)
{
    CLuaBounds* pBounds = Of(L);
    if (!pBounds || !pBounds->m_bScriptCode)
        return;
    const bool bOutOfStack = !pBounds->HasStackRoomHere();
    if (!bOutOfStack)
    {
        if (!pBounds->IsSpent())
        {
            pBounds->m_nInstructions += kHookPeriod;
            if (!pBounds->IsSpent())
                return;
        }
        // Every further instruction raises, until the entry ends.
        lua_sethook(L, CountInstructions, LUA_MASKCOUNT, 1);
    }
    PushScriptWhere(L);
    lua_pushstring(L, bOutOfStack ? kStackOverflow : pBounds->SpentText());
    lua_concat(L, 2);
    lua_error(L);
}

// Each level is found from the one above it: lua_getstack walks down from
// the top for every level, which made the walk past a chain of 20,000
// pcalls take more than half a second.
void CLuaBounds::PushScriptWhere(lua_State* L)
{
    lua_Debug frame;
    int level = 0;
    for (bool bFound = lua_getstack(L, 0, &frame) != 0; bFound; bFound = luaJIT_getstacknext(L, &frame) != 0)
    {
        lua_getinfo(L, "S", &frame);
        if (strcmp(frame.what, "C") != 0 && strcmp(frame.source, kGuardsChunk) != 0 &&
            strcmp(frame.source, kBindingsChunk) != 0)
        {
            luaL_where(L, level);
            return;
        }
        ++level;
    }
    lua_pushliteral(L, "");
}

int CLuaBounds::PushStackRoom(lua_State* L)
{
    lua_pushboolean(L, HasStackRoom(L));
    return 1;
}

void CLuaBounds::StartEntry(lua_State* L)
{
    const auto frame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    const auto floor = reinterpret_cast<uintptr_t>(m_pStackFloor);
    m_pEntryStackFloor = frame > floor + kStackRoom ? reinterpret_cast<const char*>(frame - kStackRoom) : m_pStackFloor;
    m_nInstructions = 0;
    m_nPrepaid = 0;
    m_eStop = STOP_NONE;
    GetScriptLogQuota().BeginPeriod();
    ClearStaleHookFlag(L);
    m_pWatchdog->Arm();
    // Counted from a new hook period.
    lua_sethook(L, CountInstructions, LUA_MASKCOUNT, kHookPeriod);
}

void CLuaBounds::EndEntry(lua_State* L)
{
    m_pWatchdog->Disarm();
    GetScriptLogQuota().EndPeriod();
    // The program's own chunks need no hook at every instruction.
    if (m_eStop != STOP_NONE || m_pWatchdog->IsTimeUp())
        lua_sethook(L, CountInstructions, LUA_MASKCOUNT, kHookPeriod);
}

// Marking and sweeping visit every block, and the tables' slots within.
long long CLuaBounds::CollectionCost() const
{
    return static_cast<long long>(m_nBlocks) * kCollectionCostPerBlock +
           static_cast<long long>(m_nBytes / kBytesPerCollectionInstruction);
}

// The first of the two that ends the entry names it.
bool CLuaBounds::IsSpent()
{
    if (m_eStop == STOP_NONE)
    {
        if (m_nInstructions > kInstructionBudget)
            m_eStop = STOP_BUDGET;
        else if (m_pWatchdog->IsTimeUp())
            m_eStop = STOP_TIME;
    }
    return m_eStop != STOP_NONE;
}

const char* CLuaBounds::SpentText() const
{
    return m_eStop == STOP_TIME ? kTimeExceeded : kBudgetExceeded;
}

// Stops at the end of the text, or early once the entry is spent: a compile
// runs no instruction that the hook could stop.
const char* CLuaBounds::ReadPiece(lua_State*, void* pData, size_t* pSize)
{
    auto* pCompile = static_cast<CompileText*>(pData);
    *pSize = 0;
    if (pCompile->nLeft == 0)
        return nullptr;
    if (pCompile->pBounds && pCompile->pBounds->m_nEntries > 0 && pCompile->pBounds->IsSpent())
    {
        pCompile->bCut = true;
        return nullptr;
    }
    const char* piece = pCompile->pText;
    *pSize = std::min(pCompile->nLeft, kCompilePieceBytes);
    pCompile->pText += *pSize;
    pCompile->nLeft -= *pSize;
    return piece;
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
    const char* floor = m_nEntries > 0 ? m_pEntryStackFloor : m_pStackFloor;
    return !floor || static_cast<const char*>(__builtin_frame_address(0)) > floor;
}
