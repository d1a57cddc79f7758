// The script class "Unit": its method table, and the methods that read the
// unit or measure against other units and objects.
#include "Scripting/Unit.h"

#include "Scripting/LuaClass.h"
#include "Scripting/LuaHelpers.h"
#include "Scripting/LuaObject.h"
#include "Scripting/UnitManager.h"

#include "SceneGraph/GeomObject.h"
#include "SceneGraph/Object.h"

#include "UnitScriptArgs.h"

const char* const CUnit::kClassName = "Unit";

// Builds the table mapping script names to members once, on the first call, in a function-local
// static, and hands every later caller the same vector. The quoted strings are what scripts call,
// so renaming a member leaves the script name unchanged. GetCurrentMoveSpeed and GetSpeed both
// bind lua_GetSpeed, so they return the same value. Removing either entry breaks only the scripts
// that use that name.
const std::vector<LuaMethod<CUnit>>& CUnit::GetMethodTable()
{
    static const std::vector<LuaMethod<CUnit>> methods = {
        {"SetPosition", &CUnit::lua_SetPosition},
        {"ForceSetPosition", &CUnit::lua_ForceSetPosition},
        {"SetRandomPosition", &CUnit::lua_SetRandomPosition},
        {"GetPosition", &CUnit::lua_GetPosition},
        {"GetDirection", &CUnit::lua_GetDirection},
        {"GetName", &CUnit::lua_GetName},
        {"AddSkeletalAnimation", &CUnit::lua_AddSkeletalAnimation},
        {"AddMeshAnimation", &CUnit::lua_AddMeshAnimation},
        {"AddMatrixAnimation", &CUnit::lua_AddMatrixAnimation},
        {"StartUnblockedAnimation", &CUnit::lua_StartUnblockedAnimation},
        {"StartUnblockedAnimationBlending", &CUnit::lua_StartUnblockedAnimationBlending},
        {"GetAnimationLength", &CUnit::lua_GetAnimationLength},
        {"StopAnimation", &CUnit::lua_StopAnimation},
        {"IsAnimationStarted", &CUnit::lua_IsAnimationStarted},
        {"BuildPath", &CUnit::lua_BuildPath},
        {"FollowPath", &CUnit::lua_FollowPath},
        {"FollowRoundPath", &CUnit::lua_FollowRoundPath},
        {"FollowRoundPathPos", &CUnit::lua_FollowRoundPathPos},
        {"MoveTo", &CUnit::lua_MoveTo},
        {"Move", &CUnit::lua_Move},
        {"OnPosition", &CUnit::lua_OnPosition},
        {"TurnToObject", &CUnit::lua_TurnToObject},
        {"c_TurnToUnit", &CUnit::lua_c_TurnToUnit},
        {"TurnToPosition", &CUnit::lua_TurnToPosition},
        {"TurnToPositionAtOnce", &CUnit::lua_TurnToPositionAtOnce},
        {"TurnToPathDirection", &CUnit::lua_TurnToPathDirection},
        {"GetDistanceToUnit", &CUnit::lua_GetDistanceToUnit},
        {"GetDistanceToObject", &CUnit::lua_GetDistanceToObject},
        {"Link", &CUnit::lua_Link},
        {"Unlink", &CUnit::lua_Unlink},
        {"SetSpeed", &CUnit::lua_SetSpeed},
        {"GetSpeed", &CUnit::lua_GetSpeed},
        {"SetUseSmoothRotation", &CUnit::lua_SetUseSmoothRotation},
        {"SetRotationSpeed", &CUnit::lua_SetRotationSpeed},
        {"GetRotationSpeed", &CUnit::lua_GetRotationSpeed},
        {"SetZPosChangeSpeed", &CUnit::lua_SetZPosChangeSpeed},
        {"GetZPosChangeSpeed", &CUnit::lua_GetZPosChangeSpeed},
        {"GetRadius", &CUnit::lua_GetRadius},
        {"SetRadius", &CUnit::lua_SetRadius},
        {"SetGetPositionFromSurface", &CUnit::lua_SetGetPositionFromSurface},
        {"SetAllowPriorityWhileResolving", &CUnit::lua_SetAllowPriorityWhileResolving},
        {"SetAnimationSpeed", &CUnit::lua_SetAnimationSpeed},
        {"OutputDebugInfo", &CUnit::lua_OutputDebugInfo},
        {"AddDebugString", &CUnit::lua_AddDebugString},
        {"AllowAvoidingCollisions", &CUnit::lua_AllowAvoidingCollisions},
        {"SetVisible", &CUnit::lua_SetVisible},
        {"SetMaxSpeed", &CUnit::lua_SetMaxSpeed},
        {"SetMinSpeed", &CUnit::lua_SetMinSpeed},
        {"SetAccelerationDist", &CUnit::lua_SetAccelerationDist},
        {"SetDecelerationDist", &CUnit::lua_SetDecelerationDist},
        {"SetUseAcceleration", &CUnit::lua_SetUseAcceleration},
        {"SetAccelerationType", &CUnit::lua_SetAccelerationType},
        {"SetDestSpeed", &CUnit::lua_SetDestSpeed},
        {"SetMaxRotSpeed", &CUnit::lua_SetMaxRotSpeed},
        {"SetMinRotSpeed", &CUnit::lua_SetMinRotSpeed},
        {"SetRotAccelerationDist", &CUnit::lua_SetRotAccelerationDist},
        {"SetRotDecelerationDist", &CUnit::lua_SetRotDecelerationDist},
        {"SetUseRotAcceleration", &CUnit::lua_SetUseRotAcceleration},
        {"IsValidSurfacePosition", &CUnit::lua_IsValidSurfacePosition},
        {"PushLowerPriorityFromPath", &CUnit::lua_PushLowerPriorityFromPath},
        {"SetUsageFrustumCulling", &CUnit::lua_SetUsageFrustumCulling},
        {"LyingInFrustum", &CUnit::lua_LyingInFrustum},
        {"SetBoundingBoxScale", &CUnit::lua_SetBoundingBoxScale},
        {"GetRandomSurfacePosition", &CUnit::lua_GetRandomSurfacePosition},
        {"GetRandomSurfacePositionEx", &CUnit::lua_GetRandomSurfacePositionEx},
        {"GetPathLength", &CUnit::lua_GetPathLength},
        {"GetPositionOnPath", &CUnit::lua_GetPositionOnPath},
        {"SetPositionOnPath", &CUnit::lua_SetPositionOnPath},
        {"SetCustomPath", &CUnit::lua_SetCustomPath},
        {"SetPathLoop", &CUnit::lua_SetPathLoop},
        {"BuildIntermediatePath", &CUnit::lua_BuildIntermediatePath},
        {"AddSpeedDependentAnimation", &CUnit::lua_AddSpeedDependentAnimation},
        {"GetNearestUnit", &CUnit::lua_GetNearestUnit},
        {"IsInFOV", &CUnit::lua_IsInFOV},
        {"SetFOV", &CUnit::lua_SetFOV},
        {"GetGeomObjectName", &CUnit::lua_GetGeomObjectName},
        {"GetRootDummyName", &CUnit::lua_GetRootDummyName},
        {"SetVariable", &CUnit::lua_SetVariable},
        {"GetVariable", &CUnit::lua_GetVariable},
        {"SetCollisionExternalAnimation", &CUnit::lua_SetCollisionExternalAnimation},
        {"EnableCollisionExtarnalAnimation", &CUnit::lua_EnableCollisionExtarnalAnimation},
        {"GetRandomSurfacePositionCollection", &CUnit::lua_GetRandomSurfacePositionCollection},
        {"SetUseSmoothPath", &CUnit::lua_SetUseSmoothPath},
        {"SetScale", &CUnit::lua_SetScale},
        {"GetScale", &CUnit::lua_GetScale},
        {"SetUseAnimationSet", &CUnit::lua_SetUseAnimationSet},
        {"AddAnimationToSet", &CUnit::lua_AddAnimationToSet},
        {"ClearAnimationSet", &CUnit::lua_ClearAnimationSet},
        {"AddSetAnimationParameters", &CUnit::lua_AddSetAnimationParameters},
        {"GetAnimationSpeed", &CUnit::lua_GetAnimationSpeed},
        {"SetAnimationSetLoop", &CUnit::lua_SetAnimationSetLoop},
        {"GetNumAnimationsInSet", &CUnit::lua_GetNumAnimationsInSet},
        {"GetNumAnimationsInSetName", &CUnit::lua_GetNumAnimationsInSetName},
        {"GetCurrentSetAnimation", &CUnit::lua_GetCurrentSetAnimation},
        {"AddCoroutine", &CUnit::lua_AddCoroutine},
        {"GetUnitState", &CUnit::lua_GetUnitState},
        {"WasCollisionDetected", &CUnit::lua_WasCollisionDetected},
        {"SetUserAngles", &CUnit::lua_SetUserAngles},
        {"SetUserAngleX", &CUnit::lua_SetUserAngleX},
        {"SetUserAngleY", &CUnit::lua_SetUserAngleY},
        {"SetUserAngleZ", &CUnit::lua_SetUserAngleZ},
        {"GetCurrentMoveSpeed", &CUnit::lua_GetSpeed},
        {"TurnByAngle", &CUnit::lua_TurnByAngle},
        {"SetPositionFromObject", &CUnit::lua_SetPositionFromObject},
    };
    return methods;
}

