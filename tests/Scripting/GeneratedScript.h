#pragma once
// Scripts of random calls through the scene bindings, as a script might make
// them by mistake: random methods with random arguments (nil, booleans,
// numbers with NaN, infinities and huge values, strings, tables, functions,
// handles) on random receivers, each in a protected call, with a garbage
// collection and a recursion without end now and then. Made for the objects of ScriptedSceneFile, the
// plain object "Marker" and the units "Diver1" and "Diver1_2".
//
// Random is anything whose call gives a 32-bit unsigned number: the Wine
// test's std::mt19937, or the native fuzz target's input bytes.

#include "Scripting/LuaGeomObject.h"
#include "Scripting/LuaObject.h"
#include "Scripting/LuaProxy.h"
#include "Scripting/LuaScene.h"
#include "Scripting/Unit.h"

#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

// Every method name of the five classes, some of the unit manager's
// functions and a few that none has.
inline std::vector<std::string> ScriptMethodNames()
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

template <class Random>
std::string GenerateScript(Random& random, const std::vector<std::string>& methods, int calls)
{
    static const char* const receivers[] = {
        "Proxy",        "MainScene",   "R",      "G",        "D",      "M",           "Old",
        "lua_Object()", "lua_Scene()", "Diver1", "Diver1_2", "Unit()", "UnitManager", "Keep[1]"};
    static const char* const values[] = {"0",
                                         "-1",
                                         "2",
                                         "1e30",
                                         "-1e30",
                                         "0/0",
                                         "3.7",
                                         "1/0",
                                         "-1/0",
                                         "2^53",
                                         "1e308",
                                         "-2^31",
                                         "'Rock'",
                                         "'Diver'",
                                         "''",
                                         "'('",
                                         "'.*'",
                                         "'Spine'",
                                         "'_x'",
                                         "'DiverBody'",
                                         "true",
                                         "false",
                                         "nil",
                                         "{}",
                                         "{1, 2, 3}",
                                         "{x = 1, y = 2, z = 3}",
                                         "R",
                                         "G",
                                         "D",
                                         "M",
                                         "Old",
                                         "MainScene",
                                         "Proxy",
                                         "print",
                                         "function() coroutine.yield() end",
                                         "string.rep('a', 300)",
                                         "'LuaVariables.A'",
                                         "'Diver.*'",
                                         "Diver1",
                                         "Diver1_2",
                                         "Unit()",
                                         "'Diver1'",
                                         "'Swim'",
                                         "'Manual'",
                                         "'Automatic'",
                                         "'Diver1_2'",
                                         "'Points'",
                                         "Keep[1]"};
    // Calls that nest the machine stack until a bound stops them: through
    // load's reader, coroutines, callbacks of library functions and the
    // proxy's control values.
    static const char* const recursions[] = {
        "local function r() load(r) end pcall(load, r)",
        "local function f() coroutine.resume(coroutine.create(f)) end pcall(f)",
        "local function f() return coroutine.wrap(f)() end pcall(f)",
        "local function f(s) return (s:gsub('.', f)) end pcall(f, 'a')",
        "local function f() table.sort({3, 2, 1}, f) return false end pcall(f)",
        "pcall(print, setmetatable({}, {__tostring = print}))",
        "function F() Proxy:RegisterInCtrl('v', 't', true, 'F') end pcall(F)",
    };
    std::ostringstream script;
    script
        << "R = MainScene:GetObject('Rock') G = MainScene:GetGeomObject('Rock') D = MainScene:GetGeomObject('Diver') "
           "M = MainScene:GetObject('Marker') Old = lua_GeomObject() Keep = {R} local t\n";
    for (int i = 0; i < calls; ++i)
    {
        const char* receiver = receivers[random() % std::size(receivers)];
        const std::string& method = methods[random() % methods.size()];
        script << "t = " << receiver << " pcall(function() return t." << method << "(t";
        for (int n = random() % 6; n > 0; --n)
            script << ", " << values[random() % std::size(values)];
        script << ") end)\n";
        switch (random() % 50)
        {
        case 0:
            script << "collectgarbage('collect')\n";
            break;
        case 1:
            // Handles kept under other names while their globals go.
            script << "Keep[1] = " << receiver << " R = nil G = nil\n";
            break;
        case 2:
            script << recursions[random() % std::size(recursions)] << "\n";
            break;
        default:
            break;
        }
    }
    return script.str();
}
