#pragma once
// The bounds scene scripts run under, so that whatever a script does costs
// at most a logged Lua error and a stutter of a few frames, never the
// program:
// - Memory: script code allocates under a cap of kMemoryCap bytes for the
//   whole state; an allocation over it fails, which Lua raises as "not
//   enough memory". The collector's pause keeps the start of its next cycle
//   under the cap, and a refused allocation that would fit the cap has the
//   state collected in full once its runner call ends (whatever was refused
//   after it), so what the script dropped comes back.
// - Time: each host entry (CEntry: the script text with its compile,
//   RunInit, Render, OnCameraChanged, the units' update, a walk of the
//   control values) has one budget of kInstructionBudget instructions that
//   all its runner calls (Call) share, counted by a hook with the JIT
//   compiler off (compiled code calls no hooks). Work done inside one call,
//   where the hook does not count, is charged by its size: what script code
//   allocates (kBlockCost a block, kInstructionsPerAllocatedByte a byte),
//   the library functions that work through a string or a table
//   (GuardLibraries), full collections, the chunks scripts compile (Load)
//   and every binding call (ChargeCall). A budget takes at most about 30 ms.
//   Whatever its instructions cost, an entry also ends at a time limit of
//   kEntryMilliseconds of its thread's processor time: a watchdog thread
//   (ScriptWatchdog.h) then has the hook fire at the next instruction, so
//   that no entry runs past the limit by more than one instruction or one
//   library call (a compare of two 30 MB strings, next over the empty slots
//   of a large table, each milliseconds). The watchdog sets the hook with
//   the entry's thread stopped: LuaJIT's lua_sethook rewrites the hook mask
//   byte from what it read, and a store of it across the thread's own, as
//   a hook call begins or ends, would leave the mask's hook-active flag set
//   and no hook would run again (ScriptWatchdog.h says why each order is
//   safe stopped). Each entry also starts by clearing that flag, should
//   anything have left it set. A compile reads its text in
//   pieces and stops at the piece after. Over the budget or the limit the
//   script stops with an error, every further instruction raises and the
//   entry's further runner calls are refused, so that a script catching the
//   error still ends. Runner calls nest at most kMaxNesting deep.
// - What one entry can make: what an entry allocates is charged before it
//   is made where that can be known (the library functions that make
//   strings pay for their result first, Prepay), and a block the budget
//   cannot pay for, new or growing (a table's array or hash part, LuaJIT's
//   string buffer or string table, a string), is refused as "not enough
//   memory" before it is made; one of at most kSmallBlockBytes is made, and
//   the entry ends on its budget at the next instruction. A refused store
//   leaves its table as it was, every key readable: a rehash makes its new
//   hash part before it grows the array part (our patch of LuaJIT; the old
//   hash part's integer keys below the new size read nil). The collector's
//   own halving of the string table, in whatever step of script code ends
//   its cycle, is neither charged nor refused but by the cap; a new block
//   of that size which turns out to be no halving (a string of the script's)
//   is charged at the next allocation instead, made even where the budget
//   cannot pay, and the entry then ends on its budget. A scene's own
//   script, a few KB that move about a hundred objects, needs a small part
//   of each of these limits:
//   - a string of at most 2^20 bytes (1 MB) from string.rep where LuaJIT's
//     string buffer first grows to hold it (8 a byte in all), and about
//     2.4 MB however large the buffer already is (4 a byte); a gsub result
//     of about 1.1 MB (9 a byte: its blocks, the joined result and the
//     copying);
//   - a table's array filled in one entry from empty: 2^17 = 131,072
//     elements. Over any number of entries an array grows to 2^18 =
//     262,144 elements and no further, however it is filled: an array
//     part of 4 MB, grown or made anew by a rehash, costs more than a
//     budget;
//   - a table's hash part filled in one entry from empty: 2^15 = 32,768
//     keys; over any number of entries kLargestHashPart = 2^16 = 65,536
//     keys (1.5 MB), also those stored downwards into an array from above
//     its end, which stay in the hash part;
//   - number keys that share one chain in every such hash part: LuaJIT
//     hashes a number from its two halves, unseeded, and a script with the
//     bit library makes 65,536 of them in one entry. A lookup walks the
//     chain within its one instruction, and a frame that stores them ends
//     on the time limit; the store that doubles the hash part reinserts
//     every key without a lookup, in time that grows with their number
//     alone (our patch of LuaJIT, scripts/deps-patches/luajit). The longest
//     single store of them takes 1 to 15 ms by the machine's load (key
//     32,769; of ordinary keys 1 to 8 ms, more under load too), where
//     reinserting each by a lookup took 844 ms (SceneScriptBench);
//   - a script object's fields, a table of the object's own (LuaClass.h):
//     each store is charged as a binding call and grows the table as a
//     store of script code would, so that they stop at a table's limits
//     above, 2^18 array fields or kLargestHashPart keys (ScriptBindingsBench:
//     a state of 2.1 or 1.6 MB). A growth the budget cannot pay for ends the
//     entry on the budget's error, raised by the store's wrapper, rather
//     than on "not enough memory";
//   - script text of kInstructionBudget / kCompileCostPerByte = 312,500
//     bytes compiles, the scene's own text too: the compile charge is the
//     size limit of a chunk. What the text then does shares the rest of the
//     budget: 7,975 function definitions of 31 bytes (247,225 bytes) run
//     whole, and a text of 312,500 bytes can only be a comment;
//   - the strings the state holds: LuaJIT's string table doubles as they
//     grow in number, and its doubling past 2^18 = 262,144 strings, to
//     4 MB, costs more than a budget: from there each entry of script code
//     that makes a new string ends on "not enough memory" until program
//     code makes one (its blocks are not charged) or strings are dropped.
//   The memory cap is so reached only over dozens of entries.
// - Machine stack: script code that nests C calls (coroutines, callbacks of
//   library functions, loaders, bindings) gets "C stack overflow" once it
//   has used kStackRoom bytes below its entry's start, or less than
//   kStackReserve bytes of the thread's stack are left. The hook checks
//   every kHookPeriod instructions; the library functions that call back
//   without running script code in between check at every call.
// - Log: each entry has one quota of the main log (ScriptLog.h).
//
// Loops of program code that call a function again and again: a library
// function called from program code (gcinfo, math.random) runs no
// instruction, so neither the count nor the watchdog's hook is reached
// until the loop ends. Each such call is charged kCallbackCost, a charge
// that checks the entry's budget and time first and ends the loop with the
// entry's error once it is spent: load's reader (also its piece's bytes),
// gsub's replacement (a function, or a table read with its __index) and
// print's tostring of each value. table.sort calls the script's order
// function, or the __lt of the tables it sorts, from a script function,
// whose instructions the count and the watchdog see at each comparison;
// string.format gets only strings and numbers to write with %s or %q:
// every other value is made text first, in its order, through its
// __tostring as it is when format comes to it, each call also charged
// kCallbackCost, and format gets no value past the first it raises at.
// The host's loops over the units, their coroutines and the control values
// make runner calls (Call), refused once the entry is spent, and their
// numbers are capped (UnitManager.h, Unit.h, LuaProxy.h).
//
// A `..` calls its operands' __concat from within its one instruction, at
// most kMostConcatCalls times, and a library function there runs no
// instruction: the count and the time limit stop it only after the last.
// The costliest is next over the emptied slots of the largest table the
// bounds let a script make: with every call so, one `..` takes 15 to
// 50 ms over an array of 2^18 slots and 5 to 20 ms over a hash part of
// kLargestHashPart slots, by the machine's load (SceneScriptBench), by
// which an entry can run past its time limit.
//
// Where LuaJIT runs code that no hook can reach, and why no script code
// runs there:
// - The count hook (CountInstructions) runs with the hook-active flag set.
//   The errors it raises (the budget's, the time limit's, the stack's) go
//   through lj_err_run, which calls the handler of the nearest xpcall, or
//   of a lua_pcall given one, right there, before the stack unwinds and
//   with the flag still set: a handler there ran unbounded, for ever if it
//   looped. The scene's xpcall (GuardLibraries) gives LuaJIT a handler of
//   its own, a few instructions that keep the error, and calls the
//   script's handler once the stack has unwound, as script code that the
//   count and the time limit see; what that handler sees of the stack (a
//   traceback) so starts at itself. Program code passes lua_pcall no
//   handler, and must not: it would run there too. The hook's error names
//   the line of the innermost script function, past the guards' own and
//   the bindings' wrappers (LuaWrapRaising), found in one walk down the
//   frames (luaJIT_getstacknext, our patch of LuaJIT). A walk from the top
//   for each level grew with the square of a chain of pcalls: a frame that
//   looped on 20,000 of them ending in a guard took 706 to 832 ms where one
//   ending in a script function took 140 to 177 ms; both now end at the
//   time limit as other frames do, 108 to 129 ms after they began and
//   later as the machine's load grows (SceneScriptBench).
// - An error while an error is handled: LuaJIT answers "error in error
//   handling" and calls nothing.
// - A hook within a hook: LuaJIT calls none while the flag is set, and the
//   state's one hook is the program's (the debug library is not opened).
// - Finalizers (__gc, from a collection step anywhere or from lua_close)
//   run with the flag set. LuaJIT finalizes only userdata here (no table's;
//   cdata needs the ffi library, which is not opened); scripts make no
//   userdata (newproxy is removed) and cannot set one's metatable
//   (setmetatable takes tables; the bindings' are kept by __metatable,
//   LuaClass.h), and the bindings' __gc is program code that calls no
//   function of the state.
// - Handlers of the compiler's events (jit.attach) and the profiler's
//   callbacks (jit.profile): the jit library and require are not opened.
// - Compiled code calls no hook: the JIT compiler is off.
// - A fast function that calls a function, and a chain of them, runs
//   within the instruction that called it. Our build of LuaJIT has the
//   stack checks LuaJIT added later (scripts/deps-patches/luajit), so that
//   each keeps to the stack and a chain ends:
//   - pcall and xpcall move their arguments up one slot for their frame,
//     and a __call resolution once more: each checks the stack's room first
//     and has it grown as a call does. A chain without end (a table whose
//     __call is pcall) stops on LuaJIT's "stack overflow" at its limit of
//     65,500 slots, which the innermost pcall catches; without the checks
//     it wrote past the stack's end and ended the process. The scene's
//     pcall and xpcall are guards, script functions, so that each level of
//     a chain is counted: pcalls given to a pcall moved the rest of the
//     chain at each level, all within the one instruction that called the
//     first (20,000 of them, above). pcall's guard passes its values on as
//     a tail call; xpcall's holds them while LuaJIT's runs, so that each
//     level of a chain of xpcalls holds a copy of what it passes on: with
//     7,000 values the chain ends on LuaJIT's "stack overflow" after 7 of
//     its levels, raised in the guard and named at the guards' line, where
//     LuaJIT's xpcall would go through. A guard copies its values once as
//     it passes them on: a call of one with tens of thousands of values,
//     which only a vararg function or a coroutine passes, can end on "stack
//     overflow" there too, raised in the guard and named at its line
//     (`guards:128:` for pcall's), not the script's. A pcall that is not a
//     tail call, in a function that holds its values as `...`, keeps three
//     copies of them where LuaJIT's keeps two: it fails from 22,000 values,
//     where LuaJIT's passes 28,000.
//   - coroutine.resume and wrap's function run the coroutine on its own
//     stack. A growth of it for the values passed that is refused, at the
//     stack's limit or by the budget, is raised at the resume's line and
//     the coroutine goes on waiting; LuaJIT raised it on the coroutine,
//     which ended the entry on the resume's last value and broke the
//     coroutine. A refused growth of the resumer's stack for the values a
//     finished coroutine returns is raised at the resume too, and the
//     coroutine is dead; LuaJIT left it "suspended", and the next resume
//     called its last value.
//   - tostring calls __tostring in its own frame with its one value; the
//     scene's tostring is a guard, a script function, so that a chain of
//     them is counted.
//   - A __call resolution, or a metamethod an instruction calls, takes a
//     few of the extra slots LuaJIT keeps above the stack's limit, and what
//     it calls checks its own room: a script function as it starts, a C
//     function for 20 slots, a fast function for what it pushes. A vararg
//     function stores its frame's two slots before it checks, one past
//     those extra slots for a __newindex called at the limit: our build
//     keeps one extra slot more, as LuaJIT does since. LuaJIT's same fix
//     has call_init (lj_dispatch.c) ask for that slot too; ours does not,
//     as only call hooks and the JIT compiler reach it, which the scene's
//     state has neither of (scripts/deps-patches/luajit/stack-room.patch).
//   The native fuzz build (`make fuzz`) links a LuaJIT built without the
//   sanitizers: a write of LuaJIT's own past its stack shows there only as
//   a crash, not as the sanitizer's report.
//
// Only script code is bounded. Program code between (a binding method, a
// runner's own stack work) allocates freely and is never interrupted: an
// error raised there would cross C++ frames (LuaClass.h). Its time counts
// toward the entry's limit, which then refuses the entry's further runner
// calls.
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
// thread only: the stack measured and the processor time counted are those
// of the thread that made the state. Each bounded state has a watchdog
// thread of its own while it lives (64 KB of stack, asleep while no entry
// runs for a second).

