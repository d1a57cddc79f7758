#include "Scripting/LuaBounds.h"
#include "Scripting/LuaClass.h"
#include "Scripting/ScriptLimits.h"
#include "Scripting/ScriptLog.h"

#include "Tuning/TuningControl.h"

#include "ScriptedUnits.h"

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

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
    Values,
};

struct BoundsCase
{
    ERunner runner;
    const char* script;
    // A line the log must hold, or one of lines parted by '|'; "" where the
    // script itself catches what stopped it.
    const char* logLine;
};

void PrintTo(const BoundsCase& c, std::ostream* os)
{
    *os << c.script;
}

// The scripted units with designer values.
class BoundedScript : public ScriptedUnits
{
protected:
    void SetUp() override
    {
        ScriptedUnits::SetUp();
        m_pProxy->SetTuningControl(&m_Tuning);
    }

    // One host entry of the runner's kind (the text runs in Run).
    void Enter(ERunner runner)
    {
        switch (runner)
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
        case ERunner::Values:
            m_pProxy->UpdateCtrlValues(L);
            break;
        }
    }

    int Number(const char* global) { return std::stoi(Eval(std::string("return ") + global)); }

    TuningControl m_Tuning;
};

class LuaBoundsTest : public BoundedScript, public ::testing::WithParamInterface<BoundsCase>
{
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
    {ERunner::Text, "local t = setmetatable({}, {__tostring = print}) print(t)", "LUA: C stack overflow"},
    // tostring is put back for the checks after the case.
    {ERunner::Text, "local keep = tostring tostring = print local ok, e = pcall(print, 1) tostring = keep error(e, 0)",
     "LUA: C stack overflow"},
    // Through format's calls of __tostring, made from C as LuaJIT's format
    // makes them.
    {ERunner::Text,
     "local t = setmetatable({}, {__tostring = function(t) return string.format('%s', t) end}) tostring(t)",
     "LUA: C stack overflow"},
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
    // Work inside one library call, which the count does not see.
    {ERunner::Text, "string.find(string.rep('a', 200), string.rep('a*', 8) .. 'b')",
     "LUA: [string \"test\"]:1: instruction budget of 10000000 exceeded"},
    {ERunner::Render, "function Proxy:Render() string.find(string.rep('a', 200), string.rep('a*', 8) .. 'b') end",
     "Proxy:Render() failed : [string \"test\"]:1: instruction budget"},
    {ERunner::Units,
     "function Diver1:Find() while true do string.find(string.rep('a', 200), string.rep('a*', 8) .. 'b') "
     "coroutine.yield() end end Diver1:AddCoroutine('Find')",
     "Error while updating units (coroutine Diver1_coroutine2)."},
    {ERunner::Text, "string.match(string.rep('a', 200), string.rep('a-', 8) .. 'b')", "instruction budget"},
    {ERunner::Text, "for w in string.gmatch(string.rep('a', 200), string.rep('a*', 8) .. 'b') do end",
     "instruction budget"},
    {ERunner::Text, "string.gsub(string.rep('a', 200), string.rep('a*', 8) .. 'b', '%0')", "instruction budget"},
    {ERunner::Text, "string.gsub(string.rep('a', 200), '(' .. string.rep('a*', 8) .. ')b', {})", "instruction budget"},
    {ERunner::Text, "while true do pcall(string.find, string.rep('a', 200), string.rep('a*', 8) .. 'b') end",
     "instruction budget"},
    {ERunner::Text, "string.find(string.rep('(', 1e5), '%b()')", "instruction budget"},
    {ERunner::Text, "string.find(string.rep('a', 1e5), '(a*)%1b')", "instruction budget"},
    {ERunner::Text, "local s = string.rep('a', 2 ^ 20) string.find(s, s:sub(2 ^ 19) .. 'b', 1, true)",
     "instruction budget"},
    {ERunner::Text, "local s = string.rep('-', 1e6) while true do loadstring(s) end", "instruction budget"},
    // next over the empty slots of a large table, milliseconds in one
    // instruction that nothing can charge: stopped by the time limit.
    {ERunner::Text,
     "local t = {} for i = 1, 5e4 do t[i] = i end for i = 2, 5e4 do t[i] = nil end while true do next(t, 1) end",
     "LUA: [string \"test\"]:1: time limit of 100 ms exceeded"},
    {ERunner::Text, "local t = {} for i = 1, 200000 do t[i] = {} end while true do collectgarbage() end",
     "instruction budget"},
    {ERunner::Text, "local t = {} for i = 1, 100000 do t[i] = i end while true do table.sort(t) end",
     "instruction budget"},
    // The bounds keep the collector's settings.
    {ERunner::Text, "collectgarbage('setpause', 1000)", "'setpause' is not available"},
    // table.insert at a position outside 1 .. #t + 1: LuaJIT moved the
    // elements towards it one at a time, making keys down to the lowest
    // 32-bit integer for 2^31 and NaN until the memory cap refused.
    {ERunner::Text, "local t = {1, 2, 3} table.insert(t, 2 ^ 31, 0)",
     "LUA: [string \"test\"]:1: bad argument #2 to 'insert' (position out of bounds)"},
    {ERunner::Text, "local t = {1, 2, 3} table.insert(t, 0 / 0, 0)", "position out of bounds"},
    {ERunner::Render, "function Proxy:Render() local t = {1, 2, 3} table.insert(t, -1e6, 0) end",
     "Proxy:Render() failed : [string \"test\"]:1: bad argument #2 to 'insert' (position out of bounds)"},
    {ERunner::Text, "local t = {1, 2, 3} table.insert(t, 5, 0)", "position out of bounds"},
    {ERunner::Text, "local t = {1, 2, 3} table.insert(t, 0, 0)", "position out of bounds"},
    {ERunner::Text, "collectgarbage('stop')", "'stop' is not available"},
    // Memory: what an entry makes is charged, a block the budget cannot pay
    // for is refused, and the cap holds whatever the budget.
    {ERunner::Text, "local t = {} while true do t[#t + 1] = string.rep('x', 65536) .. #t end", "instruction budget"},
    {ERunner::Text, "Hoard = string.rep('x', 2 ^ 30)", "LUA: not enough memory"},
    // Once the budget is spent, a string of about 180 bytes is made and the
    // next instruction stops; one of about 430 is refused.
    {ERunner::Text, "local s = string.rep('x', 150) for i = 1, 1e9 do local u = s .. i end",
     "LUA: [string \"test\"]:1: instruction budget"},
    {ERunner::Text, "local s = string.rep('x', 400) for i = 1, 1e9 do local u = s .. i end", "LUA: not enough memory"},
    {ERunner::Render,
     "function Proxy:Render() Hoard = {} for i = 1, 1e9 do Hoard[i] = string.rep('y', 1e6) .. i end end",
     "Proxy:Render() failed : not enough memory"},
};

