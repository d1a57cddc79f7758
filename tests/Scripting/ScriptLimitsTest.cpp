#include "Scripting/ScriptLimits.h"

#include "Scripting/ScriptLog.h"
#include "SceneGraph/GeomObject.h"

#include "Tuning/TuningControl.h"

#include "ScriptedUnits.h"

namespace
{
// What a case's script grew in the program's memory, read back after it.
enum class EMeasure
{
    None,
    // Nodes in the scene's hierarchy, clones refused for their name too.
    SceneNodes,
    PathPoints,
    // Values "Junk.1" ... of the tuning tree.
    JunkTuningValues,
    // The length of the script's table Keep.
    Kept,
    Units,
};

struct GrowthCase
{
    const char* script;
    // One more call, run by itself after the script, and the refusal the
    // log must hold for it (the script's own refusals may come after its
    // quota of log lines).
    const char* again;
    const char* logLine;
    EMeasure measure;
    // The most the measure may grow by.
    size_t most;
};

void PrintTo(const GrowthCase& c, std::ostream* os)
{
    *os << c.script;
}

size_t CountNodes(const Object* pNode)
{
    size_t count = 1;
    for (const Object* pChild : pNode->GetChildren())
        count += CountNodes(pChild);
    return count;
}

class ScriptLimitsTest : public ScriptedUnits
{
protected:
    void SetUp() override
    {
        ScriptedUnits::SetUp();
        m_pProxy->SetTuningControl(&m_Tuning);
    }

    size_t Measure(EMeasure measure)
    {
        switch (measure)
        {
        case EMeasure::None:
            return 0;
        case EMeasure::SceneNodes:
            return CountNodes(m_pScene->GetRoot());
        case EMeasure::PathPoints:
            return m_pUnits->GetCustomPathPoints().size();
        case EMeasure::JunkTuningValues:
        {
            size_t count = 0;
            for (int i = 1; i <= 10000; ++i)
                count += m_Tuning.HasValue("Junk." + std::to_string(i)) ? 1 : 0;
            return count;
        }
        case EMeasure::Kept:
        {
            const std::string length = Eval("return Keep and #Keep or 0");
            EXPECT_EQ(length.find_first_not_of("0123456789"), std::string::npos) << length;
            return static_cast<size_t>(atoi(length.c_str()));
        }
        case EMeasure::Units:
            return static_cast<size_t>(m_pUnits->GetUnitCount());
        }
        return 0;
    }