// Returns the stored position as a single value built by LuaPushVector. No argument is read.
int CUnit::lua_GetPosition(lua_State* L)
{
    LuaPushVector(L, m_Position);
    return 1;
}

int CUnit::lua_GetDirection(lua_State* L)
{
    // The script gets a normalised copy, and m_Direction keeps its length. For example, a stored
    // (3, 0, 4) is returned as (0.6, 0, 0.8).
    D3DXVECTOR3 direction;
    D3DXVec3Normalize(&direction, &m_Direction);
    LuaPushVector(L, direction);
    return 1;
}

int CUnit::lua_GetName(lua_State* L)
{
    lua_pushstring(L, m_Name.c_str());
    return 1;
}

int CUnit::lua_OnPosition(lua_State* L)
{
    // Reports the m_Arrived flag as stored. No position comparison happens here.
    lua_pushboolean(L, m_Arrived);
    return 1;
}

// Script form is unit:GetDistanceToUnit(other). A value of another class raises an error through
// RaiseWrongClass. A missing unit returns false instead of a number, so callers must test the type
// before doing arithmetic. The distance is the straight-line length between the two stored
// positions, height included: units at (0, 0, 0) and (3, 4, 0) give 5.
int CUnit::lua_GetDistanceToUnit(lua_State* L)
{
    CUnitScriptArgs args(L, *this, "GetDistanceToUnit", 1);
    bool bRaise;
    const CUnit* pOther = args.Unit(bRaise);
    if (bRaise)
        return args.RaiseWrongClass(kClassName);
    if (!pOther)
    {
        lua_pushboolean(L, false);
        return 1;
    }
    const D3DXVECTOR3 offset = pOther->m_Position - m_Position;
    lua_pushnumber(L, D3DXVec3Length(&offset));
    return 1;
}