#include <lua.hpp>

#include <cstddef>
#include <memory>

class CScriptWatchdog;

class CLuaBounds
{
public:
    // A scene script's state holds about 70 KB once its scene is bound.
    static constexpr size_t kMemoryCap = 64u << 20;
    // 20 to 30 ms of the interpreter here, more under load
    // (SceneScriptBench), well within the time limit; the frame of a script
    // that reads and moves a hundred objects takes about 34,000, so a
    // budget holds about 290 of them.
    static constexpr int kInstructionBudget = 10000000;
    static constexpr int kHookPeriod = 1000;
    // A binding reads a string argument at about eight bytes in the time of
    // one instruction.
    static constexpr size_t kBytesPerInstruction = 8;
    // What script code allocates, per new block and per byte a block grows
    // to: a table made and dropped takes the time of about 230
    // instructions, one kept about 300, and memory new to the process about
    // 2 a byte (its first touch, under Wine here; SceneScriptBench). A
    // budget so makes at most about 2.5 MB (the limits above), and the
    // memory cap is reached over a few dozen entries.
    static constexpr int kBlockCost = 100;
    static constexpr int kInstructionsPerAllocatedByte = 4;
    // A block the budget cannot pay for is refused unless it costs at most
    // one hook period, the instructions the count lets pass between its
    // looks: a table, a closure, a short string.
    static constexpr size_t kSmallBlockBytes = (kHookPeriod - kBlockCost) / kInstructionsPerAllocatedByte;
    // The most slots a table's hash part has, over any number of entries:
    // the doubling to 2^17 slots of 24 bytes, 3 MB, costs more than a budget.
    static constexpr int kLargestHashPart = 1 << 16;
    // Covers what script code can nest within one hook period (about 45 KB
    // on the deepest path the hook alone checks), and the error's way out.
    static constexpr size_t kStackReserve = 256u << 10;
    // 1,600 nested coroutines, or a hundred nested gsub callbacks
    // (SceneScriptBench). Nesting that reached the thread's whole stack
    // kept more coroutines than a budget can make, and took longer than the
    // time limit.
    static constexpr size_t kStackRoom = 128u << 10;
    static constexpr int kMaxNesting = 16;
    // Processor time of the entry's thread from when the watchdog first
    // sees it (ScriptWatchdog.h), which a loaded machine does not stretch:
    // unloaded, an entry ends 100 to 125 ms after it began, a stutter of a
    // few frames, and what only the limit ends takes 109 to 111 ms
    // (SceneScriptBench); both grow with the machine's load. An entry
    // within its budget takes at most about 30 ms.
    static constexpr int kEntryMilliseconds = 100;
    // A binding method's own work, besides its string arguments: a call
    // takes the time of 75 to 100 instructions (SceneScriptBench).
    static constexpr int kBindingCallCost = 100;
    // A script object a constructor makes (lua_Object()), besides the call:
    // its userdata, its table of fields and the program's object, made as
    // program code, each charged as a block of script code's with its
    // collection. One made and dropped takes the time of 280 to 490
    // instructions, the call's included (SceneScriptBench).
    static constexpr int kNewObjectCost = 3 * kBlockCost;
    // A call program code makes to a script's or a library's function from
    // one of the loops above, besides what the function runs: a match of
    // gsub replaced by a library function takes the time of 40 to 210
    // instructions all told, mostly under 100 (SceneScriptBench, on a
    // loaded machine).
    static constexpr int kCallbackCost = 100;
    // The most calls of __concat one `..` makes: once per operand after the
    // first, and LuaJIT's parser, which nests a level for each `..`, takes
    // at most 198 operands (its limit of 200 syntax levels).
    static constexpr int kMostConcatCalls = 197;
    // A full collection, per block the state holds and per bytes it holds:
    // a string takes the time of up to 170 instructions to collect, other
    // objects 5 to 20, and tables' slots about one per 20 bytes. At 50 a
    // block one collection holds the program at most about 50 ms, and a
    // state of up to about 150,000 blocks can collect in an entry.
    static constexpr int kCollectionCostPerBlock = 50;
    static constexpr size_t kBytesPerCollectionInstruction = 16;
    // Compiling takes the time of up to about 34 instructions per byte of
    // source (SceneScriptBench); a chunk is charged so before it compiles.
    static constexpr long long kCompileCostPerByte = 32;

