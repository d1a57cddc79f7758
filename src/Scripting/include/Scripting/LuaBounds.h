#pragma once
// The bounds scene scripts run under, so that whatever a script does costs
// at most a logged Lua error and a short stutter, never the program:
// - Memory: script code allocates under a cap of kMemoryCap bytes for the
//   whole state; an allocation over it fails, which Lua raises as "not
//   enough memory". The collector's pause keeps the start of its next cycle
//   under the cap, and a refused allocation has the state collected in full
//   once its runner call ends, so what the script dropped comes back.
// - Time: each host entry (CEntry: the script text, RunInit, Render,
//   OnCameraChanged, the units' update, a walk of the control values) has
//   one budget of kInstructionBudget instructions that all its runner calls
//   (Call) share, counted by a hook with the JIT compiler off (compiled code
//   calls no hooks). Work done inside one call, where the hook does not
//   count, is charged by its size: bytes that script code allocates (one
//   instruction per kBytesPerInstruction), the library functions that work
//   through a string or a table (GuardLibraries), full collections, the
//   chunks scripts load, and every binding call (ChargeCall). What no
//   charge sees (next over the empty slots of a large table takes
//   milliseconds in one instruction) ends at a time limit, checked with the
//   count (kEntryMilliseconds). Over the budget the script stops with
//   an error, every further instruction raises and the entry's further
//   runner calls are refused, so that a script catching the error still
//   ends. Runner calls nest at most kMaxNesting deep.
// - Machine stack: script code that nests C calls (coroutines, callbacks of
//   library functions, loaders, bindings) gets "C stack overflow" once less
//   than kStackReserve bytes of the thread's stack are left. The hook checks
//   every kHookPeriod instructions; the library functions that call back
//   without running script code in between check at every call.
//
// Only script code is bounded. Program code between (a binding method, a
// runner's own stack work) allocates freely and is never interrupted: an
// error raised there would cross C++ frames (LuaClass.h).
//
//   lua_State* L = CLuaBounds::NewState();    // null when none could be made
//   {
//       const CLuaBounds::CEntry entry(L);    // one budget for what follows
//       ... push a function and its arguments ...
//       if (CLuaBounds::Call(L, nArgs, nResults) != 0)
//           LogPrintf(&g_MainLog, "LUA: %s\n", LuaErrorText(L, -1));
//   }
//   lua_close(L);                             // frees the bounds too
//
// A Call outside every entry is an entry of its own. A state made otherwise
// has no bounds: Call is lua_pcall there and nothing is charged. Main
// thread only: the stack measured is that of the thread that made the
// state.

#include <lua.hpp>

#include <cstddef>

class CLuaBounds
{
public:
    // A scene script's state holds about 70 KB once its scene is bound.
    static constexpr size_t kMemoryCap = 64u << 20;
    // 15 to 75 ms of the interpreter (SceneScriptBench); the frame of a
    // script that reads and moves a hundred objects takes about 4,200.
    static constexpr int kInstructionBudget = 10000000;
    static constexpr int kHookPeriod = 1000;
    // Script code allocates and copies about two bytes in the time one
    // instruction takes. At eight, a script that builds strings without end
    // stops within a few times a loop's time, and one entry can still reach
    // the memory cap (a budget's worth is 80 MB).
    static constexpr size_t kBytesPerInstruction = 8;
    // Covers what script code can nest within one hook period (about 45 KB
    // on the deepest path the hook alone checks), and the error's way out.
    static constexpr size_t kStackReserve = 256u << 10;
    static constexpr int kMaxNesting = 16;
    // An entry that has run half of this by the clock ends after the other
    // half in the thread's processor time: a loaded machine's clock runs
    // ahead of the work, and asking for the processor time is slow under
    // Wine. An entry within its budget takes up to a few hundred
    // milliseconds (the random calls of GeneratedScriptTest, under load).
    static constexpr int kEntryMilliseconds = 2000;
    // A binding method's own work, besides its string arguments: a call
    // takes the time of 75 to 100 instructions (SceneScriptBench).
    static constexpr int kBindingCallCost = 100;
    // A full collection, per block the state holds and per bytes it holds:
    // a string takes the time of up to 170 instructions to collect, other
    // objects 5 to 20, and tables' slots about one per 20 bytes. At 50 a
    // block one collection holds the program at most about 50 ms, and a
    // state of up to about 150,000 blocks can collect in an entry.
    static constexpr int kCollectionCostPerBlock = 50;
    static constexpr size_t kBytesPerCollectionInstruction = 16;

