// Methods of the script class "Unit" that set its speed, turning, size and
// the rules it keeps toward other units.
#include "Scripting/Unit.h"

#include "UnitScriptArgs.h"

// Each binding here hands argument reading to a CUnitScriptArgs helper under its script-visible
// name, with a lambda that forwards the value to the matching setter of this unit. The helper's
// return value goes back to Lua as the count of results.
int CUnit::lua_SetUseSmoothRotation(lua_State* L)
{
    return CUnitScriptArgs::TakeBoolean(L, *this, "SetUseSmoothRotation",
                                        [this](bool bUse) { SetUseSmoothRotation(bUse); });
}

int CUnit::lua_SetRotationSpeed(lua_State* L)
{
    return CUnitScriptArgs::TakeNumber(L, *this, "SetRotationSpeed",
                                       [this](float degreesPerSecond) { SetRotationSpeed(degreesPerSecond); });
}

// Pushes the current rotation speed as a Lua number and reports one result.
int CUnit::lua_GetRotationSpeed(lua_State* L)
{
    lua_pushnumber(L, GetRotationSpeed());
    return 1;
}

int CUnit::lua_SetZPosChangeSpeed(lua_State* L)
{
    return CUnitScriptArgs::TakeNumber(L, *this, "SetZPosChangeSpeed",
                                       [this](float speed) { SetZPosChangeSpeed(speed); });
}

// Reads the m_ZChangeSpeed field directly, with no getter in between, and reports one result.
int CUnit::lua_GetZPosChangeSpeed(lua_State* L)
{
    lua_pushnumber(L, m_ZChangeSpeed);
    return 1;
}

// Only the radius is forwarded; any other effect of a new radius is left to SetRadius.
int CUnit::lua_SetRadius(lua_State* L)
{
    return CUnitScriptArgs::TakeNumber(L, *this, "SetRadius", [this](float radius) { SetRadius(radius); });
}

int CUnit::lua_SetAllowPriorityWhileResolving(lua_State* L)
{
    return CUnitScriptArgs::TakeBoolean(L, *this, "SetAllowPriorityWhileResolving",
                                        [this](bool bAllow) { SetAllowPriorityWhileResolving(bAllow); });
}

// The script name differs from the setter it reaches: AllowAvoidingCollisions calls
// SetAvoidCollisions, so a search for either name should cover both.
int CUnit::lua_AllowAvoidingCollisions(lua_State* L)
{
    return CUnitScriptArgs::TakeBoolean(L, *this, "AllowAvoidingCollisions",
                                        [this](bool bAvoid) { SetAvoidCollisions(bAvoid); });
}

// Like AllowAvoidingCollisions, this is exposed without the Set prefix while forwarding to
// SetPushLowerPriorityFromPath.
int CUnit::lua_PushLowerPriorityFromPath(lua_State* L)
{
    return CUnitScriptArgs::TakeBoolean(L, *this, "PushLowerPriorityFromPath",
                                        [this](bool bPush) { SetPushLowerPriorityFromPath(bPush); });
}

// The speed limits, acceleration distances and acceleration switch are each forwarded on their
// own; nothing here checks that the minimum stays below the maximum.
int CUnit::lua_SetMaxSpeed(lua_State* L)
{
    return CUnitScriptArgs::TakeNumber(L, *this, "SetMaxSpeed", [this](float speed) { SetMaxSpeed(speed); });
}

int CUnit::lua_SetMinSpeed(lua_State* L)
{
    return CUnitScriptArgs::TakeNumber(L, *this, "SetMinSpeed", [this](float speed) { SetMinSpeed(speed); });
}

int CUnit::lua_SetAccelerationDist(lua_State* L)
{
    return CUnitScriptArgs::TakeNumber(L, *this, "SetAccelerationDist",
                                       [this](float distance) { SetAccelerationDist(distance); });
}

int CUnit::lua_SetDecelerationDist(lua_State* L)
{
    return CUnitScriptArgs::TakeNumber(L, *this, "SetDecelerationDist",
                                       [this](float distance) { SetDecelerationDist(distance); });
}

int CUnit::lua_SetUseAcceleration(lua_State* L)
{
    return CUnitScriptArgs::TakeBoolean(L, *this, "SetUseAcceleration",
                                        [this](bool bUse) { SetUseAcceleration(bUse); });
}

// The type arrives as a string and is forwarded unparsed; which strings are understood is up to
// SetAccelerationType.
int CUnit::lua_SetAccelerationType(lua_State* L)
{
    return CUnitScriptArgs::TakeString(L, *this, "SetAccelerationType",
                                       [this](const std::string& type) { SetAccelerationType(type); });
}

int CUnit::lua_SetDestSpeed(lua_State* L)
{
    return CUnitScriptArgs::TakeNumber(L, *this, "SetDestSpeed", [this](float speed) { SetDestSpeed(speed); });
}

// These are the rotation counterparts of the speed setters. Their lambdas name the value radians,
// while SetRotationSpeed's lambda names it degrees per second.
int CUnit::lua_SetMaxRotSpeed(lua_State* L)
{
    return CUnitScriptArgs::TakeNumber(L, *this, "SetMaxRotSpeed", [this](float radians) { SetMaxRotSpeed(radians); });
}

int CUnit::lua_SetMinRotSpeed(lua_State* L)
{
    return CUnitScriptArgs::TakeNumber(L, *this, "SetMinRotSpeed", [this](float radians) { SetMinRotSpeed(radians); });
}

int CUnit::lua_SetRotAccelerationDist(lua_State* L)
{
    return CUnitScriptArgs::TakeNumber(L, *this, "SetRotAccelerationDist",
                                       [this](float radians) { SetRotAccelerationDist(radians); });
}

int CUnit::lua_SetRotDecelerationDist(lua_State* L)
{
    return CUnitScriptArgs::TakeNumber(L, *this, "SetRotDecelerationDist",
                                       [this](float radians) { SetRotDecelerationDist(radians); });
}

int CUnit::lua_SetUseRotAcceleration(lua_State* L)
{
    return CUnitScriptArgs::TakeBoolean(L, *this, "SetUseRotAcceleration",
                                        [this](bool bUse) { SetUseRotAcceleration(bUse); });
}

// The script name SetFOV reaches SetFieldOfView.
int CUnit::lua_SetFOV(lua_State* L)
{
    return CUnitScriptArgs::TakeNumber(L, *this, "SetFOV", [this](float radians) { SetFieldOfView(radians); });
}

// Reads three numbers as one point through a CUnitScriptArgs object built with the expected count
// 3. The angles are set only when Point succeeds, and the binding returns no results either way.
int CUnit::lua_SetUserAngles(lua_State* L)
{
    D3DXVECTOR3 degrees;
    if (CUnitScriptArgs(L, *this, "SetUserAngles", 3).Point(degrees))
        SetUserAngles(degrees.x, degrees.y, degrees.z);
    return 0;
}

// These are single-axis forms of SetUserAngles, each forwarding one number to its own setter.
int CUnit::lua_SetUserAngleX(lua_State* L)
{
    return CUnitScriptArgs::TakeNumber(L, *this, "SetUserAngleX", [this](float degrees) { SetUserAngleX(degrees); });
}

int CUnit::lua_SetUserAngleY(lua_State* L)
{
    return CUnitScriptArgs::TakeNumber(L, *this, "SetUserAngleY", [this](float degrees) { SetUserAngleY(degrees); });
}

int CUnit::lua_SetUserAngleZ(lua_State* L)
{
    return CUnitScriptArgs::TakeNumber(L, *this, "SetUserAngleZ", [this](float degrees) { SetUserAngleZ(degrees); });
}
