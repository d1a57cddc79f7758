// The bounds of scene scripts against what scripts do, in the program's own
// state over a device-less scene of a hundred plain objects:
// - how many frames of a script that reads and moves every object fit in
//   one runner call's instruction budget, and what one such frame costs;
// - how long a script that never ends holds the program before the budget
//   stops it, looping and building strings;
// - how deep each path that nests the machine stack goes before "C stack
//   overflow", and the stack each level takes.

#include "BenchClock.h"
#include "SceneGraph/Object.h"
#include "SceneGraph/Scene.h"
#include "Scripting/LuaBounds.h"
#include "Scripting/LuaProxy.h"
#include "Scripting/SceneLuaState.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace
{
constexpr int kObjects = 100;

const char* const kFrame = "for i = 1, 100 do local o = MainScene:GetObject('Fish' .. i) local p = o:GetPosition() "
                           "o:SetPosition(p[1] + 0.01, p[2], p[3]) end";

// A runner call of the frame repeated, and whether it stayed in the budget.
bool RunFrames(lua_State* L, int frames)
{
    return LuaRunScript(L, "for frame = 1, " + std::to_string(frames) + " do " + kFrame + " end", "frames");
}

double SecondsOf(lua_State* L, const char* script)
{
    const double start = Now();
    LuaRunScript(L, script, "runaway");
    return Now() - start;
}

// The levels a recursion reached, counted in N, and what stopped it, kept
// in E.
int LevelsOf(lua_State* L, const char* script, std::string& stop)
{
    LuaRunScript(L, std::string("N, E = 0, nil ") + script, "nesting");
    lua_getfield(L, LUA_GLOBALSINDEX, "N");
    lua_getfield(L, LUA_GLOBALSINDEX, "E");
    const int levels = static_cast<int>(lua_tointeger(L, -2));
    stop = lua_isstring(L, -1) ? lua_tostring(L, -1) : "?";
    lua_pop(L, 2);
    return levels;
}
}

int main()
{
    Scene scene(nullptr);
    for (int i = 1; i <= kObjects; ++i)
        scene.AddObject(new Object(("Fish" + std::to_string(i)).c_str()));
    scene.Update();
    lua_State* L = InitLuaState();
    if (!L)
        return 1;
    lua_Proxy* pProxy = RegisterSceneClasses(L);
    pProxy->SetScene(&scene);
    LuaRunScript(L, "MainScene = Proxy:GetScene()", "bench");

    // The largest count of frames a budget holds, by halving the gap.
    int fits = 1, fails = 2;
    while (RunFrames(L, fails))
    {
        fits = fails;
        fails *= 2;
    }
    while (fails - fits > 1)
    {
        const int middle = (fits + fails) / 2;
        (RunFrames(L, middle) ? fits : fails) = middle;
    }
    constexpr int kTimedFrames = 200;
    const double start = Now();
    RunFrames(L, kTimedFrames);
    const double frameSeconds = (Now() - start) / kTimedFrames;
    printf("frame reading and moving %d objects: %.3f ms, %d fit in a budget of %d instructions "
           "(about %d instructions each)\n",
           kObjects, frameSeconds * 1e3, fits, CLuaBounds::kInstructionBudget, CLuaBounds::kInstructionBudget / fits);

    printf("script looping for ever, stopped after %.1f ms\n", SecondsOf(L, "while true do end") * 1e3);
    printf("script calling for ever, stopped after %.1f ms\n",
           SecondsOf(L, "local function f() end while true do f() end") * 1e3);
    printf("script building strings for ever, stopped after %.1f ms\n",
           SecondsOf(L, "local s for i = 1, 1e9 do s = string.rep('x', 65536) .. i end") * 1e3);

    // The stack's bottom is the base of the reservation that holds a frame.
    MEMORY_BASIC_INFORMATION memory;
    VirtualQuery(&memory, &memory, sizeof(memory));
    const size_t room =
        static_cast<size_t>(reinterpret_cast<const char*>(&memory) - static_cast<const char*>(memory.AllocationBase)) -
        CLuaBounds::kStackReserve;
    printf("machine stack left to scripts here: %zu KB, above a reserve of %zu KB\n", room >> 10,
           CLuaBounds::kStackReserve >> 10);
    const struct
    {
        const char* path;
        const char* script;
    } nestings[] = {
        {"coroutine.resume", "local function f() N = N + 1 local ok, e = coroutine.resume(coroutine.create(f)) "
                             "E = E or e end f()"},
        {"string.gsub", "local function f(s) N = N + 1 return (s:gsub('.', f)) end E = select(2, pcall(f, 'a'))"},
        {"table.sort", "local function f(a, b) N = N + 1 table.sort({3, 2, 1}, f) return false end "
                       "E = select(2, pcall(f))"},
        {"load's reader", "local function r() N = N + 1 local f, e = load(r) E = E or e end pcall(load, r)"},
        {"string.format and __tostring",
         "local t = setmetatable({}, {__tostring = function(t) N = N + 1 return string.format('%s', t) end}) "
         "E = select(2, pcall(tostring, t))"},
    };
    for (const auto& n : nestings)
    {
        std::string stop;
        const int levels = LevelsOf(L, n.script, stop);
        printf("%-30s %6d levels, %5zu bytes each, stopped by \"%s\"\n", n.path, levels, levels > 0 ? room / levels : 0,
               stop.c_str());
    }

    pProxy->DeleteScene();
    lua_close(L);
    return 0;
}