    static const char* const kStackOverflow;
    static const char* const kNestedTooDeep;
    // "instruction budget of 10000000 exceeded"
    static const char* const kBudgetExceeded;
    // "time limit of 2000 ms exceeded"
    static const char* const kTimeExceeded;

    // One budget for every runner call made while it lives; entries made
    // inside one share its budget.
    class CEntry
    {
    public:
        explicit CEntry(lua_State* L);
        ~CEntry();
        CEntry(const CEntry&) = delete;
        CEntry& operator=(const CEntry&) = delete;

    private:
        lua_State* m_pState;
        CLuaBounds* m_pBounds;
    };

    // While one lives, the state runs program code: allocations are not
    // capped and no instruction raises. For the program's functions that
    // scripts call.
    class CProgramCode
    {
    public:
        explicit CProgramCode(lua_State* L);
        ~CProgramCode();
        CProgramCode(const CProgramCode&) = delete;
        CProgramCode& operator=(const CProgramCode&) = delete;

    private:
        CLuaBounds* m_pBounds;
        bool m_bWasScriptCode;
    };

    // A new state under the bounds, no library opened.
    static lua_State* NewState();
    // Replaces the opened library functions that work or call back inside
    // one call: find, match, gmatch and gsub count their matching steps
    // against the budget, and gsub the bytes it makes as it makes them;
    // table.sort, insert, concat, maxn, unpack and string.byte are charged
    // by their length, sorts of long strings and concat also by the bytes
    // they read, rep, format, sub, lower, upper and reverse by the bytes
    // they make (also when the string is there already), collectgarbage by
    // the state's size (the options that tune the collector are refused);
    // table.insert refuses positions outside 1 .. #t + 1; print writes its
    // line within the scripts' share of messages (ScriptLog.h); print,
    // tostring, gsub, table.sort, coroutine.resume and coroutine.wrap check
    // the stack at every call.
    static void GuardLibraries(lua_State* L);

    // lua_pcall of the function below the arguments, as a runner call:
    // refused with an error (nothing runs) when nested too deep, out of
    // stack or once the entry's budget is spent.
    static int Call(lua_State* L, int nArgs, int nResults);
    // Whether script code may nest one more C call here; always for a state
    // without bounds.
    static bool HasStackRoom(lua_State* L);
    // Charges work that a program function does for a script inside one
    // call to the running entry's budget: false, and the budget spent, when
    // it does not fit. Nothing is charged outside an entry.
    static bool Charge(lua_State* L, long long nInstructions);
    // A binding method's call: kBindingCallCost and its string arguments.
    static bool ChargeCall(lua_State* L);
    // What Charge would still accept.
    static long long InstructionsLeft(lua_State* L);
    // The bytes script code may still allocate here.
    static size_t MemoryLeft(lua_State* L);
    // A full collection charged by the state's size; false (nothing done)
    // when that does not fit in the budget.
    static bool Collect(lua_State* L);
    // Charges what a full collection costs without running one: for work
    // that runs at most one cycle of the collector.
    static bool ChargeCollection(lua_State* L);

private:
    CLuaBounds() = default;

    // The bounds of a state made by NewState, else null.
    static CLuaBounds* Of(lua_State* L);
    static void* Allocate(void* pUserData, void* pBlock, size_t oldSize, size_t newSize);
    static void CountInstructions(lua_State* L, lua_Debug* pDebug);
    static int PushStackRoom(lua_State* L);
    // The start of a host entry: a new budget.
    void StartEntry(lua_State* L);
    bool HasStackRoomHere() const;
    bool IsBudgetSpent() const;
    bool IsOverTime();
    const char* SpentText() const;
    long long CollectionCost() const;
    // The collector's pause for the state's size, set when it changes.
    void KeepCollectorUnderCap();
    void ApplyPause(lua_State* L);

    size_t m_nBytes = 0;
    size_t m_nBlocks = 0;
    // Set once the state exists: lua_close frees its last block, and these
    // bounds with it.
    lua_State* m_pState = nullptr;
    bool m_bScriptCode = false;
    int m_nEntries = 0;
    int m_nNesting = 0;
    long long m_nInstructions = 0;
    bool m_bOverBudget = false;
    bool m_bOverTime = false;
    // Performance counter ticks of the time limit, and when to look at the
    // processor time next; that time when first looked at, else -1.
    long long m_nLimitTicks = 0;
    long long m_nTimeCheck = 0;
    long long m_nProcessorStart = -1;
    bool m_bCollectionDue = false;
    int m_nPause = 0;
    // The lowest address script code may reach: the thread's stack base
    // plus the reserve.
    const char* m_pStackFloor = nullptr;
};
