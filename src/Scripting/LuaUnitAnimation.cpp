// Methods of the script class "Unit" that drive its animations, its
// animation set and its coroutines.
#include "Scripting/Unit.h"

#include "Scripting/LuaHelpers.h"

#include "Platform/Log.h"
#include "Platform/LogFile.h"

#include "UnitScriptArgs.h"

namespace
{
// What the start and collision animations take after their name and
// number of cycles.
struct AnimationStart
{
    // Filled by TakeAnimationStart. Cycles holds the LuaTruncate result of the script number, and
    // blendTime stays 0 for unblended starts.
    std::string name;
    int cycles = 0;
    float blendTime = 0.0f;
    bool bStartChildren = false;
    bool bResetOnEnd = false;
};

// name, cycles, [blend time,] start child animations, reset on end.
bool TakeAnimationStart(CUnitScriptArgs& args, bool bBlended, AnimationStart& start)
{
    // Reads from the last argument backwards, so the flags come first and the name last. The blend
    // time is read only when bBlended is set, which is why blended callers expect five arguments
    // and the plain one expects four. The first failure stops the reading and leaves start partly
    // filled; callers act only on a true result.
    float cycles;
    if (!args.Boolean(start.bResetOnEnd) || !args.Boolean(start.bStartChildren) ||
        (bBlended && !args.Number(start.blendTime)) || !args.Number(cycles) || !args.String(start.name))
        return false;
    start.cycles = LuaTruncate(cycles);
    return true;
}

// name, start frame, end frame.
bool TakeFrameRange(CUnitScriptArgs& args, std::string& name, int& startFrame, int& endFrame)
{
    float start, end;
    // Uses the same backward order: end, then start, then name. Each frame number is passed
    // through LuaTruncate.
    if (!args.Number(end) || !args.Number(start) || !args.String(name))
        return false;
    startFrame = LuaTruncate(start);
    endFrame = LuaTruncate(end);
    return true;
}
}

int CUnit::lua_AddSkeletalAnimation(lua_State* L)
{
    // Script form is unit:AddSkeletalAnimation(name, animatedName, skinnedName, start, end). The
    // five reads mirror that order from the end, and the animation is added only when every read
    // succeeds.
    CUnitScriptArgs args(L, *this, "AddSkeletalAnimation", 5);
    float start, end;
    std::string name, animatedName, skinnedName;
    if (args.Number(end) && args.Number(start) && args.String(skinnedName) && args.String(animatedName) &&
        args.String(name))
        AddSkeletalAnimation(name, animatedName, skinnedName, LuaTruncate(start), LuaTruncate(end));
    return 0;
}

int CUnit::lua_AddMeshAnimation(lua_State* L)
{
    CUnitScriptArgs args(L, *this, "AddMeshAnimation", 3);
    std::string name;
    int start, end;
    if (TakeFrameRange(args, name, start, end))
        AddMeshAnimation(name, start, end);
    return 0;
}

int CUnit::lua_AddMatrixAnimation(lua_State* L)
{
    CUnitScriptArgs args(L, *this, "AddMatrixAnimation", 3);
    std::string name;
    int start, end;
    if (TakeFrameRange(args, name, start, end))
        AddMatrixAnimation(name, start, end);
    return 0;
}

int CUnit::lua_StartUnblockedAnimation(lua_State* L)
{
    CUnitScriptArgs args(L, *this, "StartUnblockedAnimation", 4);
    AnimationStart start;
    if (TakeAnimationStart(args, false, start))
        StartUnblockedAnimation(start.name, start.cycles, start.bStartChildren, start.bResetOnEnd);
    return 0;
}

int CUnit::lua_StartUnblockedAnimationBlending(lua_State* L)
{
    CUnitScriptArgs args(L, *this, "StartUnblockedAnimationBlending", 5);
    AnimationStart start;
    if (TakeAnimationStart(args, true, start))
        StartUnblockedAnimationBlending(start.name, start.cycles, start.blendTime, start.bStartChildren,
                                        start.bResetOnEnd);
    return 0;
}

int CUnit::lua_SetCollisionExternalAnimation(lua_State* L)
{
    // Takes the same five arguments as StartUnblockedAnimationBlending, but stores them through
    // SetCollisionAnimation instead of starting anything. EnableCollisionExtarnalAnimation
    // switches this animation through EnableCollisionAnimation.
    CUnitScriptArgs args(L, *this, "SetCollisionExternalAnimation", 5);
    AnimationStart start;
    if (TakeAnimationStart(args, true, start))
        SetCollisionAnimation(start.name, start.cycles, start.blendTime, start.bStartChildren, start.bResetOnEnd);
    return 0;
}

int CUnit::lua_GetAnimationLength(lua_State* L)
{
    std::string name;
    const bool bTaken = CUnitScriptArgs(L, *this, "GetAnimationLength", 1).String(name);
    // A bad argument still yields 0, so scripts get a number either way. GetAnimationSpeed below
    // instead returns no value in that case.
    lua_pushnumber(L, bTaken ? GetAnimationLength(name) : 0.0f);
    return 1;
}

