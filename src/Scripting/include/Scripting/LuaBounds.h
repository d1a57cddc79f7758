#pragma once
// The bounds scene scripts run under, so that a mistake in a script costs a
// logged Lua error and never the program:
// - Memory: script code allocates under a cap of kMemoryCap bytes for the
//   whole state; an allocation over it fails, which Lua raises as "not
//   enough memory".
// - Time: each runner call (Call) gets a budget of kInstructionBudget
//   instructions, counted by a hook with the JIT compiler off (compiled code
//   calls no hooks). A library function that builds a large string runs as
//   one instruction: what script code allocates counts as one instruction
//   per kBytesPerInstruction bytes. Over the budget the script stops with an
//   error, and every further instruction raises until the call returns, so
//   that a script catching the error still ends. Runner calls made inside
//   one share its budget and nest at most kMaxNesting deep.
// - Machine stack: script code that nests C calls (coroutines, callbacks of
//   library functions, loaders, bindings) gets "C stack overflow" once less
//   than kStackReserve bytes of the thread's stack are left. The hook checks
//   every kHookPeriod instructions; the library functions that call back
//   without running script code in between check at every call
//   (GuardLibraries).
//
// Only script code is bounded. Program code between (a binding method, a
// runner's own stack work) allocates freely and is never interrupted: an
// error raised there would cross C++ frames (LuaClass.h).
//
//   lua_State* L = CLuaBounds::NewState();    // null when none could be made
//   ... push a function and its arguments ...
//   if (CLuaBounds::Call(L, nArgs, nResults) != 0)
//       LogPrintf(&g_MainLog, "LUA: %s\n", LuaErrorText(L, -1));
//   lua_close(L);                             // frees the bounds too
//
// A state made otherwise has no bounds: Call is lua_pcall there. Main
// thread only: the stack measured is that of the thread that made the state.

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
    // stops within a few times a loop's time, and one call can still reach
    // the memory cap (a budget's worth is 80 MB).
    static constexpr size_t kBytesPerInstruction = 8;
    // Covers what script code can nest within one hook period (about 45 KB
    // on the deepest path the hook alone checks), and the error's way out.
    static constexpr size_t kStackReserve = 256u << 10;
    static constexpr int kMaxNesting = 16;

    static const char* const kStackOverflow;
    static const char* const kNestedTooDeep;

    // A new state under the bounds, no library opened.
    static lua_State* NewState();
    // Wraps the library functions that call functions given to them (print,
    // tostring, string.gsub, table.sort, coroutine.resume and
    // coroutine.wrap) so that they check the stack at every call.
    static void GuardLibraries(lua_State* L);

    // lua_pcall of the function below the arguments, as a runner call:
    // refused with an error (nothing runs) when nested too deep or out of
    // stack.
    static int Call(lua_State* L, int nArgs, int nResults);
    // Whether script code may nest one more C call here; always for a state
    // without bounds.
    static bool HasStackRoom(lua_State* L);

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

private:
    CLuaBounds() = default;

    // The bounds of a state made by NewState, else null.
    static CLuaBounds* Of(lua_State* L);
    static void* Allocate(void* pUserData, void* pBlock, size_t oldSize, size_t newSize);
    static void CountInstructions(lua_State* L, lua_Debug* pDebug);
    static int PushStackRoom(lua_State* L);
    bool HasStackRoomHere() const;

    size_t m_nBytes = 0;
    size_t m_nBlocks = 0;
    // Set once the state exists: lua_close frees its last block, and these
    // bounds with it.
    bool m_bFreeWhenEmpty = false;
    bool m_bScriptCode = false;
    int m_nNesting = 0;
    long long m_nInstructions = 0;
    bool m_bOverBudget = false;
    // The lowest address script code may reach: the thread's stack base
    // plus the reserve.
    const char* m_pStackFloor = nullptr;
};