TEST_P(LuaBoundsTest, AScriptOverItsBoundsEndsInALoggedError)
{
    const BoundsCase& c = GetParam();
    LogCapture log;
    Run(c.script);
    Enter(c.runner);
    if (*c.logLine)
    {
        std::istringstream lines(c.logLine);
        bool bHeld = false;
        for (std::string line; std::getline(lines, line, '|');)
            bHeld = bHeld || log.Contains(line);
        EXPECT_TRUE(bHeld) << c.logLine << " not in:\n" << log.Text();
    }
    // Values registered by the script run again on a change.
    m_pProxy->UpdateCtrlValues(L);
    // The program goes on, and so does the state.
    EXPECT_EQ(lua_gettop(L), 0);
    // Without a collection of its own: what the script dropped comes back.
    Run("Hoard = nil");
    EXPECT_TRUE(
        Run("Alive = #string.rep('z', 1000) + select('#', coroutine.resume(coroutine.create(function() end)))"));
    EXPECT_EQ(Eval("return Alive"), "1001");
}

INSTANTIATE_TEST_SUITE_P(Scripts, LuaBoundsTest, ::testing::ValuesIn(kCases));

// A call that works through its arguments inside one call, a library
// function or a binding: a loop of `limit` calls would end in a second or
// so without a charge for that work, and must end on its budget before.
struct WorkCase
{
    // Made outside the bounds, as the program's own data would be.
    const char* setup;
    const char* call;
    int limit;
};

void PrintTo(const WorkCase& c, std::ostream* os)
{
    *os << c.call;
}

const WorkCase kWorkCases[] = {
    {"T = {} for i = 1, 200000 do T[i] = {} end", "collectgarbage()", 50},
    {"T = {} for i = 1, 200000 do T[i] = {} end", "collectgarbage('step', 1e6)", 50},
    {"T = {} for i = 1, 2000000 do T[i] = i end", "table.sort(T)", 5},
    {"T = {} for i = 1, 2000000 do T[i] = i end", "table.insert(T, 1, i) T[#T] = nil", 200},
    {"T = {} for i = 1, 1000000 do T[i] = '' end", "table.concat(T)", 200},
    // Each number is written as text, besides its byte: one call of
    // 100,000 is more than a budget.
    {"T = {} for i = 1, 100000 do T[i] = 1 end", "table.concat(T)", 1},
    {"T = {} for i = 1, 1000000 do T[i] = i end", "table.maxn(T)", 200},
    // A string whose block is as large as the collector's shrink of
    // LuaJIT's string table (the state's 20,000 strings hold the table at
    // 2^15 slots, 256 KB): charged once what follows shows it was no shrink.
    {"T = {} for i = 1, 20000 do T[i] = 'k' .. i end A = string.rep('a', 131038)", "local s = A .. (100000 + i)", 40},
    {"T = {} for i = 1, 7999 do T[i] = i end", "unpack(T)", 20000},
    {"S = string.rep('x', 7999)", "S:byte(1, -1)", 20000},
    // A message of the main log each, left out once the scripts' share is.
    {"", "print('x')", 50000},
    // A comment is read without allocating.
    {"S = '--' .. string.rep('x', 1e6)", "loadstring(S)", 200},
    {"S = '--' .. string.rep('x', 1e6)", "local s = S load(function() local piece = s s = nil return piece end)", 200},
    {"S, P = string.rep('a', 40), string.rep('a*', 4) .. 'b'", "S:find(P)", 100},
    {"S = string.rep('a', 20000) P = S:sub(10000) .. 'b'", "S:find(P, 1, true)", 100},
    {"S = string.rep('(', 5000)", "S:find('%b()')", 100},
    {"", "Proxy:GetTime()", 200000},
    // The classes' constructors, charged as methods and the object made
    // (the budget pays for 10,000,000 / (100 + 300) calls, less the loop's
    // instructions), and the unit manager's functions, charged as methods.
    {"", "lua_Object()", 25000},
    {"Name = string.rep('u', 20000)", "UnitManager:GetUnit(Name)", 20000},
    {"Name = string.rep('x', 20000)", "MainScene:HasObject(Name)", 20000},
    // Comparisons that read a megabyte each, and of short strings, each
    // comparison reading up to 4 KB.
    {"Big = {} for i = 1, 32 do Big[i] = string.rep('x', 1e6) .. i end", "table.sort(Big)", 50},
    {"T = {} for i = 1, 1000 do T[i] = string.rep('x', 4000) .. i end", "table.sort(T)", 20},
    // Strings made that are there already: nothing is allocated.
    {"S = string.rep('x', 2 ^ 24)", "local s = string.rep('x', 2 ^ 24)", 200},
    {"S = string.rep('x', 2 ^ 20)", "local s = string.rep('', 2, S)", 100},
    {"S = string.rep('x', 2 ^ 24)", "local s = string.format('%s', S)", 200},
    {"S = string.rep('x', 2 ^ 24)", "local s = S:sub(1, -1)", 200},
    {"S = string.rep('x', 2 ^ 24)", "local s = S:lower()", 200},
    {"S = string.rep('X', 2 ^ 24)", "local s = S:upper()", 200},
    {"S = string.rep('x', 2 ^ 24)", "local s = S:reverse()", 200},
    {"T = {string.rep('x', 2 ^ 24)}", "local s = table.concat(T)", 200},
    // Bindings whose work is the scene's names or hierarchy.
    {"P = string.rep('.*', 1300) T = {}", "MainScene:FillTableWithObjectNames(T, P)", 1000},
    {"P = string.rep('.*', 1300) T = {}", "MainScene:FillTableWithGeomObjectNames(T, P)", 1000},
    {"local g = MainScene:GetGeomObject('Rock') for i = 1, 1000 do g:Clone('_' .. i, 'Marker') end "
     "M = MainScene:GetObject('Marker')",
     "M:PrintHierarchyToLog()", 5000},
    // A field stored on a script object, charged as a method.
    {"", "Proxy.x = i", 100000},
};

