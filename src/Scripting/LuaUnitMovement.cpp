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
    // Only userdata on top of the stack is checked. Nil, a number, or no argument leaves pHandle
    // null and still calls apply, while userdata of another class raises through RaiseWrongClass.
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
    // Always pushes exactly one boolean, so a turn method's result has the same shape whether the
    // argument was bad or the turn failed.
    lua_pushboolean(L, bTaken && bTurned);
    return 1;
}
}

int CUnit::lua_SetPosition(lua_State* L)
{
    D3DXVECTOR3 point;
    // Point reads three numbers as x, y and z. The position is set only when all three are read.
    if (CUnitScriptArgs(L, *this, "SetPosition", 3, CUnitScriptArgs::FORM_GENERAL).Point(point))
        SetPosition(point);
    return 0;
}

int CUnit::lua_ForceSetPosition(lua_State* L)
{
    D3DXVECTOR3 point;
    if (CUnitScriptArgs(L, *this, "ForceSetPosition", 3).Point(point))
        ForceSetPosition(point);
    return 0;
}

int CUnit::lua_SetRandomPosition(lua_State* L)
{
    // Script form is unit:SetRandomPosition(x, y, z, radius), and radius, the last argument, is
    // read first. False covers both a bad argument and a failed placement. After a bad argument,
    // SetRandomPosition is never called.
    CUnitScriptArgs args(L, *this, "SetRandomPosition", 4);
    float radius;
    D3DXVECTOR3 centre;
    const bool bTaken = args.Number(radius) && args.Point(centre);
    lua_pushboolean(L, bTaken && SetRandomPosition(radius, centre));
    return 1;
}

int CUnit::lua_BuildPath(lua_State* L)
{
    D3DXVECTOR3 point;
    if (!CUnitScriptArgs(L, *this, "BuildPath", 3).Point(point))
        return 0;
    // Returns what SetTarget reports for the point. When the point cannot be read, no value is
    // returned at all.
    lua_pushboolean(L, SetTarget(point));
    return 1;
}

int CUnit::lua_FollowPath(lua_State* L)
{
    // The saved top lets LuaStackCheck confirm, after FollowPathTo, that exactly the three
    // coordinates have left the stack.
    const int top = lua_gettop(L);
    D3DXVECTOR3 point;
    if (!CUnitScriptArgs(L, *this, "FollowPath (GoToPath)", 3, CUnitScriptArgs::FORM_GENERAL).Point(point))
        return 0;
    FollowPathTo(point);
    LuaStackCheck(L, "CUnit::FollowPath", top - 3);
    return 0;
}

int CUnit::lua_FollowRoundPath(lua_State* L)
{
    // Script form is unit:FollowRoundPath(from, to). The to handle is read first as the last
    // argument, and from is not read when to is missing. Either missing handle ends the call
    // silently with no result.
    CUnitScriptArgs args(L, *this, "FollowRoundPath", 2);
    bool bRaise;
    const lua_Object* pTo = args.ObjectHandle(bRaise);
    if (bRaise)
        return args.RaiseWrongClass(lua_Object::kClassName);
    if (!pTo)
        return 0;
    const lua_Object* pFrom = args.ObjectHandle(bRaise);
    if (bRaise)
        return args.RaiseWrongClass(lua_Object::kClassName);
    if (!pFrom)
        return 0;
    // Both path ends are world positions of the scene objects behind the handles.
    FollowRoundPathTo(pFrom->GetObject()->GetWorldPosition(), pTo->GetObject()->GetWorldPosition());
    return 0;
}

int CUnit::lua_FollowRoundPathPos(lua_State* L)
{
    CUnitScriptArgs args(L, *this, "FollowRoundPathPos", 6, CUnitScriptArgs::FORM_NUMBERED_TIGHT);
    D3DXVECTOR3 from, to;
    // Takes six numbers: from x, y, z, then to x, y, z. They are read from the end, so to is
    // filled first.
    if (args.Point(to) && args.Point(from))
        FollowRoundPathTo(from, to);
    return 0;
}

int CUnit::lua_MoveTo(lua_State* L)
{
    D3DXVECTOR3 point;
    if (CUnitScriptArgs(L, *this, "MoveTo (GoTo)", 3, CUnitScriptArgs::FORM_GENERAL).Point(point))
        MoveToPoint(point);
    return 0;
}

int CUnit::lua_Move(lua_State* L)
{
    // Reads no argument, calls Advance and returns nothing.
    Advance();
    return 0;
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
    // The turn aims at the other unit's root dummy in world space, not at its stored m_Position. A
    // unit with no root dummy therefore gives false, just like a missing unit.
    const Object* pDummy = pOther ? pOther->m_pRootDummy : nullptr;
    return PushTurned(L, pDummy != nullptr, pDummy && TurnToPoint(pDummy->GetWorldPosition()));
}

