#include "Scripting/LuaGeomObject.h"
#include "Scripting/LuaObject.h"
#include "Scripting/LuaScene.h"

#include "Tuning/TuningControl.h"

#include "ScriptedUnits.h"

#include <random>
#include <set>
#include <sstream>

namespace
{
// Every method name of the five classes, some of the unit manager's
// functions and a few that none has.
std::vector<std::string> MethodNames()
{
    std::set<std::string> names = {"Init",
                                   "Render",
                                   "x",
                                   "new",
                                   "AddUnit",
                                   "GetUnit",
                                   "DeleteUnit",
                                   "GetCustomPathLength",
                                   "AddCustomPathPoint",
                                   "BuildCustomPath"};
    for (const auto& entry : lua_Proxy::GetMethodTable())
        names.insert(entry.name);
    for (const auto& entry : lua_Scene::GetMethodTable())
        names.insert(entry.name);
    for (const auto& entry : lua_Object::GetMethodTable())
        names.insert(entry.name);
    for (const auto& entry : lua_GeomObject::GetMethodTable())
        names.insert(entry.name);
    for (const auto& entry : CUnit::GetMethodTable())
        names.insert(entry.name);
    return std::vector<std::string>(names.begin(), names.end());
}

// Calls of random methods with random arguments on random receivers, each
// in a protected call, as a script might make them by mistake.
std::string GenerateScript(std::mt19937& random, const std::vector<std::string>& methods, int calls)
{
    const char* receivers[] = {"Proxy",        "MainScene",   "R",      "G",        "D",      "M",          "Old",
                               "lua_Object()", "lua_Scene()", "Diver1", "Diver1_2", "Unit()", "UnitManager"};
    const char* values[] = {
        "0",           "-1",         "2",        "1e30",      "-1e30",    "0/0",     "3.7",
        "'Rock'",      "'Diver'",    "''",       "'('",       "'.*'",     "'Spine'", "'_x'",
        "'DiverBody'", "true",       "false",    "nil",       "{}",       "R",       "G",
        "D",           "M",          "Old",      "MainScene", "Proxy",    "print",   "'LuaVariables.A'",
        "'Diver.*'",   "Diver1",     "Diver1_2", "Unit()",    "'Diver1'", "'Swim'",  "'Manual'",
        "'Automatic'", "'Diver1_2'", "'Points'"};
    std::ostringstream script;
    script
        << "R = MainScene:GetObject('Rock') G = MainScene:GetGeomObject('Rock') D = MainScene:GetGeomObject('Diver') "
           "M = MainScene:GetObject('Marker') Old = lua_GeomObject() local t\n";
    for (int i = 0; i < calls; ++i)
    {
        const char* receiver = receivers[random() % (sizeof(receivers) / sizeof(*receivers))];
        const std::string& method = methods[random() % methods.size()];
        script << "t = " << receiver << " pcall(function() return t." << method << "(t";
        for (int n = random() % 6; n > 0; --n)
            script << ", " << values[random() % (sizeof(values) / sizeof(*values))];
        script << ") end)\n";
        if (random() % 50 == 0)
            script << "collectgarbage('collect')\n";
    }
    return script.str();
}

class GeneratedScriptTest : public ScriptedUnits
{
};
}

TEST_F(GeneratedScriptTest, RandomCallsThroughTheBindingsNeverHurtTheProgram)
{
    const std::vector<std::string> methods = MethodNames();
    std::mt19937 random(20261213);
    TuningControl tuning;
    m_pProxy->SetTuningControl(&tuning);
    for (int round = 0; round < 20; ++round)
    {
        const std::string script = GenerateScript(random, methods, 100);
        ASSERT_TRUE(Run(script)) << script;
        m_pProxy->Render();
        m_pUnits->Update(L);
        m_pProxy->OnCameraChanged(L);
        m_pScene->Update();
        EXPECT_EQ(lua_gettop(L), 0) << script;
    }
    m_pProxy->DeleteScene();
    Run(GenerateScript(random, methods, 200));
}
