#include "Scripting/LuaBounds.h"

#include "ScriptedUnits.h"

#include <string>

namespace
{
// An xpcall of a function the entry's bounds stop, and a handler of 10^8
// steps that counts them in Reached. LuaJIT called the handler inside the
// count hook, where no hook fires: it ran all its steps, and a handler that
// never ended held the program for ever.
const char* const kCounting = "function(e) for i = 1, 1e8 do Reached = i end end";

struct HandlerCase
{
    // Made outside the bounds.
    const char* setup;
    // Runs the xpcall, given the handler's text.
    std::string script;
    // What the entry's runner logs.
    const char* logLine;
};

class LuaBoundsHandlerTest : public ScriptedUnits
{
protected:
    // The scene's xpcall's answer, as text.
    std::string Answer(const std::string& call)
    {
        const std::string show = "local function show(...) local t = {} for i = 1, select('#', ...) do "
                                 "t[i] = tostring((select(i, ...))) end return table.concat(t, ' ') end ";
        if (!Run(show + "Answer = show(" + call + ")"))
            return "not run";
        return Eval("return Answer");
    }
};
}

// The handler runs once the error has left the hook, under the entry's
// bounds: an entry whose budget or time is spent runs none of it, in each
// kind of runner.
TEST_F(LuaBoundsHandlerTest, AHandlerRunsUnderItsEntrysBounds)
{
    const std::string loop = "xpcall(function() while true do end end, " + std::string(kCounting) + ")";
    const HandlerCase cases[] = {
        {"", loop, "LUA: [string \"test\"]:1: instruction budget"},
        {"", "function Proxy:Render() " + loop + " end", "Proxy:Render() failed : [string \"test\"]:1: instruction"},
        {"", "function Diver1:Loop() " + loop + " end Diver1:AddCoroutine('Loop')",
         "Error while updating units (coroutine Diver1_coroutine2)."},
        // Slow instructions, which only the time limit stops; a few
        // seconds of them run out should it never come.
        {"S = string.rep('x', 3e7) for i = 1, 16 do collectgarbage() end",
         "xpcall(function() for i = 1, 1000 do local b = S < S end end, " + std::string(kCounting) + ")",
         "LUA: [string \"test\"]:1: time limit"},
    };
    for (const HandlerCase& c : cases)
    {
        ASSERT_EQ(Eval("Reached = nil function Proxy:Render() end " + std::string(c.setup)), "nil");
        LogCapture log;
        Run(c.script);
        m_pProxy->Render();
        m_pUnits->Update(L);
        EXPECT_TRUE(log.Contains(c.logLine)) << c.script << "\n" << log.Text();
        EXPECT_EQ(Eval("return Reached"), "nil") << c.script;
        EXPECT_TRUE(Run("S = nil Alive = true")) << c.script;
    }
}

// xpcall answers as LuaJIT's own: f's results after true, else false and
// the handler's first result; the arguments after the handler go to f; a
// handler that fails or yields gives "error in error handling", and an allocation
// refused is passed on without the handler. Where LuaJIT's answer comes
// from running the handler before the stack unwinds, it answers as Lua
// 5.1's: an xpcall inside the handler (LuaJIT's found itself in error
// handling) and a stack overflow (LuaJIT's had no room) reach its handler.
TEST_F(LuaBoundsHandlerTest, XpcallAnswersAsLuaJITs)
{
    const struct
    {
        const char* call;
        const char* answer;
    } cases[] = {
        {"xpcall(function(...) return 'fish', ... end, error, 1, nil, 'weed')", "true fish 1 nil weed"},
        {"xpcall(function() end, error)", "true"},
        {"xpcall(error, function(e) return 'caught ' .. e, 'more' end, 'rocks', 0)", "false caught rocks"},
        {"xpcall(error, function(e) return type(e) end, {})", "false table"},
        {"xpcall(error, function() end, 'fish')", "false nil"},
        {"xpcall(error, function() error('again') end, 'fish')", "false error in error handling"},
        {"xpcall(error, function(e) return select(2, xpcall(error, function(f) return e .. f end, 'weed', 0)) end, "
         "'fish', 0)",
         "false fishweed"},
        {"xpcall(function() local function r() return 1 + r() end return r() end, function(e) return 'caught' end)",
         "false caught"},
        {"xpcall(string.rep, function() return 'caught' end, 'x', 2 ^ 30)", "false not enough memory"},
        {"pcall(xpcall, print)", "false bad argument #2 to '?' (function expected, got no value)"},
        {"pcall(xpcall, print, 1)", "false bad argument #2 to '?' (function expected, got number)"},
        // f yields from a coroutine, and its error after the resume reaches
        // the handler.
        {"(function() local co = coroutine.wrap(function() return xpcall(function() coroutine.yield('fish') "
         "error('weed', 0) end, function(e) return 'caught ' .. e end) end) return co(), co() end)()",
         "fish false caught weed"},
        // A handler that yields fails, as LuaJIT's calls it from C.
        {"(function() local co = coroutine.wrap(function() return xpcall(error, function(e) "
         "coroutine.yield('fish') return 'caught' end, 'weed') end) return co() end)()",
         "false error in error handling"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Answer(c.call), c.answer) << c.call;
}

// The handler is called from C, a call that nests: where the guarded
// coroutine.resume finds no room, xpcall calls none and answers as for a
// handler that failed.
TEST_F(LuaBoundsHandlerTest, NoHandlerIsCalledWithoutStackRoom)
{
    ASSERT_TRUE(Run("Tried, Handled = false, false local function f() "
                    "local ok = coroutine.resume(coroutine.create(f)) "
                    "if not ok and not Tried then Tried = true "
                    "Answer = select(2, xpcall(error, function() Handled = true end, 'fish')) end end f()"));
    EXPECT_EQ(Eval("return Tried and Handled"), "false");
    EXPECT_EQ(Eval("return Answer"), "error in error handling");
}

// LuaJIT runs finalizers where no hook fires: a script cannot give its
// objects one, as what it sees of their metatable is their class's methods.
TEST_F(LuaBoundsHandlerTest, AScriptGivesNoObjectAFinalizer)
{
    EXPECT_TRUE(Run("for _, class in ipairs({lua_Object, lua_Scene, Unit}) do "
                    "local m = getmetatable(class.new()) rawset(m, '__gc', function() Finalized = true end) end"));
    ASSERT_EQ(Eval("collectgarbage() collectgarbage() return Finalized"), "nil");
}
