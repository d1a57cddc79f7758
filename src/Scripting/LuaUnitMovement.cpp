// Methods of the script class "Unit" that place the unit, give it paths and
// turn it.
#include "Scripting/Unit.h"

#include "Scripting/LuaHelpers.h"
#include "Scripting/LuaObject.h"
#include "Scripting/UnitManager.h"
#include "Scripting/WalkableSurface.h"

#include "SceneGraph/Object.h"

#include "UnitScriptArgs.h"

namespace
{
// The handle goes to the unit's operation as it is: a handle without its
// scene object, or no handle at all, is that operation's to report.
template <class F>
int TakeLinkedObject(lua_State* L, const CUnit& unit, const char* method, F apply)
{
    lua_Object* pHandle = nullptr;
    if (lua_isuserdata(L, -1))
    {
        CUnitScriptArgs args(L, unit, method, 1);
        bool bRaise;
        pHandle = args.Handle<lua_Object>(bRaise);
        if (bRaise)
            return args.RaiseWrongClass(lua_Object::kClassName);
    }
    apply(pHandle);
    return 0;
}

// The result of a turn, or false for a bad argument.
int PushTurned(lua_State* L, bool bTaken, bool bTurned)
{
    lua_pushboolean(L, bTaken && bTurned);
    return 1;
}
}

int CUnit::lua_TurnToObject(lua_State* L)
{
    CUnitScriptArgs args(L, *this, "TurnToObject", 1);
    bool bRaise;
    const lua_Object* pHandle = args.ObjectHandle(bRaise);
    if (bRaise)
        return args.RaiseWrongClass(lua_Object::kClassName);
    return PushTurned(L, pHandle != nullptr, pHandle && TurnToPoint(pHandle->GetObject()->GetWorldPosition()));
}

int CUnit::lua_c_TurnToUnit(lua_State* L)
{
    CUnitScriptArgs args(L, *this, "c_TurnToUnit", 1);
    bool bRaise;
    const CUnit* pOther = args.Unit(bRaise);
    if (bRaise)
        return args.RaiseWrongClass(kClassName);
    const Object* pDummy = pOther ? pOther->m_pRootDummy : nullptr;
    return PushTurned(L, pDummy != nullptr, pDummy && TurnToPoint(pDummy->GetWorldPosition()));
}

int CUnit::lua_TurnToPosition(lua_State* L)
{
    D3DXVECTOR3 point;
    if (!CUnitScriptArgs(L, *this, "TurnToPosition", 3).Point(point))
        return 0;
    lua_pushboolean(L, TurnToPoint(point));
    return 1;
}

int CUnit::lua_TurnToPositionAtOnce(lua_State* L)
{
    D3DXVECTOR3 point;
    if (CUnitScriptArgs(L, *this, "TurnToPositionAtOnce", 3).Point(point))
        TurnToPositionAtOnce(point);
    return 0;
}

int CUnit::lua_TurnByAngle(lua_State* L)
{
    return CUnitScriptArgs::TakeNumber(L, *this, "TurnByAngle", [this](float radians) { TurnByAngle(radians); });
}

int CUnit::lua_IsValidSurfacePosition(lua_State* L)
{
    // z is taken and not used.
    D3DXVECTOR3 point;
    const bool bTaken = CUnitScriptArgs(L, *this, "IsValidSurfacePosition", 3).Point(point);
    D3DXVECTOR3 ground = point;
    lua_pushboolean(L, bTaken && m_pSurface && m_pSurface->GetHeightAt(point.x, point.y, &ground));
    return 1;
}

int CUnit::lua_GetRandomSurfacePositionCollection(lua_State* L)
{
    std::string name;
    if (!CUnitScriptArgs(L, *this, "GetRandomSurfacePositionCollection", 1).String(name))
        return 0;
    LuaPushVector(L, m_pUnitManager->GetRandomCollectionPosition(name));
    return 1;
}

int CUnit::lua_GetPositionOnPath(lua_State* L)
{
    lua_pushnumber(L, m_PathDistance);
    return 1;
}