class LuaBoundsWorkTest : public ScriptedUnits, public ::testing::WithParamInterface<WorkCase>
{
};

TEST_P(LuaBoundsWorkTest, ALoopOfCallsEndsOnItsBudget)
{
    const WorkCase& c = GetParam();
    ASSERT_EQ(Eval(std::string(c.setup) + " N = 0"), "nil");
    LogCapture log;
    EXPECT_FALSE(Run("for i = 1, " + std::to_string(c.limit) + " do " + c.call + " N = i end"));
    EXPECT_TRUE(log.Contains("instruction budget")) << log.Text();
    EXPECT_LT(std::stoi(Eval("return N")), c.limit);
    EXPECT_TRUE(Run("T, S = nil, nil Alive = true"));
}

INSTANTIATE_TEST_SUITE_P(Calls, LuaBoundsWorkTest, ::testing::ValuesIn(kWorkCases));

class LuaBoundsBudgetTest : public ScriptedScene
{
protected:
    int Number(const char* global) { return std::stoi(Eval(std::string("return ") + global)); }

    size_t Held() { return static_cast<size_t>(lua_gc(L, LUA_GCCOUNT, 0)) * 1024 + lua_gc(L, LUA_GCCOUNTB, 0); }

    // Fills the state outside the bounds until `bytes` are left under the
    // cap; the collections give back the buffer the filling was made in.
    void LeaveRoom(size_t bytes)
    {
        const char* const collect = " for i = 1, 16 do collectgarbage() end";
        ASSERT_EQ(Eval(std::string("Held, Made = nil, nil") + collect), "nil");
        const size_t filling = CLuaBounds::kMemoryCap - Held() - bytes;
        ASSERT_EQ(Eval("Held = string.rep('h', " + std::to_string(filling) + ")" + collect), "nil");
    }
};

// The host's entries into script code, each of a frame.
class LuaBoundsEntryTest : public BoundedScript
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

// Each host entry gets one budget that every call it makes shares: one
// frame of 100 coroutines that each count to 4 million costs one budget,
// not a hundred. The coroutines a unit may have are capped.
TEST_F(LuaBoundsEntryTest, AFrameOfUnitCoroutinesSharesOneBudget)
{
    LogCapture log;
    ASSERT_TRUE(Run("Done = 0 function Diver1:Spin() while true do local n = 0 for i = 1, 4e6 do n = n + 1 end "
                    "Done = Done + 1 coroutine.yield() end end for i = 1, 100 do Diver1:AddCoroutine('Spin') end"));
    EXPECT_TRUE(log.Contains("Error at function Unit::AddCoroutine, too many coroutines (at most " +
                             std::to_string(CUnit::kMaxCoroutines) + ")."))
        << log.Text();
    EXPECT_EQ(Unit("Diver1")->GetCoroutines().size(), CUnit::kMaxCoroutines);
    for (int frame = 0; frame < 3; ++frame)
    {
        ASSERT_TRUE(Run("Done = 0"));
        m_pUnits->Update(L);
        EXPECT_LE(Number("Done"), 1);
    }
    EXPECT_TRUE(log.Contains("instruction budget")) << log.Text();
    EXPECT_TRUE(Run("Alive = true"));
}

// One walk of the control values is one entry: once Go is set, the first
// value's loop takes the walk's budget and the other values do not run.
TEST_F(LuaBoundsEntryTest, AWalkOfControlValuesSharesOneBudget)
{
    ASSERT_TRUE(Run("Runs, Go = 0, false function F() Runs = Runs + 1 if Go then while true do end end end "
                    "for i = 1, 100 do Proxy:RegisterInCtrl('v' .. i, 'x', true, 'F') end"));
    EXPECT_EQ(Number("Runs"), 100);
    ASSERT_TRUE(Run("Runs, Go = 0, true"));
    LogCapture log;
    m_pProxy->UpdateCtrlValues(L);
    EXPECT_EQ(Number("Runs"), 1);
    EXPECT_TRUE(log.Contains("instruction budget")) << log.Text();
    ASSERT_TRUE(Run("Runs, Go = 0, false"));
    m_pProxy->UpdateCtrlValues(L);
    EXPECT_EQ(Number("Runs"), 100);
}

// A value whose function registers itself again: without a cap the list
// grew seventeen times with each walk.
TEST_F(LuaBoundsEntryTest, SelfRegisteringValuesStayBoundedOverSixWalks)
{
    LogCapture log;
    ASSERT_TRUE(Run("Runs = 0 function F(v) Runs = Runs + 1 Proxy:RegisterInCtrl('v', 't', true, 'F') end "
                    "Proxy:RegisterInCtrl('v', 't', true, 'F')"));
    for (int walk = 0; walk < 6; ++walk)
    {
        ASSERT_TRUE(Run("Runs = 0"));
        m_pProxy->UpdateCtrlValues(L);
        ASSERT_LE(m_pProxy->GetCtrlValueCount(), lua_Proxy::kMaxCtrlValues);
        ASSERT_LE(Number("Runs"), static_cast<int>(2 * lua_Proxy::kMaxCtrlValues));
    }
    EXPECT_TRUE(log.Contains("Error at function lua_Proxy::RegisterInCtrl, too many control values (at most " +
                             std::to_string(lua_Proxy::kMaxCtrlValues) + ")."))
        << log.Text();
    EXPECT_TRUE(Run("Alive = true"));
}