    TuningControl m_Tuning;
};

class ScriptGrowthTest : public ScriptLimitsTest, public ::testing::WithParamInterface<GrowthCase>
{
};

constexpr size_t kObjects = CScriptLimits::kMax[CScriptLimits::KIND_OBJECTS];
constexpr size_t kClones = CScriptLimits::kMax[CScriptLimits::KIND_CLONES];
const char* const kTooMany = "the scene's scripts may not make more than";

// Scripts that grew the program's memory through the bindings without end,
// a few thousand calls of each; at full length each reached gigabytes.
const GrowthCase kCases[] = {
    // Script objects kept in a table, each with program memory behind it.
    {"Keep = {} for i = 1, 6000 do Keep[i] = lua_Object() end", "Keep[#Keep + 1] = lua_Object()", kTooMany,
     EMeasure::Kept, kObjects},
    {"Keep = {} for i = 1, 6000 do Keep[i] = Unit.new() end", "Keep[#Keep + 1] = Unit()", kTooMany, EMeasure::Kept,
     kObjects},
    // Points waiting for a path to be built.
    {"for i = 1, 20000 do UnitManager:AddCustomPathPoint(i, 0, 0) end", "UnitManager:AddCustomPathPoint(0, 0, 0)",
     "too many path points", EMeasure::PathPoints, UnitManager::kMaxCustomPathPoints},
    // A tuning value made for each new name.
    {"for i = 1, 3000 do Proxy:GetCtrlValue('Junk.' .. i) end", "Proxy:GetCtrlValue('Junk.0')", kTooMany,
     EMeasure::JunkTuningValues, CScriptLimits::kMax[CScriptLimits::KIND_TUNING_VALUES]},
    {"", "Proxy:GetCtrlValue(string.rep('Junk.', 20000))", "a name of 100000 characters is longer than 256",
     EMeasure::None, 0},
    // Clones, under one name (each refused by the scene but kept in its
    // hierarchy) and under new ones.
    {"local o = MainScene:GetObject('Rock') for i = 1, 6000 do o:Clone('') end",
     "MainScene:GetObject('Rock'):Clone('')", kTooMany, EMeasure::SceneNodes, kClones},
    {"local o = MainScene:GetObject('Rock') for i = 1, 6000 do o:Clone('_' .. i) end",
     "MainScene:GetObject('Rock'):Clone('_0')", kTooMany, EMeasure::SceneNodes, kClones},
    {"local g = MainScene:GetGeomObject('Rock') for i = 1, 3000 do g:Clone('_' .. i, '') end",
     "MainScene:GetGeomObject('Rock'):Clone('_0', '')", kTooMany, EMeasure::SceneNodes, kClones},
    {"for i = 1, 1500 do MainScene:CloneUnitObject('DiverBody', '_' .. i) end",
     "MainScene:CloneUnitObject('DiverBody', '_0')", kTooMany, EMeasure::SceneNodes, kClones},
    // The units made with the clones reach their own limit first.
    {"for i = 1, 1500 do UnitManager:AddUnit('Diver', 'DiverBody', 'Diver1', 'Wander') end",
     "UnitManager:AddUnit('Diver', 'DiverBody', 'Diver1', 'Wander')", "too many units", EMeasure::SceneNodes, kClones},
    {"for i = 1, 1500 do UnitManager:Clone('Diver1', '_' .. i, 'Wander') end",
     "UnitManager:Clone('Diver1', '_0', 'Wander')", "too many units", EMeasure::SceneNodes, kClones},
    {"", "MainScene:GetObject('Rock'):Clone(string.rep('p', 100000))", "longer than 256", EMeasure::SceneNodes, 0},
    // Lists kept in the units, the handles' controllers and the manager.
    {"local o = MainScene:GetObject('Rock') for i = 1, 200 do o:AddAnimation('a' .. i, 0, 10) end",
     "MainScene:GetObject('Rock'):AddAnimation('b', 0, 10)", "too many animations", EMeasure::None, 0},
    {"for i = 1, 200 do Diver1:AddMatrixAnimation('a' .. i, 0, 10) end", "Diver1:AddMatrixAnimation('b', 0, 10)",
     "too many animations", EMeasure::None, 0},
    {"Diver1:AddMatrixAnimation('a', 0, 10) for i = 1, 200 do Diver1:AddAnimationToSet('a') end",
     "Diver1:AddAnimationToSet('a')", "too many animations in the set", EMeasure::None, 0},
    {"for i = 1, 200 do Diver1:SetVariable('v' .. i, 'x') end", "Diver1:SetVariable('w', 'x')", "too many variables",
     EMeasure::None, 0},
    {"", "Diver1:SetVariable('v', string.rep('x', 1000))", "a name of 1000 characters is longer than 256",
     EMeasure::None, 0},
    {"for i = 1, 200 do Diver1:AddDebugString('d') end", "Diver1:AddDebugString('e')", "too many debug strings",
     EMeasure::None, 0},
    {"for i = 1, 1100 do UnitManager:AddCustomPathPoint(0, 0, 0) UnitManager:AddCustomPathPoint(5, 0, 0) "
     "UnitManager:BuildCustomPath('p' .. i, 'Points') end",
     "UnitManager:AddCustomPathPoint(0, 0, 0) UnitManager:AddCustomPathPoint(5, 0, 0) "
     "UnitManager:BuildCustomPath('q', 'Points')",
     "too many paths", EMeasure::None, 0},
    {"for i = 1, 1100 do UnitManager:AddNodesToCollectionByPosition('c' .. i, 1, 1, 0, 0.5) end",
     "UnitManager:AddNodesToCollectionByPosition('d', 1, 1, 0, 0.5)", "too many node collections", EMeasure::None, 0},
    {"for i = 1, 100 do UnitManager:AddNodesToCollectionByPosition('c', 15, 15, 0, 100) end",
     "UnitManager:AddNodesToCollectionByPosition('c', 15, 15, 0, 100)", "too many nodes in the collection",
     EMeasure::None, 0},
    {"for i = 1, 1100 do UnitManager:AddUnit('Diver', 'DiverBody', 'U' .. i, 'Wander') end",
     "UnitManager:AddUnit('Diver', 'DiverBody', 'U1', 'Wander')", "too many units", EMeasure::Units,
     UnitManager::kMaxUnits - 2},
    // AddUnit's count of uses per unit name.
    {"for i = 1, 3000 do UnitManager:AddUnit('NoDummy', 'NoMesh', 'U' .. i, 'Wander') end",
     "UnitManager:AddUnit('NoDummy', 'NoMesh', 'U0', 'Wander')",
     "Units Error: too many unit names at function UnitManager::AddUnit", EMeasure::None, 0},
    {"", "UnitManager:AddUnit('Diver', 'DiverBody', string.rep('n', 100000), 'Wander')", "longer than 256",
     EMeasure::Units, 0},
};

TEST_P(ScriptGrowthTest, WhatAScriptMakesThroughTheBindingsIsBounded)
{
    const GrowthCase& c = GetParam();
    const size_t before = Measure(c.measure);
    // Outside the bounds: reaching a cap can take more than an entry's time
    // (64 MB of copied vertex data). Its refusals are logged under the
    // scripts' quota all the same.
    {
        const CLogQuota::CScope scriptLog(GetScriptLogQuota());
        Eval(c.script);
    }
    LogCapture log;
    Run(c.again);
    EXPECT_LE(Measure(c.measure), before + c.most);
    EXPECT_TRUE(log.Contains(c.logLine)) << log.Text().substr(0, 2000);
    // The state goes on.
    EXPECT_TRUE(Run("Alive = 1"));
    EXPECT_EQ(Eval("return Alive"), "1");
}

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptGrowthTest, ::testing::ValuesIn(kCases));
}