// Follows the same pattern as GetDistanceToUnit, but the target is a scene object handle. Its
// position comes from GetWorldPosition rather than from any local offset. A missing handle again
// returns false instead of a number.
int CUnit::lua_GetDistanceToObject(lua_State* L)
{
    CUnitScriptArgs args(L, *this, "GetDistanceToObject", 1);
    bool bRaise;
    const lua_Object* pHandle = args.ObjectHandle(bRaise);
    if (bRaise)
        return args.RaiseWrongClass(lua_Object::kClassName);
    if (!pHandle)
    {
        lua_pushboolean(L, false);
        return 1;
    }
    const D3DXVECTOR3 offset = pHandle->GetObject()->GetWorldPosition() - m_Position;
    lua_pushnumber(L, D3DXVec3Length(&offset));
    return 1;
}

int CUnit::lua_SetSpeed(lua_State* L)
{
    // The script's number goes straight to SetSpeed. No clamping happens at this layer, so any
    // range rule has to live in SetSpeed itself.
    return CUnitScriptArgs::TakeNumber(L, *this, "SetSpeed", [this](float speed) { SetSpeed(speed); });
}

int CUnit::lua_GetSpeed(lua_State* L)
{
    // Reports m_Speed. GetCurrentMoveSpeed returns the same value through its shared table entry.
    lua_pushnumber(L, m_Speed);
    return 1;
}

int CUnit::lua_GetRadius(lua_State* L)
{
    lua_pushnumber(L, m_Radius);
    return 1;
}

int CUnit::lua_OutputDebugInfo(lua_State* L)
{
    return CUnitScriptArgs::TakeBoolean(L, *this, "OutputDebugInfo",
                                        [this](bool bOutput) { SetOutputDebugInfo(bOutput); });
}

int CUnit::lua_SetBoundingBoxScale(lua_State* L)
{
    // The box is rebuilt right after the scale changes, so reads that follow see a box built with
    // the new scale.
    return CUnitScriptArgs::TakeNumber(L, *this, "SetBoundingBoxScale", [this](float scale) {
        SetBoundingBoxScale(scale);
        UpdateBoundingBox();
    });
}