// The names a value keeps are the script's text held by the program: too
// long ones are refused, and a loop of registrations keeps no more values
// than the cap, frame after frame.
TEST_F(LuaBoundsEntryTest, TheNamesAValueKeepsAreBounded)
{
    const std::string length = std::to_string(CScriptLimits::kMaxNameLength);
    ASSERT_TRUE(Run("Fit, Long = string.rep('n', " + length + "), string.rep('n', " + length + " + 1)"));
    for (const char* call :
         {"Proxy:RegisterInCtrl(Long, 'x', false, 'F')", "Proxy:RegisterInCtrl('v', Long, false, 'F')",
          "Proxy:RegisterInCtrl('v', 'x', false, Long)"})
    {
        LogCapture log;
        EXPECT_TRUE(Run(call));
        EXPECT_EQ(m_pProxy->GetCtrlValueCount(), 0u) << call;
        EXPECT_TRUE(log.Contains("Error at function lua_Proxy::RegisterInCtrl, a name of " +
                                 std::to_string(CScriptLimits::kMaxNameLength + 1) + " characters is longer than " +
                                 length + "."))
            << log.Text();
    }
    ASSERT_TRUE(Run("Proxy:RegisterInCtrl(Fit, Fit, false, Fit)"));
    EXPECT_EQ(m_pProxy->GetCtrlValueCount(), 1u);
    ASSERT_TRUE(Run("function Proxy:Render() local s = string.rep('x', 65536) for i = 1, 1e9 do "
                    "Proxy:RegisterInCtrl('v', 'x', false, s) Proxy:RegisterInCtrl('v', 'x', false, 'F') end end"));
    for (int frame = 0; frame < 10; ++frame)
    {
        m_pProxy->Render();
        ASSERT_LE(m_pProxy->GetCtrlValueCount(), lua_Proxy::kMaxCtrlValues);
    }
}

// Planted faults. Runner calls nest exactly to their limit: the script
// text is the first level, each value's function one deeper.
TEST_F(LuaBoundsEntryTest, RunnerCallsNestExactlyToTheirLimit)
{
    LogCapture log;
    ASSERT_TRUE(Run("Depth, Deepest = 0, 0 function F(v) Depth = Depth + 1 Deepest = math.max(Deepest, Depth) "
                    "Proxy:RegisterInCtrl('v', 't', true, 'F') Depth = Depth - 1 end "
                    "Proxy:RegisterInCtrl('v', 't', true, 'F')"));
    EXPECT_EQ(Number("Deepest"), CLuaBounds::kMaxNesting - 1);
    EXPECT_TRUE(log.Contains("LUA: script calls nested too deep")) << log.Text();
}

// A runner call made inside another spends the budget of the entry: two
// halves of 0.6 budgets each are over, and the text stops as well once the
// value's function returns.
TEST_F(LuaBoundsEntryTest, ANestedRunnerCallSpendsItsEntrysBudget)
{
    LogCapture log;
    EXPECT_FALSE(Run("function F() local n = 0 for i = 1, 3000000 do n = n + 1 end Done = true end "
                     "local n = 0 for i = 1, 3000000 do n = n + 1 end Proxy:RegisterInCtrl('v', 't', true, 'F')"));
    EXPECT_EQ(Eval("return Done"), "nil");
    EXPECT_TRUE(log.Contains("Error while updating ctrl values (coroutine F_coroutine).")) << log.Text();
    EXPECT_TRUE(log.Contains("instruction budget")) << log.Text();
}

// A new entry starts within its budget, whatever stopped the one before:
// after a stopped entry, the same entry runs a plain call. G loops on its
// first call only.
TEST_F(LuaBoundsEntryTest, AnEntryAfterAStoppedOneRuns)
{
    const struct
    {
        const char* script;
        ERunner runner;
    } cases[] = {
        {"function Proxy:Render() G() end", ERunner::Render},
        {"function Proxy:CameraChanged() G() end", ERunner::CameraChanged},
        // The first coroutine is stopped; the second, refused in that
        // frame, runs in the next.
        {"function Diver1:A() G() end function Diver1:B() G() end Diver1:AddCoroutine('A') Diver1:AddCoroutine('B')",
         ERunner::Units},
        {"function F() if Armed then G() end end Proxy:RegisterInCtrl('v', 't', true, 'F') Armed = true",
         ERunner::Values},
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE(Run(std::string("Calls = 0 function G() Calls = Calls + 1 if Calls == 1 then while true do end "
                                    "end end ") +
                        c.script))
            << c.script;
        for (int entry = 0; entry < 2; ++entry)
        {
            LogCapture log;
            Enter(c.runner);
            EXPECT_EQ(log.Contains("instruction budget"), entry == 0) << c.script << "\n" << log.Text();
        }
        EXPECT_EQ(Number("Calls"), 2) << c.script;
    }
}

// A binding method checks the stack itself: at the depth where the guarded
// coroutine.resume refuses, a method refuses too.
TEST_F(LuaBoundsEntryTest, ABindingMethodRefusesWithoutStackRoom)
{
    for (const char* call : {"pcall(Proxy.GetTime, Proxy)", "pcall(MainScene.HasObject, MainScene, 'Marker')"})
    {
        ASSERT_TRUE(Run(std::string("Tried, Ok, E = false, nil, nil local function f() "
                                    "local ok = coroutine.resume(coroutine.create(f)) "
                                    "if not ok and not Tried then Tried = true Ok, E = ") +
                        call + " end end f()"));
        EXPECT_EQ(Eval("return Ok"), "false") << call;
        EXPECT_NE(Eval("return E").find("C stack overflow"), std::string::npos) << call;
    }
}

// The time limit holds whatever the instructions cost: a compare of a 30 MB
// string with itself is one instruction of milliseconds, and the count
// looks only every kHookPeriod instructions, a hundred rounds of this loop.
// The loop stops within a few rounds of the limit.
TEST_F(LuaBoundsEntryTest, TheTimeLimitHoldsForSlowInstructions)
{
    // The string is made outside the bounds; the collections give back the
    // buffer it was built in.
    ASSERT_EQ(Eval("S = string.rep('x', 3e7) N = 0 for i = 1, 16 do collectgarbage() end"), "nil");
    LogCapture log;
    EXPECT_FALSE(Run("for i = 1, 1000 do local b = S < S N = i end"));
    EXPECT_TRUE(log.Contains("LUA: [string \"test\"]:1: time limit of 100 ms exceeded")) << log.Text();
    EXPECT_LT(Number("N"), CLuaBounds::kHookPeriod / 10);
    EXPECT_TRUE(Run("S = nil Alive = true"));
}

