/*
 * Exercises the script methods of units through two units, Diver1 and its clone Diver1_2, which
 * the ScriptedUnits fixture sets up together with their globals, MainScene and UnitManager. Most
 * checks are rows of chunk, expected Eval text and expected log lines in four tables. Each table
 * is run by its own parameterised suite through ExpectCase, so every row starts from a fresh
 * fixture. Separate tests cover the Unit class and the lifetime of its script objects, what
 * deleting the scene does to the units and their manager, and errors raised from methods. Others
 * cover coroutines that each manager update resumes, and walking under a debug timer advanced in
 * fixed frames.
 */
#include "Scripting/Unit.h"

#include "ScriptedUnits.h"

#include "TestSupport/DebugTimer.h"

#include <algorithm>
#include <functional>
#include <set>
#include <sstream>

namespace
{
// Shared base of the four table suites; each subclass gives its table its own suite name.
class LuaUnitTest : public ScriptedUnits, public ::testing::WithParamInterface<ScriptCase>
{
};

// Compares one row with what its chunk produced; a row with no log line requires the log to stay
// empty, so each row must state all the logging its chunk causes.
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
    // The log line is split on '\n': "... expected Unit \n\tUnit name: \"Diver1\"" gives two
    // lines, the second starting with a tab. A trailing '\n' adds no empty line, since getline
    // stops at the end of the text.
    std::istringstream expected(c.logLine);
    auto next = lines.begin();
    for (std::string line; std::getline(expected, line);)
    {
        // Each search starts where the previous line was found, so the expected lines must appear
        // in this order, with any other log lines allowed between them.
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
    {"Diver1:SetVariable('mood', 'calm') return Diver1:GetVariable('mood') .. tostring(Diver1_2:GetVariable('mood'))",
     "calmnil", ""},
    {"Diver1:SetVariable('mood', 5) return Diver1:GetVariable('mood')", "nil",
     "Error at function CUnit::SetVariable bad parameter 2, expected string.\n\tUnit name: \"Diver1\""},
    {"return select('#', Diver1:GetVariable({}))", "0",
     "Error at function CUnit::GetVariable bad parameter 1, expected string."},
    {"return Diver1:GetNearestUnit() == Diver1_2 and Diver1_2:GetNearestUnit() == Diver1", "true", ""},
    {"local other = Diver1_2 Diver1_2 = 5 return Diver1:GetNearestUnit()", "nil", ""},
    {"Diver1:SetVisible(false) return tostring(MainScene:GetGeomObject('DiverBody'):IsVisible()) .. "
     "tostring(MainScene:GetGeomObject('DiverBody_2'):IsVisible())",
     "falsetrue", ""},
    {"Diver1:AddDebugString('hello') return type(Diver1:LyingInFrustum()) .. tostring(Diver1:WasCollisionDetected())",
     "booleanfalse", ""},
    {"Diver1:SetVisible('no')", "nil", "Units Error: bad parameter(1) at function Unit::SetVisible expected boolean "},
    {"Diver1:SetUsageFrustumCulling()", "nil",
     "Units Error: bad parameter(1) at function Unit::SetUsageFrustumCulling expected boolean "},
    {"Diver1:AddDebugString({})", "nil",
     "Units Error: bad parameter(1) at function Unit::AddDebugString expected string "},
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

// "Queries" prefixes the generated test names of this table.
INSTANTIATE_TEST_SUITE_P(Queries, LuaUnitQueryTest, ::testing::ValuesIn(kQueryCases));

// Speed, turning, size and the rules toward other units; a call of several
// arguments names the first bad one taken from the end.
const ScriptCase kSettingCases[] = {
    {"Diver1:SetRotationSpeed(90) return string.format('%.2f', Diver1:GetRotationSpeed())", "90.00", ""},
    {"Diver1:SetZPosChangeSpeed(3) return Diver1:GetZPosChangeSpeed()", "3", ""},
    {"Diver1:SetZPosChangeSpeed(3) Diver1:SetZPosChangeSpeed(-1) return Diver1:GetZPosChangeSpeed()", "3",
     "Units Error: Unable to set ZPosChangeSpeed as negative value. "},
    {"Diver1:SetRadius(7) return Diver1:GetRadius() .. ',' .. Diver1_2:GetRadius()", "7,0.5", ""},
    {"Diver1:SetMaxSpeed(20) Diver1:SetUseAcceleration(true) Diver1:SetUseAcceleration(false) "
     "return Diver1:GetSpeed()",
     "20", ""},
    {"Diver1:SetAccelerationType('Sideways')", "nil",
     "Error at function CUnit::SetAccelerationType, bad acceleration type, only valid values are (Automatic, "
     "Manual)."},
    {"Diver1:SetMaxSpeed('x') return Diver1:GetSpeed()", "10",
     "Units Error: bad parameter(1) at function Unit::SetMaxSpeed expected number \n\tUnit name: \"Diver1\""},
    {"Diver1:SetUserAngles(1, 2, 'z')", "nil",
     "Units Error: bad parameter(3) at function Unit::SetUserAngles expected number "},
    {"Diver1:SetUserAngles(1, 'y', 3)", "nil",
     "Units Error: bad parameter(2) at function Unit::SetUserAngles expected number "},
    {"Diver1:SetUserAngles(1, 2)", "nil",
     "Units Error: bad parameter(1) at function Unit::SetUserAngles expected number "},
    {"Diver1:SetUseAcceleration('yes')", "nil",
     "Units Error: bad parameter(1) at function Unit::SetUseAcceleration expected boolean "},
    {"Diver1:SetAccelerationType(true)", "nil",
     "Units Error: bad parameter(1) at function Unit::SetAccelerationType expected string "},
    {"Diver1:SetFOV()", "nil", "Units Error: bad parameter(1) at function Unit::SetFOV expected number "},
    // Turning: without smoothing a turn completes at once.
    {"Diver1:SetUseSmoothRotation(false) local done = Diver1:TurnToPosition(10, 5, 0) local d = "
     "Diver1:GetDirection() return tostring(done) .. math.floor(d[1] * 1e5 + 0.5) / 1e5 .. ',' .. d[2]",
     "true0,1", ""},
    {"return Diver1:TurnToPosition(10, 0, 0)", "true", ""},
    {"Diver1:TurnToPositionAtOnce(10, -5, 0) local d = Diver1:GetDirection() return d[2]", "-1", ""},
    {"local a = Diver1:GetDirection() Diver1:TurnByAngle(math.pi) local b = Diver1:GetDirection() "
     "return math.abs(a[1] + b[1]) < 1e-5 and math.abs(a[2] + b[2]) < 1e-5",
     "true", ""},
    {"Diver1:SetUseSmoothRotation(false) return Diver1:TurnToObject(MainScene:GetObject('Rock'))", "true", ""},
    {"return Diver1:c_TurnToUnit(Diver1_2)", "true", ""},
    {"return Diver1:TurnToObject(5)", "false",
     "Units Error: bad parameter(1) at function Unit::TurnToObject expected lua_Object "},
    {"return Diver1:c_TurnToUnit(Unit())", "false",
     "Units Error: bad parameter(1) at function Unit::c_TurnToUnit expected Unit "},
    {"return Diver1:TurnToObject(Diver1_2)", "error: ", ""},
    {"return Diver1:c_TurnToUnit(MainScene:GetObject('Rock'))", "error: ", ""},
    {"return select('#', Diver1:TurnToPosition(1, 2))", "0",
     "Units Error: bad parameter(1) at function Unit::TurnToPosition expected number "},
    {"Diver1:TurnByAngle('left')", "nil",
     "Units Error: bad parameter(1) at function Unit::TurnByAngle expected number "},
};

// SetRotationSpeed hands back the same 90, a negative ZPosChangeSpeed is refused and the old 3
// kept, and SetRadius changes Diver1 only. Without smooth rotation, TurnToPosition(10, 5, 0) from
// (10, 0, 0) faces along +y, (0, 1); d[1] is rounded to five places so a tiny float remainder
// still prints 0. TurnByAngle(math.pi) reverses the direction, so old and new components sum to
// zero. The rows show short calls read from the top of the stack: SetUserAngles(1, 2) puts 2
// third, 1 second and the unit first, and the unit is the reported bad parameter(1).
class LuaUnitSettingTest : public LuaUnitTest
{
};

TEST_P(LuaUnitSettingTest, AnswerAndLogAsTheTablesSay)
{
    ExpectCase(L, GetParam());
}

// "Settings" prefixes the generated test names of this table.
INSTANTIATE_TEST_SUITE_P(Settings, LuaUnitSettingTest, ::testing::ValuesIn(kSettingCases));

// Animations, the animation set and coroutines. "Bob" is a matrix
// animation of the unit's root.
const ScriptCase kAnimationCases[] = {
    {"return Diver1:GetAnimationLength('Swim') .. ',' .. Diver1:GetAnimationSpeed('Swim')", "0,0",
     "Error at function AnimationController::GetAnimationLength no animation with name \"Swim\"."},
    {"return tostring(Diver1:IsAnimationStarted()) .. tostring(Diver1:IsAnimationStarted('Bob'))", "falsefalse", ""},
    {"Diver1:AddAnimationToSet('Bob') Diver1:AddAnimationToSet('Bob') return Diver1:GetNumAnimationsInSet() .. "
     "Diver1:GetCurrentSetAnimation() .. Diver1:GetNumAnimationsInSetName('Bob')",
     "2Bob2", ""},
    {"Diver1:AddAnimationToSet('Bob') Diver1:ClearAnimationSet() return Diver1:GetNumAnimationsInSet() .. '[' .. "
     "Diver1:GetCurrentSetAnimation() .. ']'",
     "0[]", ""},
    {"Diver1:AddAnimationToSet('Nope') return Diver1:GetNumAnimationsInSet()", "0",
     "Error at CUnit::AddAnimationToSet failed to add animation Nope to set,"},
    {"Diver1:SetAnimationSpeed('Bob', 3) return Diver1:GetAnimationSpeed('Bob')", "3", ""},
    // Frames whose times leave int's range stop at its end (2^31 - 128 ms
    // as a float) instead of overflowing into its other end.
    {"Diver1:AddMeshAnimation('Long', 0, 1e9) return Diver1:GetAnimationLength('Long')", "2147483.5", ""},
    {"Diver1:AddSpeedDependentAnimation('Bob', 0)", "nil",
     "Failed to add speed dependent animation, unit speed must be > 0."},
    {"return Diver1:GetAnimationLength({})", "0",
     "Units Error: bad parameter(1) at function Unit::GetAnimationLength expected string "},
    {"return Diver1:IsAnimationStarted({})", "false",
     "Units Error: bad parameter(1) at function Unit::IsAnimationStarted expected string "},
    {"Diver1:StartUnblockedAnimation('Bob', 1, true, 'no')", "nil",
     "Units Error: bad parameter(4) at function Unit::StartUnblockedAnimation expected boolean "},
    {"Diver1:StartUnblockedAnimation('Bob', 1, 'yes', true)", "nil",
     "Units Error: bad parameter(3) at function Unit::StartUnblockedAnimation expected boolean "},
    {"Diver1:StartUnblockedAnimation('Bob', 'one', true, true)", "nil",
     "Units Error: bad parameter(2) at function Unit::StartUnblockedAnimation expected number "},
    {"Diver1:StartUnblockedAnimation({}, 1, true, true)", "nil",
     "Units Error: bad parameter(1) at function Unit::StartUnblockedAnimation expected string "},
    {"Diver1:StartUnblockedAnimationBlending('Bob', 1, true, false)", "nil",
     "Units Error: bad parameter(2) at function Unit::StartUnblockedAnimationBlending expected number "},
    {"Diver1:SetCollisionExternalAnimation('Bob', 1, 0.5, true)", "nil",
     "Units Error: bad parameter(4) at function Unit::SetCollisionExternalAnimation expected boolean "},
    {"Diver1:AddSkeletalAnimation('Bend', 'Spine', 'DiverBody', 0, 'x')", "nil",
     "Units Error: bad parameter(5) at function Unit::AddSkeletalAnimation expected number "},
    {"Diver1:AddMeshAnimation('Wave', 0)", "nil",
     "Units Error: bad parameter(2) at function Unit::AddMeshAnimation expected number "},
    {"Diver1:StopAnimation('Bob')", "nil",
     "Units Error: bad parameter(2) at function Unit::StopAnimation expected boolean "},
    {"Diver1:SetAnimationSpeed('Bob', 'fast')", "nil",
     "Units Error: bad parameter(2) at function Unit::SetAnimationSpeed expected number "},
    {"Diver1:AddSetAnimationParameters('Bob', 2, 'x')", "nil",
     "Units Error: bad parameter(3) at function Unit::AddSetAnimationParameters expected number "},
    {"Diver1:SetUseAnimationSet(1)", "nil",
     "Units Error: bad parameter(1) at function Unit::SetUseAnimationSet expected boolean "},
    {"Diver1:AddCoroutine(nil)", "nil",
     "Units Error: bad parameter(1) at function Unit::AddCoroutine expected string "},
    // The unit's global no script object: the error names the program's
    // chunk that makes the coroutine, not its text.
    {"local d = Diver1 Diver1 = 5 d:AddCoroutine('Loop') Diver1 = d", "nil",
     "Error in CUnit::AddCoroutine (unit: Diver1, coroutine: Loop).\n"
     "LUA: bindings:1: attempt to index local 'object' (a number value)"},
};

class LuaUnitAnimationTest : public LuaUnitTest
{
protected:
    // Every animation row starts with the matrix animation Bob, running from 0 to 10, already on
    // Diver1.
    void SetUp() override
    {
        LuaUnitTest::SetUp();
        // An ASSERT inside SetUp stops the row before its chunk runs if Bob cannot be added.
        ASSERT_TRUE(Run("Diver1:AddMatrixAnimation('Bob', 0, 10)"));
    }
};

// Adding Bob to the set twice counts twice, giving 2, and a missing name returns length 0 with a
// log. For 'Long', 2^31 - 128 = 2147483520 ms prints as 2147483.5 seconds.
TEST_P(LuaUnitAnimationTest, AnswerAndLogAsTheTablesSay)
{
    ExpectCase(L, GetParam());
}

// "Animations" prefixes the generated test names of this table.
INSTANTIATE_TEST_SUITE_P(Animations, LuaUnitAnimationTest, ::testing::ValuesIn(kAnimationCases));

// Placing the unit, its paths and links. Both units stand on one spot, so
// each occupies the other's place.
const ScriptCase kMovementCases[] = {
    {"Diver1:SetPosition(1, 2)", "nil",
     "Units Error: bad parameters at function Unit::SetPosition\n\tUnit name: \"Diver1\""},
    {"Diver1:SetPosition(10, 0, 0)", "nil",
     "Error in function Unit:SetPosition. Failed to set new position, position already occupied.\n"
     "\tUnit name: \"Diver1\""},
    {"Diver1:SetPosition(20, 1, 0) local p = Diver1:GetPosition() return p[1] .. ',' .. p[2]", "20,1", ""},
    {"Diver1:ForceSetPosition(4, 5, 0) local p = Diver1:GetPosition() return p[1] .. ',' .. p[2]", "4,5", ""},
    {"Diver1:ForceSetPosition(4, 5)", "nil",
     "Units Error: bad parameter(1) at function Unit::ForceSetPosition expected number "},
    {"return Diver1:SetRandomPosition(10, 0, 0, 'r')", "false",
     "Units Error: bad parameter(4) at function Unit::SetRandomPosition expected number "},
    {"local placed = Diver1:SetRandomPosition(15, 15, 0, 5) local p = Diver1:GetPosition() "
     "return tostring(placed) .. math.floor((p[1] - 15) ^ 2 + (p[2] - 15) ^ 2 + 0.5)",
     "true25", ""},
    // Five numbers where six are due: the first is missing, nothing moves.
    {"Diver1:FollowRoundPathPos(1, 2, 3, 4, 5) local p = Diver1:GetPosition() return p[1] .. "
     "tostring(Diver1:OnPosition())",
     "10true", "Units Error: bad parameter(1) at function Unit::FollowRoundPathPos expected number"},
    {"Diver1:FollowPath(1, 2)", "nil", "Units Error: bad parameters at function Unit::FollowPath (GoToPath)"},
    {"Diver1:MoveTo('x', 0, 0)", "nil", "Units Error: bad parameters at function Unit::MoveTo (GoTo)"},
    {"return select('#', Diver1:BuildPath(1, 2))", "0",
     "Units Error: bad parameter(1) at function Unit::BuildPath expected number "},
    // An optional number is taken and not used; anything else is refused.
    {"return type(Diver1:GetRandomSurfacePosition()) .. type(Diver1:GetRandomSurfacePosition(5))", "tabletable", ""},
    {"return select('#', Diver1:GetRandomSurfacePosition('x'))", "0",
     "Units Error: bad parameter(1) at function Unit::GetRandomSurfacePosition expected number \n"},
    {"Vector = {} local p = Diver1:GetRandomSurfacePositionEx(5, 5, 0, 1, 2) return getmetatable(p) == Vector and "
     "type(p[3])",
     "number", ""},
    {"UnitManager:AddNodesToCollectionByPosition('Gate', 3, 4, 0, 0.5) "
     "local p = Diver1:GetRandomSurfacePositionCollection('Gate') local q = "
     "Diver1:GetRandomSurfacePositionCollection('Nowhere') return p[1] .. ',' .. p[2] .. ' ' .. q[1] .. ',' .. q[2]",
     "3,4 0,0", ""},
    {"return select('#', Diver1:GetRandomSurfacePositionEx(0, 0, 0, 1))", "0",
     "Units Error: bad parameter(1) at function Unit::GetRandomSurfacePositionEx expected number "},
    {"return tostring(Diver1:IsValidSurfacePosition(5, 5, 0)) .. tostring(Diver1:IsValidSurfacePosition(-5, 5, 0))",
     "truefalse", ""},
    {"return Diver1:IsValidSurfacePosition(0, 0)", "false",
     "Units Error: bad parameter(1) at function Unit::IsValidSurfacePosition expected number "},
    {"return Diver1:GetPathLength() .. ',' .. Diver1:GetPositionOnPath()", "0,0", ""},
    {"return Diver1:SetPositionOnPath(5)", "false",
     "Warning unable to set new path position, failed to get position from path.\n\tUnit name: \"Diver1\""},
    {"Diver1:SetCustomPath('Nope')", "nil", "Failed to set custom path 'Nope' (doesn't exist)"},
    {"return Diver1:BuildIntermediatePath('Nope', 1)", "nil",
     "Error at function CUnit::BuildIntermediatePath, no path with name Nope."},
    {"return select('#', Diver1:BuildIntermediatePath('Nope', 'x'))", "0",
     "Units Error: bad parameter(2) at function Unit::BuildIntermediatePath expected number "},
    {"Diver1:SetPathLoop('x')", "nil", "Units Error: bad parameter(1) at function Unit::SetPathLoop expected boolean "},
    {"Diver1:SetUseSmoothPath(0)", "nil",
     "Units Error: bad parameter(1) at function Unit::SetUseSmoothPath expected boolean "},
    {"Diver1:SetGetPositionFromSurface('x')", "nil",
     "Units Error: bad parameter(1) at function Unit::SetGetPositionFromSurface expected boolean "},
    {"return Diver1:TurnToPathDirection(1, 2)", "false",
     "Units Error: bad parameter(1) at function Unit::TurnToPathDirection expected number "},
    // Links keep the object where it is and change its parent.
    {"local m = MainScene:GetObject('Marker') local before = m:GetParentName() Diver1:Link(m) "
     "local linked = m:GetParentName() Diver1:Unlink(m) return linked .. ',' .. tostring(m:GetParentName() == before)",
     "Diver,true", ""},
    {"Diver1:Link(5)", "nil", "CUnit::Link wrong argument passed"},
    {"Diver1:Unlink()", "nil", "CUnit::Unlink wrong argument passed"},
    {"Diver1:Link(Diver1_2)", "error: ", ""},
    {"Diver1:SetPositionFromObject(MainScene:GetObject('Rock')) local p = Diver1:GetPosition() return p[1] .. ',' .. "
     "p[2]",
     "1,2", ""},
    {"Diver1:SetPositionFromObject(nil)", "nil",
     "Units Error: bad parameter(1) at function Unit::SetPositionFromObject expected lua_Object "},
    {"Diver1:FollowRoundPath(MainScene:GetObject('Rock'), 3)", "nil",
     "Units Error: bad parameter(2) at function Unit::FollowRoundPath expected lua_Object "},
    {"Diver1:FollowRoundPath(3, MainScene:GetObject('Rock'))", "nil",
     "Units Error: bad parameter(1) at function Unit::FollowRoundPath expected lua_Object "},
    {"Diver1:FollowRoundPath(MainScene:GetObject('Rock'), Diver1_2)", "error: ", ""},
    {"Diver1:SetFOV(math.pi) return tostring(Diver1:IsInFOV(5))", "false",
     "Units Error: bad parameter(1) at function Unit::IsInFOV expected Unit "},
    {"return Diver1:IsInFOV(MainScene:GetObject('Rock'))", "error: ", ""},
};

// SetPosition refuses the occupied (10, 0, 0) and logs the unit's name, while ForceSetPosition
// just places the unit. SetRandomPosition(15, 15, 0, 5) lands 5 from (15, 15), so the squared
// distance rounds to 25. Link moves Marker under Diver, the unit's root, and Unlink restores its
// old parent. The collection Gate yields its only node (3, 4), an unknown collection gives 0,0,
// and SetPositionFromObject copies Rock's x 1 and y 2.
class LuaUnitMovementTest : public LuaUnitTest
{
};

TEST_P(LuaUnitMovementTest, AnswerAndLogAsTheTablesSay)
{
    ExpectCase(L, GetParam());
}

// "Movement" prefixes the generated test names of this table.
INSTANTIATE_TEST_SUITE_P(Movement, LuaUnitMovementTest, ::testing::ValuesIn(kMovementCases));

class LuaUnitClassTest : public ScriptedUnits
{
};
}

TEST_F(LuaUnitClassTest, UnitsAreScriptObjectsOfTheClassUnit)
{
    // tostring gives "Unit (...)" and differs per unit; a method wins over a same-named field; a
    // Unit the script makes itself has no program object, so its methods return no values.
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
    // A repeated name fails the insert, and the failure prints that name.
    for (const auto& entry : CUnit::GetMethodTable())
        EXPECT_TRUE(names.insert(entry.name).second) << entry.name;
}

TEST_F(LuaUnitClassTest, UnitsKeepOneScriptObjectUntilTheManagerDeletesThem)
{
    // Kept holds Diver1_2's script object past DeleteUnit. Its methods then report no program
    // object, Diver1 refuses it as a unit, an object measuring to it gets 0, and Diver1 is left
    // with no nearest unit.
    const ScriptCase cases[] = {
        {"return UnitManager:GetUnit('Diver1') == Diver1 and Diver1:GetNearestUnit() == Diver1_2", "true", ""},
        {"Kept = Diver1_2 UnitManager:DeleteUnit('Diver1_2') return select('#', Kept:GetName())", "0",
         "Error at function Unit::GetName, the script object has no program object."},
        {"return Diver1:GetDistanceToUnit(Kept)", "false",
         "Units Error: bad parameter(1) at function Unit::GetDistanceToUnit expected Unit "},
        {"return MainScene:GetObject('Rock'):GetDistanceToUnit(Kept)", "0",
         "Error at function lua_Object::GetDistanceToUnit bad parameter 1, expected unit."},
        {"return tostring(Diver1:GetNearestUnit())", "nil", ""},
    };
    for (const ScriptCase& c : cases)
        ExpectCase(L, c);
}

// DeleteScene promises that no script reaches the scene again: the units,
// whose objects are the scene's, go with it, and the manager makes none
// until it has a scene. Here in the host order that read the freed scene:
// delete the scene, run scripts, step and delete the manager.
TEST_F(LuaUnitClassTest, DeletingTheSceneEndsTheUnitsAndTheManagersWayToIt)
{
    ASSERT_TRUE(Run("Kept = Diver1"));
    m_pProxy->DeleteScene();
    // DeleteScene removes every unit at once, before the scene itself is freed.
    EXPECT_EQ(m_pUnits->GetUnitCount(), 0);
    // From here on the scene object no longer exists.
    m_pScene.reset();
    // Kept's program object is gone, and the manager, without a scene, adds no unit and finds none
    // to clone or return.
    const ScriptCase cases[] = {
        {"return UnitManager:AddUnit('Diver', 'DiverBody', 'Diver3', 'Wander')", "nil",
         "Error while adding unit. The unit manager has no scene."},
        {"return select('#', Kept:SetPosition(1, 2, 3))", "0",
         "Error at function Unit::SetPosition, the script object has no program object."},
        {"return UnitManager:Clone('Diver1', '_3', 'Wander')", "false",
         "Error at function UnitManager::Clone no unit with name Diver1."},
        {"return tostring(UnitManager:GetUnit('Diver1'))", "nil",
         "Error at function UnitManager::GetUnit no unit with name Diver1."},
    };
    for (const ScriptCase& c : cases)
        ExpectCase(L, c);
    // An update and the manager's deletion must both run with no scene and no units.
    m_pUnits->Update(L);
    m_pUnits.reset();
}

TEST_F(LuaUnitClassTest, ObjectsMeasureTheirDistanceToUnits)
{
    // Measuring from an object gives the same 9.695 as from the unit. A string or a bare Unit
    // gives 0 and a log ending in the object's name, and an object of another class raises.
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

TEST_F(LuaUnitClassTest, CoroutinesAddedByScriptsRunWithTheUnits)
{
    // Count loops forever, yielding once per pass; AddCoroutine keeps it as Diver1_coroutine2
    // beside the Diver1_coroutine already there.
    ASSERT_TRUE(Run("function Diver1:Count() while true do Steps = (Steps or 0) + 1 Who = self:GetName() "
                    "coroutine.yield() end end "
                    "Diver1:AddCoroutine('Count')"));
    EXPECT_EQ(Eval("return type(Diver1_coroutine) .. type(Diver1_coroutine2)"), "threadthread");
    m_pUnits->Update(L);
    m_pUnits->Update(L);
    // Two manager updates resume it twice, so Steps is 2, with self bound to Diver1.
    EXPECT_EQ(Eval("return Steps .. Who"), "2Diver1");
    EXPECT_EQ(lua_gettop(L), 0);
}

// Script errors raised by methods leave C++ frames before the error is
// raised, so nothing they hold is skipped; the state and the units stay
// whole however many are raised.
TEST_F(LuaUnitClassTest, ErrorsRaisedFromMethodsLeaveTheStateWhole)
{
    LogCapture log;
    // 2000 rounds of two failing calls give 4000 failures; the first call's message contains "Unit
    // expected", and the empty log shows these raise instead of logging.
    EXPECT_EQ(Eval("local rock, failed = MainScene:GetObject('Rock'), 0 "
                   "for i = 1, 2000 do "
                   "  local ok, message = pcall(Diver1.c_TurnToUnit, Diver1, rock) "
                   "  if not ok and message:find('Unit expected') then failed = failed + 1 end "
                   "  ok = pcall(Diver1.TurnToObject, Diver1, Diver1_2) "
                   "  if not ok then failed = failed + 1 end "
                   "end "
                   "return failed .. ',' .. Diver1:GetName()"),
              "4000,Diver1");
    EXPECT_EQ(log.Text(), "");
    // Called straight, a raising method leaves its message alone on the
    // stack.
    for (int i = 0; i < 100; ++i)
    {
        LuaGetGlobal(L, "Diver1");
        lua_getfield(L, -1, "c_TurnToUnit");
        // lua_insert moves the method below the unit, so the stack reads method, Diver1 as self,
        // Rock as argument.
        lua_insert(L, -2);
        LuaGetGlobal(L, "Rock");
        EXPECT_NE(lua_pcall(L, 2, LUA_MULTRET, 0), 0);
        // After the failed call only the error message is left on the stack.
        EXPECT_EQ(lua_gettop(L), 1);
        // Clears the message so each round starts from an empty stack.
        lua_settop(L, 0);
    }
}

namespace
{
// Frames of 0.02 s on a debug timer, started before the units take their
// clocks from it.
class LuaUnitWalkTest : public ScriptedUnits
{
protected:
    static constexpr float kFrame = 0.02f;

    void SetUp() override
    {
        StartDebugTimer();
        GetGlobalTimer()->SetSpeed(kFrame);
        ScriptedUnits::SetUp();
    }
    void TearDown() override
    {
        // The units are torn down before the global timer they take their clocks from is deleted.
        ScriptedUnits::TearDown();
        DeleteGlobalTimer();
    }
    void RunFrames(int frames)
    {
        for (int i = 0; i < frames; ++i)
        {
            // Time advances first, then the units step with it.
            GetGlobalTimer()->Update();
            m_pUnits->Update(L);
        }
    }
};
}

TEST_F(LuaUnitWalkTest, ACoroutineWalksItsUnitToTheDestination)
{
    // Diver1_2 is moved to (25, 25), freeing the shared spot and the way to (20, 10). FollowPath
    // is repeated every frame until the unit reports it is on position.
    ASSERT_TRUE(Run("Diver1_2:ForceSetPosition(25, 25, 0) "
                    "function Diver1:Walk() "
                    "  repeat self:FollowPath(20, 10, 0) coroutine.yield() until self:OnPosition() "
                    "  Arrived = self:GetPosition() "
                    "end "
                    "Diver1:AddCoroutine('Walk')"));
    RunFrames(10);
    // After 10 frames, 0.2 s, nothing has arrived; the straight line from (10, 0) to (20, 10) is
    // about 14.1 long, roughly 1.4 s at speed 10.
    EXPECT_EQ(Eval("return tostring(Arrived) .. Diver1:GetUnitState()"), "nilMoving");
    // 300 more frames, 6 s, leave ample time to arrive.
    RunFrames(300);
    EXPECT_EQ(Eval("return Arrived[1] .. ',' .. Arrived[2] .. ',' .. Arrived[3]"), "20,10,0");
    const D3DXVECTOR3 position = Unit("Diver1")->GetPosition();
    // Exact equality: the unit ends exactly on the destination, not just near it.
    EXPECT_EQ(position, D3DXVECTOR3(20, 10, 0));
}

// Setters whose values only the unit shows, each read back through the
// unit (every value differs from its default); and Move, one frame of 0.02 s
// at speed 10 along the path just built.
TEST_F(LuaUnitWalkTest, SettersReachTheUnit)
{
    const struct
    {
        const char* chunk;
        // Boolean getters convert to 1.0f in these float-returning lambdas, so one row shape
        // covers flags and numbers.
        std::function<float(const CUnit&)> read;
        float expected;
    } cases[] = {
        {"Diver1:SetAllowPriorityWhileResolving(true)",
         [](const CUnit& u) { return u.GetAllowPriorityWhileResolving(); }, 1.0f},
        {"Diver1:AllowAvoidingCollisions(true)", [](const CUnit& u) { return u.GetAvoidCollisions(); }, 1.0f},
        {"Diver1:PushLowerPriorityFromPath(true)", [](const CUnit& u) { return u.GetPushLowerPriorityFromPath(); },
         1.0f},
        {"Diver1:SetMinSpeed(2.5)", [](const CUnit& u) { return u.GetMinSpeed(); }, 2.5f},
        {"Diver1:SetAccelerationDist(3.5)", [](const CUnit& u) { return u.GetAccelerationDist(); }, 3.5f},
        {"Diver1:SetDecelerationDist(4.5)", [](const CUnit& u) { return u.GetDecelerationDist(); }, 4.5f},
        {"Diver1:SetDestSpeed(5.5)", [](const CUnit& u) { return u.GetDestSpeed(); }, 5.5f},
        {"Diver1:SetMaxRotSpeed(0.25)", [](const CUnit& u) { return u.GetMaxRotSpeed(); }, 0.25f},
        {"Diver1:SetMinRotSpeed(0.125)", [](const CUnit& u) { return u.GetMinRotSpeed(); }, 0.125f},
        {"Diver1:SetRotAccelerationDist(0.375)", [](const CUnit& u) { return u.GetRotAccelerationDist(); }, 0.375f},
        {"Diver1:SetRotDecelerationDist(0.625)", [](const CUnit& u) { return u.GetRotDecelerationDist(); }, 0.625f},
        {"Diver1:SetUseRotAcceleration(true)", [](const CUnit& u) { return u.GetUseRotAcceleration(); }, 1.0f},
        {"Diver1:EnableCollisionExtarnalAnimation(true)",
         [](const CUnit& u) { return u.IsCollisionAnimationEnabled(); }, 1.0f},
        {"Diver1:SetAnimationSetLoop(true)", [](const CUnit& u) { return u.GetAnimationSetLoop(); }, 1.0f},
        {"Diver1:SetUserAngleX(90)", [](const CUnit& u) { return u.GetUserAngles().x; }, D3DX_PI / 2},
        {"Diver1:SetUserAngleY(45)", [](const CUnit& u) { return u.GetUserAngles().y; }, D3DX_PI / 4},
        {"Diver1:SetUserAngleZ(-30)", [](const CUnit& u) { return u.GetUserAngles().z; }, -D3DX_PI / 6},
        {"Diver1_2:ForceSetPosition(25, 25, 0) Diver1:BuildPath(20, 0, 0) Diver1:Move()",
         [](const CUnit& u) { return u.GetPositionOnPath(); }, 0.2f},
    };
    for (const auto& c : cases)
    {
        // Each row gets a fresh frame first; the last row's expected 0.2 is speed 10 times this
        // frame's 0.02.
        GetGlobalTimer()->Update();
        LogCapture log;
        ASSERT_TRUE(Run(c.chunk)) << c.chunk;
        // Angles set in degrees read back in radians: 90 gives π/2, 45 gives π/4, and -30 gives
        // -π/6.
        EXPECT_NEAR(c.read(*Unit("Diver1")), c.expected, 1e-5f) << c.chunk;
        EXPECT_EQ(log.Text(), "") << c.chunk;
    }
    // Each angle kept its own value.
    const D3DXVECTOR3 angles = Unit("Diver1")->GetUserAngles();
    // X and Y are read after the Z setter and the Move row have run.
    EXPECT_NEAR(angles.x, D3DX_PI / 2, 1e-5f);
    EXPECT_NEAR(angles.y, D3DX_PI / 4, 1e-5f);
}