int CUnit::lua_GetGeomObjectName(lua_State* L)
{
    // An empty string stands in for a unit with no geometry object, so scripts always receive a
    // string and never nil. That result cannot be told apart from an object whose name is itself
    // empty.
    lua_pushstring(L, m_pGeomObject ? m_pGeomObject->GetName().c_str() : "");
    return 1;
}

int CUnit::lua_GetRootDummyName(lua_State* L)
{
    // Uses the same fallback as GetGeomObjectName, applied to the root dummy.
    lua_pushstring(L, m_pRootDummy ? m_pRootDummy->GetName().c_str() : "");
    return 1;
}

int CUnit::lua_SetScale(lua_State* L)
{
    return CUnitScriptArgs::TakeNumber(L, *this, "SetScale", [this](float scale) { SetScale(scale); });
}

int CUnit::lua_GetScale(lua_State* L)
{
    lua_pushnumber(L, m_Scale);
    return 1;
}

int CUnit::lua_GetUnitState(lua_State* L)
{
    // Reports the state by the name GetStateName builds, not as a number.
    lua_pushstring(L, GetStateName().c_str());
    return 1;
}

int CUnit::lua_AddDebugString(lua_State* L)
{
    return CUnitScriptArgs::TakeString(L, *this, "AddDebugString",
                                       [this](const std::string& text) { AddDebugString(text); });
}

int CUnit::lua_SetVisible(lua_State* L)
{
    return CUnitScriptArgs::TakeBoolean(L, *this, "SetVisible", [this](bool bVisible) { SetVisible(bVisible); });
}

int CUnit::lua_SetUsageFrustumCulling(lua_State* L)
{
    return CUnitScriptArgs::TakeBoolean(L, *this, "SetUsageFrustumCulling",
                                        [this](bool bUse) { SetUsageFrustumCulling(bUse); });
}

int CUnit::lua_LyingInFrustum(lua_State* L)
{
    lua_pushboolean(L, LyingInFrustum());
    return 1;
}

int CUnit::lua_WasCollisionDetected(lua_State* L)
{
    lua_pushboolean(L, m_CollisionDetected);
    return 1;
}

int CUnit::lua_GetNearestUnit(lua_State* L)
{
    // The nearest unit's script object is the global of its name, unless a
    // script stored something else there.
    const CUnit* pNearest = m_pUnitManager->GetNearestUnit(this);
    if (pNearest)
    {
        // Looks up the global named after the nearest unit and keeps it only when it is a Unit
        // binding whose object is that very unit. A global overwritten with another value, or
        // bound to a different unit, is popped.
        LuaGetGlobal(L, pNearest->m_Name.c_str());
        const LuaBinding* pBinding = LuaClass<CUnit>::ToBinding(L, -1);
        if (pBinding && pBinding->Get<CUnit>() == pNearest)
            return 1;
        // After the pop, nil is pushed below. Every path, including a manager that finds no unit,
        // leaves exactly one new value on the stack.
        lua_pop(L, 1);
    }
    lua_pushnil(L);
    return 1;
}

int CUnit::lua_IsInFOV(lua_State* L)
{
    CUnitScriptArgs args(L, *this, "IsInFOV", 1);
    bool bRaise;
    const CUnit* pOther = args.Unit(bRaise);
    if (bRaise)
        return args.RaiseWrongClass(kClassName);
    // A wrong class raises an error. A missing unit is reported as false, the same answer as a
    // unit outside the field of view, so scripts cannot tell the two cases apart.
    lua_pushboolean(L, pOther && IsInFOV(pOther));
    return 1;
}

int CUnit::lua_SetVariable(lua_State* L)
{
    // Script form is unit:SetVariable(name, value). The last argument is read first, so value is
    // taken before name. Name is never read when value fails StrictString.
    CUnitScriptArgs args(L, *this, "SetVariable", 2, CUnitScriptArgs::FORM_OPERATION);
    std::string name, value;
    if (args.StrictString(value) && args.String(name))
        SetVariable(name, value);
    // Nothing is returned to the script in any case, so a failed set looks the same as a
    // successful one.
    return 0;
}

int CUnit::lua_GetVariable(lua_State* L)
{
    std::string name, value;
    // A bad argument returns no value at all, while an unknown name gives nil below.
    if (!CUnitScriptArgs(L, *this, "GetVariable", 1, CUnitScriptArgs::FORM_OPERATION).String(name))
        return 0;
    if (GetVariable(name, value))
        lua_pushlstring(L, value.data(), value.size());
    else
        lua_pushnil(L);
    return 1;
}