    static const char* const kStackOverflow;
    static const char* const kNestedTooDeep;
    // "instruction budget of 10000000 exceeded"
    static const char* const kBudgetExceeded;
    // "time limit of 100 ms exceeded"
    static const char* const kTimeExceeded;
    // The name the bindings' own Lua functions compile under (the wrappers
    // of LuaWrapRaising, the units' coroutine maker), which the hook's
    // error looks past as it does past the guards' functions.
    static const char* const kBindingsChunk;

    // One budget, time limit and log quota for every runner call made while
    // it lives; entries made inside one share its own.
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

        // Pops a key and a value and stores them raw in the table at the
        // stack index as the code that called the program's function would:
        // from script code charged and refused as its own store. 0, else
        // the error's status with its message pushed.
        int RawSetAsCaller(int index) const;

    private:
        lua_State* m_pState;
        CLuaBounds* m_pBounds;
        bool m_bWasScriptCode;
    };

    // A new state under the bounds, no library opened.
    static lua_State* NewState();
    // Replaces the opened library functions that work or call back inside
    // one call: find, match, gmatch and gsub count their matching steps
    // against the budget, and gsub the bytes it makes and their allocation
    // before each part is made; table.sort, insert, concat, maxn, unpack
    // and string.byte are charged by their length, sorts of strings and
    // concat also by the bytes they read and concat by the numbers it
    // writes; rep (its separators too), format, sub, lower, upper, reverse
    // and concat by the bytes they make and the result's allocation
    // (Prepay), before they make it and also when the string is there
    // already; collectgarbage by the state's size (the options that tune the
    // collector are refused); format checks its arguments as LuaJIT's does
    // and makes text of every value it writes but strings and numbers first
    // (above), calling a __tostring as LuaJIT's does (from C: it cannot
    // yield), and answers as LuaJIT's, with as many values; table.insert
    // refuses positions outside 1 .. #t + 1; print writes its line to the
    // main log within the scripts' share of messages (ScriptLog.h), each
    // NUL, which the log cannot hold, as its escape \0; xpcall calls its
    // handler once the error's stack has unwound (above), from C as LuaJIT's
    // does (one that yields fails), and answers as LuaJIT's, but as Lua
    // 5.1's where LuaJIT's handling in place showed (an xpcall within the
    // handler, which LuaJIT's found in error handling, and a stack overflow,
    // where it had no room to call the handler); pcall passes its values on
    // to LuaJIT's from a script function; print, tostring, gsub, table.sort,
    // coroutine.resume and coroutine.wrap check the stack at every call.
    static void GuardLibraries(lua_State* L);

    // lua_pcall of the function below the arguments, as a runner call:
    // refused with an error (nothing runs) when nested too deep, out of
    // stack or once the entry's budget or time is spent.
    static int Call(lua_State* L, int nArgs, int nResults);
    // Whether script code may nest one more C call here; always for a state
    // without bounds.
    static bool HasStackRoom(lua_State* L);
    // Charges work that a program function does for a script inside one
    // call to the running entry's budget: false, and the budget spent, when
    // it does not fit or the entry's time is up. Nothing is charged outside
    // an entry.
    static bool Charge(lua_State* L, long long nInstructions);
    // The error for a refused charge, as the hook words it: kTimeExceeded
    // when the time limit ended the entry, else kBudgetExceeded. Every
    // refusal words its error here, also one that comes after the time
    // limit passed and before the hook stopped the script.
    static const char* SpentError(lua_State* L);
    // Charges the allocation of a block of nBytes that a library function
    // is about to make for a script, as the allocator would charge it, before
    // anything is made: false as Charge. Script code's next new blocks
    // charge nothing until that much is used (what is not, as when the
    // string is there already, is kept until the entry ends). A block over
    // what the state has left is not charged: the cap refuses it.
    static bool Prepay(lua_State* L, size_t nBytes);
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
    // Compiles a chunk's text as luaL_loadbuffer does (0 and the function
    // pushed, else a status and the message pushed), charged
    // kCompileCostPerByte a byte first and stopped with the entry's error
    // once the entry is spent while it compiles.
    static int Load(lua_State* L, const char* text, size_t length, const char* chunkName);