// A refused allocation has the state collected once its runner call ends,
// also when a refused request over the cap follows in the same call: the
// next entry finds the room the script dropped, which the collector's own
// cycles would give back only later. The state holds about 63 MB, 5 of
// them dropped by the script, and the next entry needs 2 more.
TEST_F(LuaBoundsEntryTest, ARefusedAllocationHasWhatTheScriptDroppedCollected)
{
    ASSERT_EQ(Eval("Keep, Drop = {}, {} for i = 1, 60 do Keep[i] = string.rep('k', 1e6) .. i end "
                   "for i = 1, 5 do Drop[i] = string.rep('d', 1e6) .. i end Piece = string.rep('p', 5e5) "
                   "collectgarbage()"),
              "nil");
    ASSERT_TRUE(Run("Drop = nil local fits = pcall(string.rep, 'x', 3e6) local over = pcall(string.rep, 'x', 2 ^ 30) "
                    "Refused = not fits and not over"));
    EXPECT_EQ(Eval("return Refused"), "true");
    LogCapture log;
    EXPECT_TRUE(Run("Made = #(Piece .. Piece)")) << log.Text();
    EXPECT_EQ(Eval("return Made"), "1000000");
}

// The cap holds for what frames keep: each frame keeps about 1 MB, half of
// what its budget can make, and the cap is reached in about 64 frames.
TEST_F(LuaBoundsEntryTest, TheMemoryCapHoldsForWhatFramesKeep)
{
    ASSERT_TRUE(Run("Hoard = {} function Proxy:Render() for i = 1, 10 do "
                    "Hoard[#Hoard + 1] = string.rep('y', 1e5) .. #Hoard end end"));
    LogCapture log;
    for (int frame = 0; frame < 100 && !log.Contains("not enough memory"); ++frame)
        m_pProxy->Render();
    EXPECT_TRUE(log.Contains("Proxy:Render() failed : not enough memory")) << log.Text().substr(0, 2000);
    EXPECT_FALSE(log.Contains("instruction budget")) << log.Text().substr(0, 2000);
    EXPECT_LE(static_cast<size_t>(lua_gc(L, LUA_GCCOUNT, 0)), CLuaBounds::kMemoryCap >> 10);
    EXPECT_TRUE(Run("Hoard = nil Alive = #string.rep('z', 1000)"));
}

// A table's array cannot grow past 2^18 elements in any number of frames:
// the doubling to 2^19 costs more than a budget, and is refused before it
// is made.
TEST_F(LuaBoundsEntryTest, ATablesArrayStopsAtItsLimit)
{
    ASSERT_TRUE(Run("T = {} function Proxy:Render() for i = 1, 1e9 do T[#T + 1] = i end end"));
    LogCapture log;
    for (int frame = 0; frame < 20; ++frame)
        m_pProxy->Render();
    EXPECT_EQ(Number("#T"), 1 << 18);
    EXPECT_TRUE(log.Contains("Proxy:Render() failed : not enough memory")) << log.Text().substr(0, 2000);
    EXPECT_TRUE(Run("T = nil Alive = true"));
}

// Memory the script dropped comes back although LuaJIT's pause of 200
// would start the next collection above the cap once more than half of it
// was live. The 40 MB are made outside the bounds, as making them takes
// many entries' budgets. Each frame leaves 100 KB (the frame count in the
// text, as the test's clock stands still), so 400 frames pass the cap twice
// over.
TEST_F(LuaBoundsEntryTest, MemoryTheScriptDroppedComesBack)
{
    ASSERT_EQ(Eval("Big = {} for i = 1, 40 do Big[i] = string.rep('x', 1e6) .. i end"), "nil");
    ASSERT_TRUE(Run("collectgarbage() Big = nil Frames = 0 function Proxy:Render() "
                    "Frame = string.rep('y', 1e5) .. Proxy:GetTime() .. Frames Frames = Frames + 1 end"));
    LogCapture log;
    for (int frame = 0; frame < 400; ++frame)
        m_pProxy->Render();
    EXPECT_FALSE(log.Contains("not enough memory"));
    EXPECT_EQ(Number("Frames"), 400);
}

// gsub charges the bytes it makes as it makes them: with part of the
// budget spent, a result that would take more than the rest stops where
// the budget ends, and its callbacks with it (all 100,001 ran when the
// result was charged once made).
TEST_F(LuaBoundsBudgetTest, GsubChargesItsResultAsItIsMade)
{
    ASSERT_EQ(Eval("S, R, Calls = string.rep('a', 1e5), string.rep('b', 600), 0"), "nil");
    LogCapture log;
    EXPECT_FALSE(Run("local n = 0 for i = 1, 2e6 do n = n + 1 end "
                     "S:gsub('', function() Calls = Calls + 1 return R end)"));
    EXPECT_TRUE(log.Contains("instruction budget")) << log.Text();
    EXPECT_LT(Number("Calls"), 100001);
}

// A gsub result is made up to each of its limits. The budget, at 9
// instructions a byte (its blocks, the joined result and the copying),
// pays for one of 1 MB and not for one of 1.2 MB. What the state has left
// counts the blocks gsub keeps back in as they are given back once
// joined: with 900 KB left, a result of 602 KB is made (its blocks and the
// result take twice that), one of 1 MB is refused, and the state stays
// under its cap.
TEST_F(LuaBoundsBudgetTest, AGsubResultIsMadeUpToItsLimits)
{
    const struct
    {
        // The subject's bytes, each replaced with the end: one match more.
        int subject;
        int replacement;
        // What the state has left; 0 where it is not filled.
        size_t room;
        // The refusal logged; null where the result is made.
        const char* logLine;
    } cases[] = {
        {1000, 1000, 0, nullptr},
        {1000, 1200, 0, "[string \"test\"]:1: instruction budget"},
        {1000, 600, 900000, nullptr},
        {1700, 600, 900000, "not enough memory"},
    };
    for (const auto& c : cases)
    {
        ASSERT_EQ(Eval("S, R = string.rep('a', " + std::to_string(c.subject) + "), string.rep('b', " +
                       std::to_string(c.replacement) + ")"),
                  "nil");
        if (c.room > 0)
            LeaveRoom(c.room);
        LogCapture log;
        EXPECT_EQ(Run("Made = #S:gsub('', R)"), c.logLine == nullptr) << c.subject << " by " << c.replacement << "\n"
                                                                      << log.Text();
        if (c.logLine == nullptr)
            EXPECT_EQ(Number("Made"), (c.subject + 1) * c.replacement + c.subject);
        else
        {
            EXPECT_TRUE(log.Contains(c.logLine)) << log.Text();
            EXPECT_LE(Held(), CLuaBounds::kMemoryCap);
        }
    }
}

