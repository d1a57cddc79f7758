// The script class "Unit": its method table, and the methods that read the
// unit or measure against other units and objects.
#include "Scripting/Unit.h"

#include "Scripting/LuaClass.h"
#include "Scripting/LuaHelpers.h"
#include "Scripting/LuaObject.h"

#include "SceneGraph/GeomObject.h"
#include "SceneGraph/Object.h"

#include "UnitScriptArgs.h"

const char* const CUnit::kClassName = "Unit";

const std::vector<LuaMethod<CUnit>>& CUnit::GetMethodTable()
{
    static const std::vector<LuaMethod<CUnit>> methods = {
        {"GetPosition", &CUnit::lua_GetPosition},
        {"GetDirection", &CUnit::lua_GetDirection},
        {"GetName", &CUnit::lua_GetName},
        {"OnPosition", &CUnit::lua_OnPosition},
        {"GetDistanceToUnit", &CUnit::lua_GetDistanceToUnit},
        {"GetDistanceToObject", &CUnit::lua_GetDistanceToObject},
        {"SetSpeed", &CUnit::lua_SetSpeed},
        {"GetSpeed", &CUnit::lua_GetSpeed},
        {"GetRadius", &CUnit::lua_GetRadius},
        {"OutputDebugInfo", &CUnit::lua_OutputDebugInfo},
        {"SetBoundingBoxScale", &CUnit::lua_SetBoundingBoxScale},
        {"GetGeomObjectName", &CUnit::lua_GetGeomObjectName},
        {"GetRootDummyName", &CUnit::lua_GetRootDummyName},
        {"SetScale", &CUnit::lua_SetScale},
        {"GetScale", &CUnit::lua_GetScale},
        {"GetUnitState", &CUnit::lua_GetUnitState},
        {"GetCurrentMoveSpeed", &CUnit::lua_GetSpeed},
    };
    return methods;
}

int CUnit::lua_GetPosition(lua_State* L)
{
    LuaPushVector(L, m_Position);
    return 1;
}

int CUnit::lua_GetDirection(lua_State* L)
{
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
    lua_pushboolean(L, m_Arrived);
    return 1;
}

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
    return CUnitScriptArgs::TakeNumber(L, *this, "SetSpeed", [this](float speed) { SetSpeed(speed); });
}

int CUnit::lua_GetSpeed(lua_State* L)
{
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
    return CUnitScriptArgs::TakeNumber(L, *this, "SetBoundingBoxScale", [this](float scale) {
        SetBoundingBoxScale(scale);
        UpdateBoundingBox();
    });
}

int CUnit::lua_GetGeomObjectName(lua_State* L)
{
    lua_pushstring(L, m_pGeomObject ? m_pGeomObject->GetName().c_str() : "");
    return 1;
}

int CUnit::lua_GetRootDummyName(lua_State* L)
{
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
    lua_pushstring(L, GetStateName().c_str());
    return 1;
}