private:
    enum EStop
    {
        STOP_NONE,
        STOP_BUDGET,
        STOP_TIME,
    };

    // A chunk's text as the compiler reads it.
    struct CompileText
    {
        const char* pText;
        size_t nLeft;
        CLuaBounds* pBounds;
        bool bCut;
    };

    // The name GuardLibraries compiles its functions under.
    static const char* const kGuardsChunk;

    CLuaBounds() = default;

    // The bounds of a state made by NewState, else null.
    static CLuaBounds* Of(lua_State* L);
    static void* Allocate(void* pUserData, void* pBlock, size_t oldSize, size_t newSize);
    static void CountInstructions(lua_State* L, lua_Debug* pDebug);
    // The place of the innermost script function, where the hook's error is
    // raised: a guard's function (xpcall's, sort's order) or a binding's
    // wrapper may be running.
    static void PushScriptWhere(lua_State* L);
    // Script code's allocation of a block, new or growing, to nBytes:
    // false when it is refused, the budget then spent.
    bool ChargeAllocation(bool bNew, size_t nBytes);
    // Follows the size of LuaJIT's string table through each allocator
    // call, and charges a block taken for its shrink that was none.
    void FollowStringTable(const void* pBlock, size_t oldSize, size_t newSize);
    // Whether a new block may be the collector's shrink of the string
    // table, made uncharged.
    bool MayShrinkStringTable(const void* pBlock, size_t newSize) const;
    static int PushStackRoom(lua_State* L);
    static const char* ReadPiece(lua_State* L, void* pData, size_t* pSize);
    // The start of a host entry: a new budget, time and log quota.
    void StartEntry(lua_State* L);
    void EndEntry(lua_State* L);
    bool HasStackRoomHere() const;
    // Whether the entry's budget or time is spent; the first to run out is
    // kept as the reason.
    bool IsSpent();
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
    // Charged by Prepay and not yet used by an allocation.
    long long m_nPrepaid = 0;
    EStop m_eStop = STOP_NONE;
    std::unique_ptr<CScriptWatchdog> m_pWatchdog;
    bool m_bCollectionDue = false;
    int m_nPause = 0;
    // LuaJIT's string table, first of 256 slots; the new block the last
    // allocator call made (0 for none), and that block again while it may
    // be the table's shrink, uncharged.
    size_t m_nStringTableBytes = 256 * sizeof(void*);
    size_t m_nJustMade = 0;
    size_t m_nUnchargedShrink = 0;
    // The lowest address script code may reach: the thread's stack base
    // plus the reserve, and in an entry also kStackRoom below its start.
    const char* m_pStackFloor = nullptr;
    const char* m_pEntryStackFloor = nullptr;
};