int CUnit::lua_StopAnimation(lua_State* L)
{
    // The top is saved before the arguments are taken. The check after StopAnimation can then tell
    // whether the stack sits exactly two below it, meaning that only the two arguments left it.
    const int top = lua_gettop(L);
    CUnitScriptArgs args(L, *this, "StopAnimation", 2);
    bool bFlag;
    std::string name;
    if (!args.Boolean(bFlag) || !args.String(name))
        return 0;
    StopAnimation(name, bFlag);
    // A mismatch is only logged, with both stack sizes. The call still returns normally and raises
    // no script error.
    if (lua_gettop(L) != top - 2)
    {
        LogPrintf(&g_MainLog, "ERROR: Function Unit:StopAnimation stack size error. \n");
        LogPrintf(&g_MainLog, "       Stack size before %d after %d\n", top, lua_gettop(L));
    }
    return 0;
}

int CUnit::lua_IsAnimationStarted(lua_State* L)
{
    // Without a name: whether any animation plays.
    std::string name;
    // With no arguments, the name stays empty and is passed on as is. A non-string argument
    // returns false without calling IsAnimationStarted.
    if (lua_gettop(L) > 0 && !CUnitScriptArgs(L, *this, "IsAnimationStarted", 1).String(name))
    {
        lua_pushboolean(L, false);
        return 1;
    }
    lua_pushboolean(L, IsAnimationStarted(name));
    return 1;
}

int CUnit::lua_SetAnimationSpeed(lua_State* L)
{
    CUnitScriptArgs args(L, *this, "SetAnimationSpeed", 2);
    float speed;
    std::string name;
    // Script order is name, then speed. The speed is read first because it is the last argument.
    if (args.Number(speed) && args.String(name))
        SetAnimationSpeed(name, speed);
    return 0;
}

int CUnit::lua_GetAnimationSpeed(lua_State* L)
{
    std::string name;
    if (!CUnitScriptArgs(L, *this, "GetAnimationSpeed", 1).String(name))
        return 0;
    lua_pushnumber(L, GetAnimationSpeed(name));
    return 1;
}

int CUnit::lua_AddSpeedDependentAnimation(lua_State* L)
{
    CUnitScriptArgs args(L, *this, "AddSpeedDependentAnimation", 2);
    float referenceSpeed;
    std::string name;
    // Script order is name, then reference speed. The name is not read when the speed fails.
    if (args.Number(referenceSpeed) && args.String(name))
        AddSpeedDependentAnimation(name, referenceSpeed);
    return 0;
}

int CUnit::lua_EnableCollisionExtarnalAnimation(lua_State* L)
{
    return CUnitScriptArgs::TakeBoolean(L, *this, "EnableCollisionExtarnalAnimation",
                                        [this](bool bEnable) { EnableCollisionAnimation(bEnable); });
}

int CUnit::lua_SetUseAnimationSet(lua_State* L)
{
    return CUnitScriptArgs::TakeBoolean(L, *this, "SetUseAnimationSet",
                                        [this](bool bUse) { SetUseAnimationSet(bUse); });
}

int CUnit::lua_AddAnimationToSet(lua_State* L)
{
    return CUnitScriptArgs::TakeString(L, *this, "AddAnimationToSet",
                                       [this](const std::string& name) { AddAnimationToSet(name); });
}

int CUnit::lua_ClearAnimationSet(lua_State* L)
{
    ClearAnimationSet();
    return 0;
}

int CUnit::lua_AddSetAnimationParameters(lua_State* L)
{
    CUnitScriptArgs args(L, *this, "AddSetAnimationParameters", 3);
    float speedAtStart, speedAtEnd;
    std::string name;
    // Script form is (name, speedAtStart, speedAtEnd). The values reach SetSetAnimationParameters
    // with start before end, the reverse of the order in which they are read.
    if (args.Number(speedAtEnd) && args.Number(speedAtStart) && args.String(name))
        SetSetAnimationParameters(name, speedAtStart, speedAtEnd);
    return 0;
}

int CUnit::lua_SetAnimationSetLoop(lua_State* L)
{
    return CUnitScriptArgs::TakeBoolean(L, *this, "SetAnimationSetLoop",
                                        [this](bool bLoop) { SetAnimationSetLoop(bLoop); });
}

int CUnit::lua_GetNumAnimationsInSet(lua_State* L)
{
    lua_pushnumber(L, GetNumAnimationsInSet());
    return 1;
}

int CUnit::lua_GetNumAnimationsInSetName(lua_State* L)
{
    std::string name;
    if (!CUnitScriptArgs(L, *this, "GetNumAnimationsInSetName", 1).String(name))
        return 0;
    // Counts the animations under that name through CountCurrentSetAnimation. A bad name argument
    // returns no value.
    lua_pushnumber(L, CountCurrentSetAnimation(name));
    return 1;
}

int CUnit::lua_GetCurrentSetAnimation(lua_State* L)
{
    lua_pushstring(L, GetCurrentSetAnimationName().c_str());
    return 1;
}

int CUnit::lua_AddCoroutine(lua_State* L)
{
    return CUnitScriptArgs::TakeString(L, *this, "AddCoroutine",
                                       [this, L](const std::string& function) { AddCoroutine(L, function); });
}