int CUnit::lua_TurnToPosition(lua_State* L)
{
    D3DXVECTOR3 point;
    // Unlike TurnToPathDirection, a bad point here returns no value rather than false.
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

int CUnit::lua_TurnToPathDirection(lua_State* L)
{
    D3DXVECTOR3 point;
    const bool bTaken = CUnitScriptArgs(L, *this, "TurnToPathDirection", 3).Point(point);
    // The turn runs only when the point was read. Both failure cases reach the script as false.
    return PushTurned(L, bTaken, bTaken && TurnToPathDirection(point));
}

int CUnit::lua_TurnByAngle(lua_State* L)
{
    return CUnitScriptArgs::TakeNumber(L, *this, "TurnByAngle", [this](float radians) { TurnByAngle(radians); });
}

int CUnit::lua_Link(lua_State* L)
{
    return TakeLinkedObject(L, *this, "Link", [this](lua_Object* pHandle) { Link(pHandle); });
}

int CUnit::lua_Unlink(lua_State* L)
{
    return TakeLinkedObject(L, *this, "Unlink", [this](lua_Object* pHandle) { Unlink(pHandle); });
}

int CUnit::lua_SetPositionFromObject(lua_State* L)
{
    CUnitScriptArgs args(L, *this, "SetPositionFromObject", 1);
    bool bRaise;
    const lua_Object* pHandle = args.ObjectHandle(bRaise);
    if (bRaise)
        return args.RaiseWrongClass(lua_Object::kClassName);
    if (pHandle)
        SetPositionFromObject(pHandle);
    return 0;
}

int CUnit::lua_IsValidSurfacePosition(lua_State* L)
{
    // z is taken and not used.
    D3DXVECTOR3 point;
    const bool bTaken = CUnitScriptArgs(L, *this, "IsValidSurfacePosition", 3).Point(point);
    // ground starts as a copy of point, so GetHeightAt writes into the copy and leaves point
    // unchanged. Only the boolean reaches the script, so the height found is dropped. A unit
    // without a surface gives false.
    D3DXVECTOR3 ground = point;
    lua_pushboolean(L, bTaken && m_pSurface && m_pSurface->GetHeightAt(point.x, point.y, &ground));
    return 1;
}

int CUnit::lua_GetRandomSurfacePosition(lua_State* L)
{
    // The optional number is taken and not used.
    float unused;
    if (lua_gettop(L) > 0 && !CUnitScriptArgs(L, *this, "GetRandomSurfacePosition", 1).Number(unused))
        return 0;
    // The point is zeroed before the search. A failed FindRandomSurfacePosition yields nil rather
    // than this zero vector.
    D3DXVECTOR3 point(0.0f, 0.0f, 0.0f);
    if (FindRandomSurfacePosition(&point))
        LuaPushVector(L, point);
    else
        lua_pushnil(L);
    return 1;
}

int CUnit::lua_GetRandomSurfacePositionEx(lua_State* L)
{
    CUnitScriptArgs args(L, *this, "GetRandomSurfacePositionEx", 5);
    float inner, outer;
    D3DXVECTOR3 centre;
    // Script form is (x, y, z, inner, outer), read from the end. A bad argument returns no value.
    if (!args.Number(outer) || !args.Number(inner) || !args.Point(centre))
        return 0;
    LuaPushVector(L, GetRandomSurfacePositionEx(centre, inner, outer));
    return 1;
}

int CUnit::lua_GetRandomSurfacePositionCollection(lua_State* L)
{
    std::string name;
    if (!CUnitScriptArgs(L, *this, "GetRandomSurfacePositionCollection", 1).String(name))
        return 0;
    // The named collection is resolved by the unit manager, not by this unit's own surface.
    LuaPushVector(L, m_pUnitManager->GetRandomCollectionPosition(name));
    return 1;
}

int CUnit::lua_GetPathLength(lua_State* L)
{
    lua_pushnumber(L, GetPathLength());
    return 1;
}

int CUnit::lua_GetPositionOnPath(lua_State* L)
{
    // Reports m_PathDistance as stored. SetPositionOnPath below returns the boolean from the
    // member of the same name.
    lua_pushnumber(L, m_PathDistance);
    return 1;
}

int CUnit::lua_SetPositionOnPath(lua_State* L)
{
    float distance;
    if (!CUnitScriptArgs(L, *this, "SetPositionOnPath", 1).Number(distance))
        return 0;
    lua_pushboolean(L, SetPositionOnPath(distance));
    return 1;
}

int CUnit::lua_SetCustomPath(lua_State* L)
{
    return CUnitScriptArgs::TakeString(L, *this, "SetCustomPath",
                                       [this](const std::string& name) { SetCustomPath(name); });
}

int CUnit::lua_SetPathLoop(lua_State* L)
{
    return CUnitScriptArgs::TakeBoolean(L, *this, "SetPathLoop", [this](bool bLoop) { SetPathLoop(bLoop); });
}

int CUnit::lua_BuildIntermediatePath(lua_State* L)
{
    CUnitScriptArgs args(L, *this, "BuildIntermediatePath", 2);
    float value;
    std::string name;
    if (!args.Number(value) || !args.String(name))
        return 0;
    // On success, the script gets value as it stands after the call; on failure it gets nil. A bad
    // argument returns no value.
    if (BuildIntermediatePath(name, value))
        lua_pushnumber(L, value);
    else
        lua_pushnil(L);
    return 1;
}

int CUnit::lua_SetUseSmoothPath(lua_State* L)
{
    return CUnitScriptArgs::TakeBoolean(L, *this, "SetUseSmoothPath",
                                        [this](bool bSmooth) { SetUseSmoothPath(bSmooth); });
}

int CUnit::lua_SetGetPositionFromSurface(lua_State* L)
{
    // The script name says Get, but the flag goes to SetPositionFromSurface.
    return CUnitScriptArgs::TakeBoolean(L, *this, "SetGetPositionFromSurface",
                                        [this](bool bFromSurface) { SetPositionFromSurface(bFromSurface); });
}