// A script object's field store that the cap refuses raises, as a table's
// does, and stores nothing: the fields' next hash part (192 KB) does not
// fit in what the state has left. Answered as stored, the script went on
// without the field and without a word.
TEST_F(LuaBoundsBudgetTest, AFieldStoreTheCapRefusesRaises)
{
    ASSERT_EQ(Eval("T = lua_Object() for i = 1, 2 ^ 12 do T[-i] = i end"), "nil");
    LeaveRoom(64u << 10);
    EXPECT_TRUE(Run("Stored, E = pcall(function() T.fish = true end)"));
    EXPECT_EQ(Eval("return tostring(Stored) .. ' ' .. tostring(T.fish)"), "false nil");
    EXPECT_NE(Eval("return E").find("not enough memory"), std::string::npos) << Eval("return E");
}

// A call the budget cannot pay for is refused before it makes anything:
// the string it would have made is not left behind for a later entry to
// have for nothing.
TEST_F(LuaBoundsBudgetTest, ACallTheBudgetCannotPayForMakesNothing)
{
    ASSERT_EQ(Eval("S = string.rep('x', 2 ^ 22) T = {} for i = 1, 100 do T[i] = S end "
                   "for i = 1, 16 do collectgarbage() end"),
              "nil");
    // The joined values of concat are counted only up to what the budget
    // has left: counted whole, they pass the memory cap, and the cap
    // refuses nothing before concat has grown LuaJIT's buffer.
    for (const char* call :
         {"string.rep('a', 3e7)", "string.rep('a', 3, S)", "string.format('%s%s', S, S)", "S:upper()", "S:lower()",
          "S:reverse()", "S:sub(2)", "table.concat({S, S})", "table.concat(T)"})
    {
        const size_t before = Held();
        LogCapture log;
        EXPECT_FALSE(Run(std::string("local s = ") + call));
        EXPECT_TRUE(log.Contains("[string \"test\"]:1: instruction budget")) << call << "\n" << log.Text();
        EXPECT_LT(Held(), before + (1u << 20)) << call;
    }
}

// The limits one entry has (LuaBounds.h), each at its figure and one past,
// where the growth of LuaJIT's string buffer or of the table's parts is
// refused: the longest string string.rep makes where the buffer grows to
// hold it first and where it is large already (grown outside the bounds),
// the longest array and the most keys of the hash part a table filled in
// one entry has, the longest script text that compiles and the longest of
// function definitions that also runs. The collector is off meanwhile: a
// cycle ending halves the buffer that the last rows need large, whatever
// ran before.
TEST_F(LuaBoundsBudgetTest, AnEntryMakesUpToItsLimits)
{
    const std::string text(CLuaBounds::kInstructionBudget / CLuaBounds::kCompileCostPerByte - 2, 'x');
    std::string definitions;
    for (int i = 0; i < 7975; ++i)
        definitions += "function F(a) return a + 1 end\n";
    const struct
    {
        std::string script;
        // The refusal one past the limit logs.
        const char* logLine;
        const char* setup = "";
    } cases[] = {
        {"Made = #string.rep('x', 2 ^ 20)", nullptr},
        {"Made = #string.rep('x', 2 ^ 20 + 1)", "LUA: not enough memory"},
        {"local t = {} for i = 1, 2 ^ 17 do t[i] = i end Made = #t", nullptr},
        {"local t = {} for i = 1, 2 ^ 17 + 1 do t[i] = i end Made = #t", "LUA: not enough memory"},
        {"local t = {} for i = 1, 2 ^ 15 do t[-i] = i end", nullptr},
        {"local t = {} for i = 1, 2 ^ 15 + 1 do t[-i] = i end", "LUA: not enough memory"},
        {"--" + text, nullptr},
        {"--x" + text, "LUA: instruction budget"},
        {definitions, nullptr},
        {definitions + "function F(a) return a + 1 end", "instruction budget"},
        {"Made = #string.rep('x', 2.4e6)", nullptr, "local s = string.rep('b', 2 ^ 22) .. ''"},
        {"Made = #string.rep('x', 2.5e6)", "LUA: [string \"test\"]:1: instruction budget"},
    };
    lua_gc(L, LUA_GCSTOP, 0);
    for (const auto& c : cases)
    {
        ASSERT_EQ(Eval(c.setup), "nil");
        LogCapture log;
        EXPECT_EQ(Run(c.script), c.logLine == nullptr) << c.script.substr(0, 80) << "\n" << log.Text();
        EXPECT_TRUE(c.logLine ? log.Contains(c.logLine) : log.Text().empty()) << c.script.substr(0, 80) << "\n"
                                                                              << log.Text();
    }
    lua_gc(L, LUA_GCRESTART, -1);
}

// A step of the collector runs no more than it is charged for, at most a
// cycle: a small step leaves most of what was dropped just before.
TEST_F(LuaBoundsBudgetTest, ACollectorStepIsNoFullCollection)
{
    ASSERT_EQ(Eval("T = {} for i = 1, 50000 do T[i] = {} end T = nil"), "nil");
    const int before = lua_gc(L, LUA_GCCOUNT, 0);
    ASSERT_TRUE(Run("collectgarbage('step', 0)"));
    EXPECT_GT(lua_gc(L, LUA_GCCOUNT, 0), before / 2);
}

