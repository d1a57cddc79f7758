// The script bindings of the scene graph's animation controller, which the
// scene graph declares and the scripting fills in.
#include "SceneGraph/AnimationController.h"

#include "Scripting/LuaHelpers.h"
#include "Scripting/ScriptLimits.h"

#include "Platform/Log.h"
#include "Platform/LogFile.h"

namespace
{
// Logs both stack sizes when a binding did not take exactly its count of arguments off the Lua
// stack; it only reports and leaves the stack as it is.
void CheckShrunk(lua_State* L, const char* function, int before, int count)
{
    const int after = lua_gettop(L);
    if (after == before - count)
        return;
    LogPrintf(&g_MainLog, "ERROR: Function AnimationController:%s stack size error. \n", function);
    LogPrintf(&g_MainLog, "       Stack size before %d after %d\n", before - count, after);
}
}

void AnimationController::lua_AddAnimation(lua_State* L, Object* pObject)
{
    const int before = lua_gettop(L);
    float start, end;
    std::string name;
    // The script passes name, start, end, so the pops take them from the top in reverse. A bad
    // argument logs and returns before the stack check.
    if (!LuaPopFloat(L, end) || !LuaPopFloat(L, start) || !LuaPopString(L, -1, name))
    {
        LogPrintf(&g_MainLog, "Units Error: bad parameters at function AnimationController::AddAnimation\n");
        return;
    }
    // The animation is added only when CScriptLimits allows it; its start and end are truncated to
    // whole values.
    if (CScriptLimits::MayAddAnimation(*this, name, "AnimationController::AddAnimation"))
        AddMatrixAnimation(name, pObject, LuaTruncate(start), LuaTruncate(end));
    CheckShrunk(L, "AddAnimation", before, 3);
}

void AnimationController::lua_Start(lua_State* L)
{
    const int before = lua_gettop(L);
    bool bStopAtStart, bRecursive;
    float loops;
    std::string name;
    if (!LuaPopBool(L, bStopAtStart) || !LuaPopBool(L, bRecursive) || !LuaPopFloat(L, loops) ||
        !LuaPopString(L, -1, name))
    {
        LogPrintf(&g_MainLog, "Units Error: bad parameters at function AnimationController::Start\n");
        return;
    }
    // Always starts at time 0; the loop count is truncated like the frame numbers.
    Start(0.0f, name, LuaTruncate(loops), bRecursive, bStopAtStart);
    CheckShrunk(L, "Start", before, 4);
}

void AnimationController::lua_Stop(lua_State* L)
{
    const int before = lua_gettop(L);
    bool bUnused;
    std::string name;
    // The first boolean is popped only so that the stack shrinks by both arguments; its value is
    // never used.
    if (!LuaPopBool(L, bUnused) || !LuaPopString(L, -1, name))
    {
        LogPrintf(&g_MainLog, "Units Error: bad parameters at function AnimationController::Stop\n");
        return;
    }
    Stop(name);
    CheckShrunk(L, "Stop", before, 2);
}
