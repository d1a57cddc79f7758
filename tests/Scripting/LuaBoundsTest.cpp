#include "Scripting/LuaBounds.h"

#include "Tuning/TuningControl.h"

#include "ScriptedUnits.h"

namespace
{
// How a case's script runs: as the script text, or through the runner of
// the function it defines.
enum class ERunner
{
    Text,
    Init,
    Render,
    CameraChanged,
    Units,
};

struct BoundsCase
{
    ERunner runner;
    const char* script;
    // A line the log must hold; "" where the script itself catches what
    // stopped it.
    const char* logLine;
};

void PrintTo(const BoundsCase& c, std::ostream* os)
{
    *os << c.script;
}

class LuaBoundsTest : public ScriptedUnits, public ::testing::WithParamInterface<BoundsCase>
{
protected:
    void SetUp() override
    {
        ScriptedUnits::SetUp();
        m_pProxy->SetTuningControl(&m_Tuning);
    }

    TuningControl m_Tuning;
};

// Scripts that, without the bounds, killed the process (stack overflow),
// hung it or took all its memory.
const BoundsCase kCases[] = {
    // The machine stack, through our own frames.
    {ERunner::Text, "local function r() load(r) end pcall(load, r)", ""},
    {ERunner::Text, "local function r() local f, e = load(r) if e then error(e, 0) end end r()",
     "LUA: C stack overflow"},
    {ERunner::Text,
     "function F(v) Proxy:RegisterInCtrl('v', 't', true, 'F') end Proxy:RegisterInCtrl('v', 't', true, 'F')",
     "LUA: script calls nested too deep"},
    // Through the library alone.
    {ERunner::Text, "local function f() return coroutine.resume(coroutine.create(f)) end f()", ""},
    {ERunner::Text,
     "local function f() local ok, e = coroutine.resume(coroutine.create(f)) if not ok then error(e, 0) end end f()",
     "LUA: C stack overflow"},
    {ERunner::Text, "local function f() return coroutine.wrap(f)() end f()", "C stack overflow"},
    {ERunner::Text, "local function f(s) return (s:gsub('.', f)) end f('a')", "C stack overflow"},
    {ERunner::Text, "local function f(a, b) table.sort({3, 2, 1}, f) return a < b end f(1, 2)", "C stack overflow"},
    {ERunner::Text, "local t = setmetatable({}, {__tostring = print}) print(t)", "C stack overflow"},
    // tostring is put back for the checks after the case.
    {ERunner::Text, "local keep = tostring tostring = print local ok, e = pcall(print, 1) tostring = keep error(e, 0)",
     "C stack overflow"},
    // Checked by the hook alone.
    {ERunner::Text,
     "local t = setmetatable({}, {__tostring = function(t) return string.format('%s', t) end}) tostring(t)",
     "C stack overflow"},
    // Time, in every runner.
    {ERunner::Text, "while true do end", "LUA: [string \"test\"]:1: instruction budget of 10000000 exceeded"},
    {ERunner::Text, "while true do pcall(function() while true do end end) end", "instruction budget"},
    {ERunner::Text, "local t = setmetatable({}, {__tostring = tostring}) tostring(t)", "instruction budget"},
    // Few instructions, each copying a large string.
    {ERunner::Text, "local s for i = 1, 1e9 do s = string.rep('x', 65536) .. i end", "instruction budget"},
    {ERunner::Init, "function Proxy:Init() while true do end end", "LUA: [string \"test\"]:1: instruction budget"},
    {ERunner::Render, "function Proxy:Render() while true do end end",
     "Proxy:Render() failed : [string \"test\"]:1: instruction budget"},
    {ERunner::CameraChanged, "function Proxy:CameraChanged() while true do end end", "instruction budget"},
    {ERunner::Text, "function F() while true do end end Proxy:RegisterInCtrl('v', 't', true, 'F')",
     "Error while updating ctrl values (coroutine F_coroutine)."},
    {ERunner::Units, "function Diver1:Loop() while true do end end Diver1:AddCoroutine('Loop')",
     "Error while updating units (coroutine Diver1_coroutine2)."},
    // Memory.
    {ERunner::Text, "local t = {} while true do t[#t + 1] = string.rep('x', 65536) .. #t end",
     "LUA: not enough memory"},
    {ERunner::Text, "Hoard = string.rep('x', 2 ^ 30)", "LUA: not enough memory"},
    {ERunner::Render,
     "function Proxy:Render() Hoard = {} for i = 1, 1e9 do Hoard[i] = string.rep('y', 1e6) .. i end end",
     "Proxy:Render() failed : not enough memory"},
};

TEST_P(LuaBoundsTest, AScriptOverItsBoundsEndsInALoggedError)
{
    const BoundsCase& c = GetParam();
    LogCapture log;
    Run(c.script);
    switch (c.runner)
    {
    case ERunner::Text:
        break;
    case ERunner::Init:
        EXPECT_FALSE(m_pProxy->RunInit());
        break;
    case ERunner::Render:
        m_pProxy->Render();
        break;
    case ERunner::CameraChanged:
        m_pProxy->OnCameraChanged(L);
        break;
    case ERunner::Units:
        m_pUnits->Update(L);
        break;
    }
    if (*c.logLine)
    {
        EXPECT_TRUE(log.Contains(c.logLine)) << log.Text();
    }
    // Values registered by the script run again on a change.
    m_pProxy->UpdateCtrlValues(L);
    // The program goes on, and so does the state.
    EXPECT_EQ(lua_gettop(L), 0);
    Run("Hoard = nil collectgarbage()");
    EXPECT_TRUE(
        Run("Alive = #string.rep('z', 1000) + select('#', coroutine.resume(coroutine.create(function() end)))"));
    EXPECT_EQ(Eval("return Alive"), "1001");
}

INSTANTIATE_TEST_SUITE_P(Scripts, LuaBoundsTest, ::testing::ValuesIn(kCases));

class LuaBoundsBudgetTest : public ScriptedScene
{
};
}

// Each runner call starts a new budget: two frames of 0.6 budgets each
// pass (a loop step is two instructions).
TEST_F(LuaBoundsBudgetTest, EachRunnerCallHasItsOwnBudget)
{
    ASSERT_TRUE(Run("Frames = 0 function Proxy:Render() local n = 0 for i = 1, 3000000 do n = n + 1 end "
                    "Frames = Frames + 1 end"));
    LogCapture log;
    for (int i = 0; i < 2; ++i)
        m_pProxy->Render();
    EXPECT_EQ(Eval("return Frames"), "2");
    EXPECT_EQ(log.Text(), "");
    // One call of both frames' work is over.
    EXPECT_FALSE(Run("local n = 0 for i = 1, 6000000 do n = n + 1 end"));
    EXPECT_TRUE(log.Contains("instruction budget"));
}