// print writes to the main log what a script may log: a line as Lua's own
// print writes it, its % signs and what follows a NUL too (the NUL as its
// escape: the log holds none), then, from a loop, at most the scripts'
// share of lines, each cut to its length, and the notice.
TEST_F(LuaBoundsBudgetTest, PrintWritesToTheMainLogWithinTheScriptsShare)
{
    {
        LogCapture log;
        EXPECT_TRUE(Run("print('fish %s 5%%', 1.5, nil, true) print('fish\\0weed', 'rocks')"));
        EXPECT_EQ(log.Lines(), (std::vector<std::string>{"fish %s 5%%\t1.5\tnil\ttrue", "fish\\0weed\trocks"}));
    }
    LogCapture log;
    EXPECT_TRUE(Run("local s = string.rep('p', 1e5) for i = 1, 1000 do print(s, i) end"));
    const std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), static_cast<size_t>(kScriptLogMessages) + 1);
    EXPECT_EQ(lines.front(), std::string(kScriptLogLineLength - 1, 'p'));
    EXPECT_EQ(lines.back(), kScriptLogNotice);
}

namespace
{
// Program code's loops that call a function again and again, each call
// charged: a library function called so runs no instruction the count
// sees, and the loops ran uncharged (gsub's 5,000 calls were charged
// 45,000 to 60,000 instructions, print's 5,000 values about 90,000).
struct CallbackCase
{
    // Made outside the bounds.
    const char* setup;
    const char* call;
    int calls;
};

void PrintTo(const CallbackCase& c, std::ostream* os)
{
    *os << c.call;
}

const CallbackCase kCallbackCases[] = {
    {"S = string.rep('x', 5000)", "S:gsub('.', tonumber)", 5000},
    {"S, T = string.rep('x', 5000), setmetatable({}, {__index = rawequal})", "S:gsub('.', T)", 5000},
    {"T = {} for i = 1, 500 do T[i] = 'x' end", "for i = 1, 10 do print(unpack(T)) end", 5000},
};

class LuaBoundsCallbackTest : public ScriptedScene, public ::testing::WithParamInterface<CallbackCase>
{
};

// The test's stand-in for a library function as load's reader, which
// never ends (math.random, gcinfo): one space a call, then nil after a
// million calls, a cap the budget stops the load far below.
int g_nReaderCalls = 0;
constexpr int kReaderCallsMost = 1000000;

int EndlessReader(lua_State* L)
{
    if (++g_nReaderCalls > kReaderCallsMost)
        return 0;
    lua_pushliteral(L, " ");
    return 1;
}

// The test's stand-in for a library function that takes long, as sort's
// order function or as __tostring: a fixed amount of processor work a
// call, then its upvalue.
int g_nSlowCalls = 0;
bool g_bSlowCalls = false;

int SlowCall(lua_State* L)
{
    ++g_nSlowCalls;
    if (g_bSlowCalls)
    {
        volatile unsigned spin = 0;
        for (unsigned i = 0; i < 1000000; ++i)
            spin = spin + i;
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    return 1;
}

// A function of the program's own that calls back without looking at the
// stack, which none of the library's does any more.
int CallBack(lua_State* L)
{
    lua_call(L, lua_gettop(L) - 1, 0);
    return 0;
}

// Spends the running entry's time limit inside one call, then waits out
// the watchdog's setting of the hook; a few seconds at most, should the
// limit never come.
void SpendTheTimeLimit(lua_State* L)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    while (CLuaBounds::InstructionsLeft(L) > 0 && Clock::now() - start < std::chrono::seconds(5))
    {
    }
    const Clock::time_point spent = Clock::now();
    while (Clock::now() - spent < std::chrono::milliseconds(30))
    {
    }
}

// A binding that takes longer than the time limit.
int SpendTime(lua_State* L)
{
    SpendTheTimeLimit(L);
    return LuaAnswer(L, 0);
}
}

TEST_P(LuaBoundsCallbackTest, EachCallOfTheLoopIsCharged)
{
    const CallbackCase& c = GetParam();
    ASSERT_EQ(Eval(c.setup), "nil");
    const CLuaBounds::CEntry entry(L);
    ASSERT_EQ(luaL_loadstring(L, c.call), 0);
    const long long before = CLuaBounds::InstructionsLeft(L);
    EXPECT_EQ(CLuaBounds::Call(L, 0, 0), 0) << lua_tostring(L, -1);
    EXPECT_GE(before - CLuaBounds::InstructionsLeft(L), static_cast<long long>(c.calls) * CLuaBounds::kCallbackCost);
    lua_settop(L, 0);
}

INSTANTIATE_TEST_SUITE_P(Loops, LuaBoundsCallbackTest, ::testing::ValuesIn(kCallbackCases));

// A load whose reader never ends stops on the budget: the loop called it
// until the memory cap, seconds of each frame. The state goes on.
TEST_F(LuaBoundsBudgetTest, ALoadWithAnEndlessReaderStopsOnItsBudget)
{
    lua_pushcfunction(L, EndlessReader);
    lua_setglobal(L, "Reader");
    // load fails with the budget's error, or the count raises it first.
    ASSERT_TRUE(Run("function Proxy:Render() local f, e = load(Reader) Loaded = f error(e, 0) end"));
    g_nReaderCalls = 0;
    LogCapture log;
    m_pProxy->Render();
    EXPECT_LE(g_nReaderCalls, CLuaBounds::kInstructionBudget / CLuaBounds::kCallbackCost + 1);
    EXPECT_TRUE(log.Contains("Proxy:Render() failed : ")) << log.Text();
    EXPECT_TRUE(log.Contains(CLuaBounds::kBudgetExceeded)) << log.Text();
    EXPECT_EQ(Eval("return Loaded"), "nil");
    EXPECT_TRUE(Run("Alive = load('return 1')() == 1"));
    EXPECT_EQ(Eval("return Alive"), "true");
}

