#include "Scripting/ScriptLog.h"

#include "ScriptedUnits.h"

#include <algorithm>

namespace
{
// How a case's script runs: as the script text, or through the runner of
// the function it defines.
enum class ERunner
{
    Text,
    Render,
    Units,
};

struct FloodCase
{
    ERunner runner;
    const char* script;
    // A line the log must hold.
    const char* logLine;
};

void PrintTo(const FloodCase& c, std::ostream* os)
{
    *os << c.script;
}

class ScriptLogTest : public ScriptedUnits, public ::testing::WithParamInterface<FloodCase>
{
protected:
    void RunFrame(ERunner runner)
    {
        switch (runner)
        {
        case ERunner::Text:
            break;
        case ERunner::Render:
            m_pProxy->Render();
            break;
        case ERunner::Units:
            m_pUnits->Update(L);
            break;
        }
    }
};

// The most a frame's runner call of a script may leave in the log: the
// messages of its quota at their cut length, the notice and the runner's
// error line, each with its time prefix.
constexpr size_t kMostPerCall = (kScriptLogMessages + 2) * (kScriptLogLineLength + 64 + 16);

// Scripts that log from a loop through the bindings: each filled the log
// with megabytes a frame.
const FloodCase kCases[] = {
    {ERunner::Render,
     "Name = string.rep('x', 20000) function Proxy:Render() for i = 1, 20000 do MainScene:GetObject(Name) end end",
     "Error in function Scene:GetObject() no object with name \"xxxx"},
    {ERunner::Text, "for i = 1, 20000 do MainScene:HasObject(false) end",
     "Error in function Scene:GetObject bad parameters"},
    {ERunner::Render, "function Proxy:Render() for i = 1, 20000 do Proxy:SendMessage() end end",
     "Error: Bad parameter(1) at function lua_Proxy::SendMessage expected string."},
    // The unit manager's calls are charged as methods: a frame's loop stays
    // within its budget.
    {ERunner::Units,
     "function Diver1:Flood() local name = string.rep('u', 5000) while true do for i = 1, 5000 do "
     "UnitManager:GetUnit(name) end coroutine.yield() end end Diver1:AddCoroutine('Flood')",
     "Error at function UnitManager::GetUnit no unit with name uuuu"},
    {ERunner::Text, "for i = 1, 2000 do MainScene:GetObject('Marker'):PrintHierarchyToLog() end", "\"Marker\""},
    // The runners' own error line is cut too.
    {ERunner::Render, "function Proxy:Render() error(string.rep('e', 100000)) end",
     "Proxy:Render() failed : [string \"test\"]:1: eeee"},
};

TEST_P(ScriptLogTest, AScriptThatLogsInALoopLeavesASmallLog)
{
    const FloodCase& c = GetParam();
    ASSERT_TRUE(Run("Frames = 0"));
    for (int frame = 0; frame < 2; ++frame)
    {
        LogCapture log;
        if (frame == 0 || c.runner == ERunner::Text)
            Run(c.script);
        RunFrame(c.runner);
        EXPECT_LE(log.Text().size(), 2 * kMostPerCall) << frame;
        EXPECT_TRUE(log.Contains(c.logLine)) << frame << ": " << log.Text().substr(0, 2000);
        // A runner's own words may stand before a cut error text.
        for (const std::string& line : log.Lines())
            ASSERT_LE(line.size(), kScriptLogLineLength + 64) << line.substr(0, 200);
    }
    // The program's own messages, outside the script, are whole, and the
    // state goes on.
    LogCapture log;
    const std::string name(2000, 'p');
    LogPrintf(&g_MainLog, "%s\n", name.c_str());
    EXPECT_TRUE(log.Contains(name + "\n"));
    EXPECT_TRUE(Run("Alive = 1"));
    EXPECT_EQ(Eval("return Alive"), "1");
}

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptLogTest, ::testing::ValuesIn(kCases));
}

// One quota for each host entry, whatever runner calls it makes: a frame
// of the units' update in which two units' coroutines log from a loop keeps
// the quota's messages and one notice in all, and the runner's own lines
// for a coroutine that failed are kept after the quota is spent; the next
// frame counts anew.
TEST_F(ScriptLogTest, EachHostEntryHasOneQuota)
{
    ASSERT_TRUE(
        Run("function Diver1:Flood() while true do for i = 1, 1000 do MainScene:HasObject(false) end "
            "coroutine.yield() end end Diver1_2.Flood = Diver1.Flood function Diver1_2:Fail() error('sand') end "
            "Diver1:AddCoroutine('Flood') Diver1_2:AddCoroutine('Flood') Diver1_2:AddCoroutine('Fail')"));
    for (int frame = 0; frame < 3; ++frame)
    {
        LogCapture log;
        m_pUnits->Update(L);
        const std::vector<std::string> lines = log.Lines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), kScriptLogNotice), 1) << frame;
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "Error in function Scene:GetObject bad parameters"),
                  kScriptLogMessages)
            << frame;
        EXPECT_TRUE(log.Contains("Error while updating units (coroutine Diver1_2_coroutine3).")) << frame;
    }
}
