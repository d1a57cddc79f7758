#include "Scripting/Unit.h"

#include "ScriptedUnits.h"

#include <algorithm>
#include <set>
#include <sstream>

namespace
{
class LuaUnitTest : public ScriptedUnits, public ::testing::WithParamInterface<ScriptCase>
{
};

void ExpectCase(lua_State* L, const ScriptCase& c)
{
    LogCapture log;
    const std::string result = LuaEval(L, c.chunk);
    // Script errors are told by their prefix; the message is Lua's own.
    const bool bError = std::string(c.result) == "error: ";
    EXPECT_EQ(bError ? result.substr(0, 7) : result, c.result) << c.chunk;
    if (!*c.logLine)
    {
        EXPECT_EQ(log.Text(), "") << c.chunk;
        return;
    }
    // Each expected line is a whole line of the log, in order.
    const std::vector<std::string> lines = log.Lines();
    std::istringstream expected(c.logLine);
    auto next = lines.begin();
    for (std::string line; std::getline(expected, line);)
    {
        next = std::find(next, lines.end(), line);
        EXPECT_NE(next, lines.end()) << c.chunk << "\nmissing: [" << line << "]\n" << log.Text();
    }
}

// Reading the unit and measuring against other units and objects.
const ScriptCase kQueryCases[] = {
    {"return Diver1:GetName() .. ',' .. Diver1_2:GetName()", "Diver1,Diver1_2", ""},
    {"return Diver1_2:GetRootDummyName() .. ',' .. Diver1_2:GetGeomObjectName()", "Diver_2,DiverBody_2", ""},
    {"local p = Diver1:GetPosition() return type(p[1]) .. p[1] .. ',' .. p[2] .. ',' .. p[3]", "number10,0,0", ""},
    {"return getmetatable(Diver1:GetPosition())", "nil", ""},
    {"Vector = {} return getmetatable(Diver1:GetPosition()) == Vector and getmetatable(Diver1:GetDirection()) == "
     "Vector",
     "true", ""},
    {"local d = Diver1:GetDirection() return d[3] == 0 and math.abs(d[1] ^ 2 + d[2] ^ 2 - 1) < 1e-6", "true", ""},
    {"return tostring(Diver1:OnPosition()) .. ',' .. Diver1:GetUnitState()", "true,Moving", ""},
    {"return string.format('%.3f', Diver1:GetDistanceToObject(MainScene:GetObject('Rock')))", "9.695", ""},
    {"return Diver1:GetDistanceToUnit(Diver1_2)", "0", ""},
    {"Diver1:SetSpeed(4) return Diver1:GetSpeed() .. ',' .. Diver1:GetCurrentMoveSpeed()", "4,4", ""},
    {"Diver1:SetScale(2) return Diver1:GetScale() .. ',' .. Diver1_2:GetScale()", "2,1", ""},
    {"return type(Diver1:GetRadius())", "number", ""},
    // Bad arguments: logged with the unit's name, the fallback returned.
    {"return Diver1:GetDistanceToUnit(5)", "false",
     "Units Error: bad parameter(1) at function Unit::GetDistanceToUnit expected Unit \n\tUnit name: \"Diver1\""},
    {"return Diver1:GetDistanceToUnit(Unit())", "false",
     "Units Error: bad parameter(1) at function Unit::GetDistanceToUnit expected Unit \n"},
    {"return Diver1:GetDistanceToObject()", "false",
     "Units Error: bad parameter(1) at function Unit::GetDistanceToObject expected lua_Object \n"},
    {"Diver1:SetSpeed('fast') return Diver1:GetSpeed()", "10",
     "Units Error: bad parameter(1) at function Unit::SetSpeed expected number \n\tUnit name: \"Diver1\""},
    {"Diver1:SetScale({}) return Diver1:GetScale()", "1",
     "Units Error: bad parameter(1) at function Unit::SetScale expected number \n"},
    {"Diver1:SetBoundingBoxScale(true)", "nil",
     "Units Error: bad parameter(1) at function Unit::SetBoundingBoxScale expected number \n"},
    {"Diver1:OutputDebugInfo(1)", "nil",
     "Units Error: bad parameter(1) at function Unit::OutputDebugInfo expected boolean \n"},
    // A script object of another class is a script error.
    {"return Diver1:GetDistanceToUnit(MainScene:GetObject('Rock'))", "error: ", ""},
    {"return Diver1:GetDistanceToObject(Diver1_2)", "error: ", ""},
    {"return Diver1:GetDistanceToObject(MainScene:GetGeomObject('Rock'))", "error: ", ""},
    {"return Diver1.GetName(MainScene)", "error: ", ""},
};

class LuaUnitQueryTest : public LuaUnitTest
{
};

TEST_P(LuaUnitQueryTest, AnswerAndLogAsTheTablesSay)
{
    ExpectCase(L, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Queries, LuaUnitQueryTest, ::testing::ValuesIn(kQueryCases));

class LuaUnitClassTest : public ScriptedUnits
{
};
}

TEST_F(LuaUnitClassTest, UnitsAreScriptObjectsOfTheClassUnit)
{
    const ScriptCase cases[] = {
        {"return tostring(Diver1):match('^Unit %(.+%)$') ~= nil", "true", ""},
        {"return tostring(Diver1) ~= tostring(Diver1_2)", "true", ""},
        // Fields of the script's own live beside the methods, which win.
        {"Diver1.note = 5 Diver1.GetName = 'x' return Diver1.note .. Diver1:GetName()", "5Diver1", ""},
        // A unit no manager has set up serves nothing.
        {"return select('#', Unit():GetName())", "0",
         "Error at function Unit::GetName, the script object has no program object."},
        {"return select('#', Unit.new():GetPosition())", "0",
         "Error at function Unit::GetPosition, the script object has no program object."},
        {"return Unit.GetName(5)", "error: ", ""},
    };
    for (const ScriptCase& c : cases)
        ExpectCase(L, c);
    // Each unit's method table lists the methods in their registration
    // order once.
    std::set<std::string> names;
    for (const auto& entry : CUnit::GetMethodTable())
        EXPECT_TRUE(names.insert(entry.name).second) << entry.name;
}

TEST_F(LuaUnitClassTest, ObjectsMeasureTheirDistanceToUnits)
{
    const ScriptCase cases[] = {
        {"return string.format('%.3f', MainScene:GetObject('Rock'):GetDistanceToUnit(Diver1))", "9.695", ""},
        {"return MainScene:GetGeomObject('DiverBody'):GetDistanceToUnit(Diver1_2)", "0", ""},
        {"return MainScene:GetObject('Rock'):GetDistanceToUnit('Diver1')", "0",
         "Error at function lua_Object::GetDistanceToUnit bad parameter 1, expected unit.\n\tObject name: \"Rock\""},
        {"return MainScene:GetObject('Rock'):GetDistanceToUnit(Unit())", "0",
         "Error at function lua_Object::GetDistanceToUnit bad parameter 1, expected unit."},
        {"return MainScene:GetObject('Rock'):GetDistanceToUnit(MainScene:GetObject('Rock'))", "error: ", ""},
    };
    for (const ScriptCase& c : cases)
        ExpectCase(L, c);
}