// A library function as sort's order function, as the __lt of the tables
// it sorts or as the __tostring of what format writes runs no instruction:
// a sort of 200 values, or a format of 1,000, whose calls take about half a
// millisecond each ran all of them, far past the time limit, before
// anything could stop it. It stops at the time limit, within the call.
TEST_F(LuaBoundsBudgetTest, ALibraryCallbackLoopStopsAtTheTimeLimit)
{
    lua_pushboolean(L, 0);
    lua_pushcclosure(L, SlowCall, 1);
    lua_setglobal(L, "Order");
    lua_pushliteral(L, "x");
    lua_pushcclosure(L, SlowCall, 1);
    lua_setglobal(L, "Text");
    const struct
    {
        const char* setup;
        const char* call;
    } cases[] = {
        {"T = {} for i = 1, 200 do T[i] = i end", "table.sort(T, Order)"},
        {"local order = {__lt = Order} T = {} for i = 1, 200 do T[i] = setmetatable({}, order) end", "table.sort(T)"},
        {"local t = setmetatable({}, {__tostring = Text}) T = {} for i = 1, 1000 do T[i] = t end",
         "string.format(string.rep('%s', 1000), unpack(T))"},
        {"local t = setmetatable({}, {__tostring = Text}) T = {} for i = 1, 1000 do T[i] = t end",
         "string.format(string.rep('%q', 1000), unpack(T))"},
        // Values given a __tostring by the first one's, as format writes it.
        {"local slow = {__tostring = Text} T = {setmetatable({}, {__tostring = function() for i = 2, 1000 do "
         "setmetatable(T[i], slow) end return '' end})} for i = 2, 1000 do T[i] = {} end",
         "for i = 2, 1000 do setmetatable(T[i], nil) end string.format(string.rep('%s', 1000), unpack(T))"},
    };
    for (const auto& c : cases)
    {
        ASSERT_EQ(Eval(c.setup), "nil");
        g_nSlowCalls = 0;
        g_bSlowCalls = false;
        ASSERT_EQ(Eval(c.call), "nil");
        const int all = g_nSlowCalls;
        g_nSlowCalls = 0;
        g_bSlowCalls = true;
        LogCapture log;
        EXPECT_FALSE(Run(c.call));
        g_bSlowCalls = false;
        EXPECT_TRUE(log.Contains(CLuaBounds::kTimeExceeded)) << c.call << "\n" << log.Text();
        EXPECT_LT(g_nSlowCalls, all) << c.call;
        EXPECT_TRUE(Run("Alive = true")) << c.call;
    }
}

// A `..` calls the __concat of its operands from within its one
// instruction, where neither the count nor the time limit can stop it: a
// library function there runs once per operand after the first, and the
// longest `..` that compiles makes kMostConcatCalls calls.
TEST_F(LuaBoundsBudgetTest, AJoinCallsItsConcatAtMostOncePerOperand)
{
    lua_pushnil(L);
    lua_pushcclosure(L, SlowCall, 1);
    lua_setglobal(L, "Join");
    ASSERT_EQ(Eval("T = setmetatable({}, {__concat = Join})"), "nil");
    for (const int calls : {CLuaBounds::kMostConcatCalls, CLuaBounds::kMostConcatCalls + 1})
    {
        std::string text = "Joined = T";
        for (int i = 0; i < calls; ++i)
            text += " .. T";
        g_nSlowCalls = 0;
        LogCapture log;
        const bool bCompiles = calls == CLuaBounds::kMostConcatCalls;
        EXPECT_EQ(Run(text), bCompiles) << calls << "\n" << log.Text();
        EXPECT_EQ(g_nSlowCalls, bCompiles ? calls : 0);
        if (!bCompiles)
        {
            EXPECT_TRUE(log.Contains("chunk has too many syntax levels")) << log.Text();
        }
    }
}

// Nesting through such a function is ended by the count's own check of the
// stack.
TEST_F(LuaBoundsBudgetTest, TheCountEndsNestingThatNoCallChecks)
{
    lua_pushcfunction(L, CallBack);
    lua_setglobal(L, "CallBack");
    LogCapture log;
    EXPECT_FALSE(Run("local function f() CallBack(f) end f()"));
    EXPECT_TRUE(log.Contains(CLuaBounds::kStackOverflow)) << log.Text();
    EXPECT_TRUE(Run("Alive = true"));
}

// Once the time limit has passed, every refused charge names it, as the
// hook does. Reached before the hook stops the script (here as program
// code, which the hook lets run), the guards of the patterns, of the
// charges by size and of print, a constructor and the unit manager's
// functions said the instruction budget was exceeded. A script object's
// field store (of O, made before) raises too.
TEST_F(LuaBoundsEntryTest, AChargeRefusedAfterTheTimeLimitNamesIt)
{
    ASSERT_EQ(Eval("O = lua_Object()"), "nil");
    const char* const calls[] = {
        "string.find('fish', 'i', 1, true)",
        "string.find('fish', 'i')",
        "string.match('fish', 'f(i)')",
        "string.gmatch('fish', 'i')()",
        "string.gsub('fish', 'i', 'a')",
        "string.rep('x', 10)",
        "string.sub('fish', 2)",
        "string.reverse('fish')",
        "table.concat({1, 2})",
        "table.insert({1, 2}, 1, 0)",
        "unpack({1, 2})",
        "string.byte('fish', 1, 2)",
        "table.sort({3, 2, 1})",
        "collectgarbage()",
        "collectgarbage('step')",
        "print()",
        "lua_Object()",
        "MainScene:HasObject('Marker')",
        "UnitManager:GetUnit('Diver1')",
        "O.fish = 1",
    };
    const CLuaBounds::CEntry entry(L);
    SpendTheTimeLimit(L);
    for (const char* call : calls)
    {
        ASSERT_EQ(luaL_loadstring(L, call), 0) << call;
        const bool bRaised = lua_pcall(L, 0, 0, 0) != 0;
        EXPECT_TRUE(bRaised) << call;
        const std::string error = bRaised ? lua_tostring(L, -1) : "";
        EXPECT_NE(error.find(CLuaBounds::kTimeExceeded), std::string::npos) << call << ": " << error;
        lua_settop(L, 0);
    }
}

// The hook's error names the script's line when the stop lands in a
// binding's wrapper, as it does once the binding has spent the time limit:
// it named the wrapper's chunk ([string "local error = error..."]:6:).
TEST_F(LuaBoundsBudgetTest, TheHooksErrorNamesTheScriptsLine)
{
    lua_pushcfunction(L, SpendTime);
    LuaWrapRaising(L);
    lua_setglobal(L, "Spend");
    LogCapture log;
    EXPECT_FALSE(Run("local n = 0\nSpend()"));
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"LUA: [string \"test\"]:2: time limit of 100 ms exceeded"});
}