// Objects count while they live: once a script lets them go, it can make
// new ones.
TEST_F(ScriptLimitsTest, ObjectsAScriptLetsGoMakeRoomAgain)
{
    ASSERT_TRUE(Run("Keep = {} for i = 1, 6000 do Keep[i] = lua_Object() end"));
    EXPECT_EQ(Eval("return lua_Object()"), "nil");
    ASSERT_TRUE(Run("Keep = nil collectgarbage()"));
    EXPECT_EQ(Eval("return type(lua_Object())"), "userdata");
}

// The copies made for a unit that could not be made are deleted and do not
// count: a script whose AddUnit fails every time can still clone.
TEST_F(ScriptLimitsTest, CopiesForAUnitThatCouldNotBeMadeDoNotCount)
{
    const size_t nodes = CountNodes(m_pScene->GetRoot());
    ASSERT_TRUE(Run("local U = Unit Unit = function() end "
                    "for i = 1, 1500 do UnitManager:AddUnit('Diver', 'DiverBody', 'Diver1', 'Wander') end "
                    "Unit = U"));
    EXPECT_EQ(CountNodes(m_pScene->GetRoot()), nodes);
    ASSERT_TRUE(Run("MainScene:GetObject('Rock'):Clone('_after')"));
    EXPECT_NE(Node("Rock_after"), nullptr);
}

// Each kind takes exactly up to its limit and refuses one past it, leaving
// the count at the limit; so does a list.
TEST_F(ScriptLimitsTest, EachKindTakesExactlyUpToItsLimit)
{
    const char* const names[] = {"script objects", "clones", "bytes of cloned vertex data", "tuning values"};
    for (int i = 0; i < CScriptLimits::KIND_COUNT; ++i)
    {
        const auto kind = static_cast<CScriptLimits::EKind>(i);
        const long long most = CScriptLimits::kMax[kind];
        ASSERT_TRUE(CScriptLimits::Take(L, kind, most - 1 - CScriptLimits::GetCount(L, kind), "Test")) << names[i];
        LogCapture log;
        EXPECT_TRUE(CScriptLimits::Take(L, kind, 1, "Test")) << names[i];
        EXPECT_EQ(log.Text(), "");
        EXPECT_FALSE(CScriptLimits::Take(L, kind, 1, "Test")) << names[i];
        EXPECT_EQ(CScriptLimits::GetCount(L, kind), most) << names[i];
        EXPECT_TRUE(log.Contains("Error at function Test, the scene's scripts may not make more than " +
                                 std::to_string(most) + " " + names[i] + "."))
            << log.Text();
    }
    // A list takes its last entry.
    EXPECT_TRUE(CScriptLimits::HasRoomIn(CScriptLimits::kMaxEntries - 1, "entries", "Test"));
    EXPECT_FALSE(CScriptLimits::HasRoomIn(CScriptLimits::kMaxEntries, "entries", "Test"));
}

// Clones refused for their vertex data do not count as clones either.
TEST_F(ScriptLimitsTest, ClonesRefusedForTheirBytesDoNotCount)
{
    const auto bytes = CScriptLimits::KIND_CLONED_BYTES;
    CScriptLimits::Add(L, bytes, CScriptLimits::kMax[bytes] - CScriptLimits::GetCount(L, bytes));
    const long long clones = CScriptLimits::GetCount(L, CScriptLimits::KIND_CLONES);
    LogCapture log;
    ASSERT_TRUE(Run("MainScene:GetGeomObject('Rock'):Clone('_x', '')"));
    EXPECT_TRUE(log.Contains("bytes of cloned vertex data")) << log.Text();
    EXPECT_EQ(CScriptLimits::GetCount(L, CScriptLimits::KIND_CLONES), clones);
    EXPECT_EQ(Node("Rock_x"), nullptr);
}
