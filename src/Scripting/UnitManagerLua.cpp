// The unit manager's script side: the table "UnitManager", units made by
// scripts and their per-frame step. Arguments are taken from the top of the
// stack, the last one first; bad ones are logged and never raised.
#include "Scripting/UnitManager.h"

#include "Platform/LogFile.h"
#include "SceneGraph/GeomObject.h"
#include "SceneGraph/Scene.h"
#include "Scripting/LuaBounds.h"
#include "Scripting/LuaClass.h"
#include "Scripting/LuaHelpers.h"
#include "Scripting/LuaProxy.h"
#include "Scripting/SceneLuaState.h"
#include "Scripting/ScriptLimits.h"
#include "Scripting/Unit.h"
#include "Text/DebugInfo.h"

#include <lua.hpp>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <utility>

namespace
{
// Pairs a script name with the member to call. The entries live in a static table in RegisterLua,
// and each closure holds one entry's address.
struct ScriptFunction
{
    const char* name;
    int (UnitManager::*function)(lua_State* L);
};
}

// As a method of the script classes (LuaClass.h): charged to the budget,
// refused without stack room, and answered to a wrapper that raises.
int UnitManager::LuaDispatch(lua_State* L)
{
    // The upvalues are the boxed manager pointer and the ScriptFunction. Through the box, a
    // closure kept by a script after ReleaseLua finds null and only logs.
    const CLuaBounds::CProgramCode programCode(L);
    if (!CLuaBounds::HasStackRoom(L))
        return LuaAnswer(L, LuaRaise(L, CLuaBounds::kStackOverflow));
    if (!CLuaBounds::ChargeCall(L))
        return LuaAnswer(L, LuaRaise(L, CLuaBounds::SpentError(L)));
    auto* ppManager = static_cast<UnitManager**>(lua_touserdata(L, lua_upvalueindex(1)));
    const auto* pFunction = static_cast<const ScriptFunction*>(lua_touserdata(L, lua_upvalueindex(2)));
    UnitManager* pManager = *ppManager;
    if (!pManager)
    {
        LogPrintf(&g_MainLog, "Error at function UnitManager::%s, the unit manager is deleted.\n", pFunction->name);
        return LuaAnswer(L, 0);
    }
    // UnitManager:Function(...) passes the table first.
    if (lua_gettop(L) > 0 && lua_istable(L, 1))
    {
        // The registered table is compared by identity, so UnitManager:F(...) and
        // UnitManager.F(...) reach the member with the same stack. Any other table in first place
        // stays an argument.
        lua_rawgeti(L, LUA_REGISTRYINDEX, pManager->m_LuaRef);
        const bool bSelf = lua_rawequal(L, 1, -1) != 0;
        lua_pop(L, 1);
        if (bSelf)
            lua_remove(L, 1);
    }
    return LuaAnswer(L, (pManager->*(pFunction->function))(L));
}

// Builds the global UnitManager table for L, replacing any earlier one: ReleaseLua first nulls the
// old box and drops the old reference. Each entry becomes a closure over the new box and its
// ScriptFunction, wrapped by LuaWrapRaising. The table is kept in the registry so LuaDispatch can
// recognise it. The stack ends at its height on entry.
void UnitManager::RegisterLua(lua_State* L)
{
    // Static, so the addresses pushed as light userdata stay valid as long as any closure lives.
    static const ScriptFunction functions[] = {
        {"AddUnit", &UnitManager::lua_AddUnit},
        {"SetUsageFrustumCulling", &UnitManager::lua_SetUsageFrustumCulling},
        {"SetBoundingBoxScale", &UnitManager::lua_SetBoundingBoxScale},
        {"OutputDebugInfo", &UnitManager::lua_OutputDebugInfo},
        {"Clone", &UnitManager::lua_Clone},
        {"GetUnit", &UnitManager::lua_GetUnit},
        {"AddCustomPathPoint", &UnitManager::lua_AddCustomPathPoint},
        {"BuildCustomPath", &UnitManager::lua_BuildCustomPath},
        {"RebuildCustomPath", &UnitManager::lua_RebuildCustomPath},
        {"SetPathLoop", &UnitManager::lua_SetPathLoop},
        {"GetCustomPathLength", &UnitManager::lua_GetCustomPathLength},
        {"AddNodesToCollectionByPosition", &UnitManager::lua_AddNodesToCollectionByPosition},
        {"AddNodesToCollectionByBoundingBox", &UnitManager::lua_AddNodesToCollectionByBoundingBox},
        {"ReversePathPoints", &UnitManager::lua_ReversePathPoints},
        {"SetCloneUnitMeshes", &UnitManager::lua_SetCloneUnitMeshes},
        {"DeleteUnit", &UnitManager::lua_DeleteUnit},
    };
    ReleaseLua();
    const int top = lua_gettop(L);
    m_pLuaState = L;
    if (lua_Proxy* pProxy = lua_Proxy::Of(L))
        pProxy->AddUnitManager(this);
    // Full userdata, so Lua keeps the box while any closure holds it, and ReleaseLua can write
    // null into it.
    m_ppLuaSelf = static_cast<UnitManager**>(lua_newuserdata(L, sizeof(UnitManager*)));
    *m_ppLuaSelf = this;
    const int self = lua_gettop(L);
    lua_newtable(L);
    for (const ScriptFunction& function : functions)
    {
        lua_pushvalue(L, self);
        lua_pushlightuserdata(L, const_cast<ScriptFunction*>(&function));
        lua_pushcclosure(L, LuaDispatch, 2);
        LuaWrapRaising(L);
        lua_setfield(L, -2, function.name);
    }
    // One copy goes into the registry reference; the other becomes the global.
    lua_pushvalue(L, -1);
    m_LuaRef = luaL_ref(L, LUA_REGISTRYINDEX);
    LuaSetGlobal(L, "UnitManager");
    lua_settop(L, top);
}

// Clears the box so scripts' closures stop reaching this manager, and drops the registry
// reference. A second call returns at once, since m_pLuaState is then null.
void UnitManager::ReleaseLua()
{
    if (!m_pLuaState)
        return;
    if (lua_Proxy* pProxy = lua_Proxy::Of(m_pLuaState))
        pProxy->RemoveUnitManager(this);
    *m_ppLuaSelf = nullptr;
    m_ppLuaSelf = nullptr;
    luaL_unref(m_pLuaState, LUA_REGISTRYINDEX, m_LuaRef);
    m_LuaRef = -1;
    m_pLuaState = nullptr;
}

// Calls the global named CUnit::kClassName with no arguments to make the unit's script object, and
// takes ownership of the unit from its binding. It then publishes the unit as the global unitName,
// keeps a registry reference, registers it and starts its coroutine on aiFunction. Each failure
// logs and restores the stack; the surface is checked first.
CUnit* UnitManager::CreateScriptedUnit(const std::string& dummyName, const std::string& meshName,
                                       const std::string& unitName, const std::string& aiFunction, lua_State* L)
{
    // Scripted units walk on the surface from the start.
    if (!m_pSurface)
    {
        LogPrintf(&g_MainLog, "Error while adding unit. No walkable surface for unit \"%s\".\n", unitName.c_str());
        return nullptr;
    }
    Object* pDummy;
    GeomObject* pMesh;
    if (!FindUnitObjects(dummyName, meshName, unitName, &pDummy, &pMesh))
        return nullptr;
    const int top = lua_gettop(L);
    LuaGetGlobal(L, CUnit::kClassName);
    if (CLuaBounds::Call(L, 0, 1) != 0)
    {
        LogPrintf(&g_MainLog, "LUA: %s\n", LuaErrorText(L, -1));
        lua_settop(L, top);
        return nullptr;
    }
    // A unit another owner holds already would be deleted twice.
    LuaBinding* pBinding = LuaClass<CUnit>::ToBinding(L, -1);
    if (!pBinding || !pBinding->pObject || !pBinding->bOwnedByScript)
    {
        LogPrintf(&g_MainLog, "LUA: bad argument #1 (%s expected, got %s)\n", CUnit::kClassName,
                  pBinding ? "a unit in use" : luaL_typename(L, -1));
        lua_settop(L, top);
        return nullptr;
    }
    auto* pUnit = static_cast<CUnit*>(pBinding->pObject);
    // From here DeleteUnit, not the script binding, frees the unit.
    pBinding->bOwnedByScript = false;
    lua_pushvalue(L, -1);
    // This global is what lua_GetUnit answers for the name.
    LuaSetGlobal(L, unitName.c_str());
    // lua_AddUnit pushes this reference back as its result.
    pUnit->SetScriptRef(luaL_ref(L, LUA_REGISTRYINDEX));
    lua_settop(L, top);
    AddToRegistry(pUnit, pDummy, pMesh, unitName);
    pUnit->CreateCoroutine(L, aiFunction);
    return pUnit;
}

// Order within a frame: collisions first when avoidance is on, then each unit's step in priority
// order, then freeing of units deleted meanwhile, then path drawing when debug output is on.
void UnitManager::Update(lua_State* L)
{
    // All the units' coroutines share one budget.
    const CLuaBounds::CEntry entry(L);
    const int top = lua_gettop(L);
    if (s_bAvoidCollisions)
    {
        FindCollisions();
        ProcessCollisions();
    }
    // A script may delete units while they run: those left wait for the
    // end of the step.
    m_bUpdating = true;
    // A snapshot, because DeleteUnit erases from m_Units mid-loop. The find skips a unit deleted
    // earlier this frame, and units created during the step wait for the next frame.
    const std::vector<CUnit*> units = m_Units;
    for (CUnit* pUnit : units)
    {
        if (std::find(m_Units.begin(), m_Units.end(), pUnit) != m_Units.end())
            pUnit->Update(L);
    }
    m_bUpdating = false;
    for (CUnit* pUnit : m_DeletedUnits)
        delete pUnit;
    m_DeletedUnits.clear();
    // A step that leaves values on the stack is only logged.
    if (lua_gettop(L) != top)
    {
        LogPrintf(&g_MainLog, "ERROR: Function UnitManager:Update stack size error. \n");
        LogPrintf(&g_MainLog, "       Stack size before %d after %d\n", top, lua_gettop(L));
    }
    if (m_OutputDebugInfo)
        DrawCustomPaths(GetDebugInfo());
}

// Script AddUnit(dummy, mesh, unit, ai). The first use of a unit name takes the scene objects as
// they are. Each later use n copies the dummy's hierarchy and, if its copy is absent, the mesh's,
// under postfix _NN; the unit is named "_" plus the copied mesh name. Example: a third call with
// mesh "body" has n = 2, and gives mesh "body_02" and unit "_body_02". Answers the unit's script
// object or nil.
int UnitManager::lua_AddUnit(lua_State* L)
{
    const int top = lua_gettop(L);
    std::string dummyName, meshName, unitName, aiFunction;
    if (!LuaPopString(L, -1, aiFunction) || !LuaPopString(L, -1, unitName) || !LuaPopString(L, -1, meshName) ||
        !LuaPopString(L, -1, dummyName))
    {
        LogPrintf(&g_MainLog, "Units Error: bad parameters at function UnitManager::AddUnit\n");
        return 0;
    }
    // Before any clone is made for a unit that could not be.
    if (!HasScene() || !HasRoomForUnit())
    {
        lua_pushnil(L);
        return 1;
    }
    // A new name must pass IsKeepable and fit under kMaxUnitNames, which bounds the map against
    // names made up by scripts.
    auto uses = m_UnitUseCounts.find(unitName);
    if (uses == m_UnitUseCounts.end())
    {
        if (!CScriptLimits::IsKeepable(unitName, "UnitManager::AddUnit"))
        {
            lua_pushnil(L);
            return 1;
        }
        if (m_UnitUseCounts.size() >= kMaxUnitNames)
        {
            LogPrintf(&g_MainLog, "Units Error: too many unit names at function UnitManager::AddUnit\n");
            lua_pushnil(L);
            return 1;
        }
        uses = m_UnitUseCounts.emplace(unitName, 0).first;
    }
    const int n = uses->second;
    // Counted before anything can fail, so a failed call still uses up its number; the count stops
    // at INT_MAX.
    uses->second = std::min(n, INT_MAX - 1) + 1;
    // Each hierarchy cloned, with the objects it was cloned from.
    std::vector<std::pair<std::vector<Object*>, std::vector<Object*>>> copies;
    // Each hierarchy is charged through TakeClones before copying and stored with its sources, so
    // a failed unit can drop the copies and hand the same sources back.
    const auto cloneHierarchy = [&](Object* pRoot, const char* postfix) {
        std::vector<Object*> sources = CollectCloneSources(pRoot);
        if (CScriptLimits::TakeClones(L, sources, m_CloneMeshes, "UnitManager::AddUnit"))
            copies.emplace_back(CloneObjectHierarchy(pRoot, postfix), std::move(sources));
    };
    if (n >= 1)
    {
        char postfix[16];
        // At least two digits: n = 3 gives "_03", n = 120 gives "_120"; 16 bytes hold any int.
        snprintf(postfix, sizeof(postfix), "_%02i", n);
        if (Object* pDummy = m_pScene->GetObject(dummyName, Object::OBJECT_PLAIN))
            cloneHierarchy(pDummy, postfix);
        const std::string clonedMesh = meshName + postfix;
        // The mesh's copy may already exist, e.g. when the mesh lies under the dummy and was
        // copied with its hierarchy.
        if (!m_pScene->GetObject(clonedMesh, Object::OBJECT_PLAIN))
        {
            if (GeomObject* pMesh = m_pScene->GetGeomObject(meshName))
                cloneHierarchy(pMesh, postfix);
        }
        meshName = clonedMesh;
        dummyName += postfix;
        unitName = "_" + meshName;
    }
    CUnit* pUnit = CreateScriptedUnit(dummyName, meshName, unitName, aiFunction, L);
    if (pUnit)
        lua_rawgeti(L, LUA_REGISTRYINDEX, pUnit->GetScriptRef());
    else
    {
        // Every copied hierarchy leaves the scene, and its sources go back to the clone budget.
        for (const auto& hierarchy : copies)
        {
            DropClones(hierarchy.first);
            CScriptLimits::GiveClones(L, hierarchy.second, m_CloneMeshes);
        }
        lua_pushnil(L);
    }
    // Four arguments popped and one result pushed, hence top - 3.
    LuaStackCheck(L, "UnitManager::AddUnit", top - 3);
    return 1;
}

int UnitManager::lua_SetUsageFrustumCulling(lua_State* L)
{
    const int top = lua_gettop(L);
    bool bUse;
    if (!LuaPopBool(L, bUse))
    {
        LogPrintf(&g_MainLog,
                  "Error at function UnitManager::SetUsageFrustumCulling() bad parameter 1, boolean expected.\n");
        return 0;
    }
    SetUsageFrustumCulling(bUse);
    // One boolean popped and nothing pushed: top - 1.
    LuaStackCheck(L, "UnitManager::SetUsageFrustumCulling", top - 1);
    return 0;
}

int UnitManager::lua_SetBoundingBoxScale(lua_State* L)
{
    const int top = lua_gettop(L);
    float scale;
    if (!LuaPopFloat(L, scale))
    {
        LogPrintf(&g_MainLog,
                  "Error at function UnitManager::SetBoundingBoxScale() bad parameter 1 number expected.\n");
        return 0;
    }
    SetBoundingBoxScale(scale);
    LuaStackCheck(L, "UnitManager::SetBoundingBoxScale", top - 1);
    return 0;
}

int UnitManager::lua_OutputDebugInfo(lua_State* L)
{
    const int top = lua_gettop(L);
    bool bOutput;
    if (!LuaPopBool(L, bOutput))
    {
        LogPrintf(&g_MainLog, "Error at function UnitManager::OutputDebugInfo() bad parameter 1 boolean expected.\n");
        return 0;
    }
    OutputDebugInfo(bOutput);
    LuaStackCheck(L, "UnitManager::OutputDebugInfo", top - 1);
    return 0;
}

// Script Clone(unit, postfix, ai) answers true or false. The source's hierarchy, as
// CollectCloneSources sees it, is charged before cloning and handed back if the clone fails. With
// no such unit an empty list is charged, and CloneScriptedUnit then logs the missing unit.
int UnitManager::lua_Clone(lua_State* L)
{
    const int top = lua_gettop(L);
    std::string unitName, postfix, aiFunction;
    const char* bad = nullptr;
    // Arguments are checked from the last one, and the first bad one picks the message.
    if (!LuaPopString(L, -1, aiFunction))
        bad = "Error at function UnitManager::Clone() bad parameter 3 string expected.\n";
    else if (!LuaPopString(L, -1, postfix))
        bad = "Error at function UnitManager::Clone() bad parameter 2 string expected.\n";
    else if (!LuaPopString(L, -1, unitName))
        bad = "Error at function UnitManager::Clone() bad parameter 1 string expected.\n";
    if (bad)
    {
        LogPrintf(&g_MainLog, "%s", bad);
        lua_pushboolean(L, 0);
        return 1;
    }
    const CUnit* pSource = FindUnit(unitName);
    const std::vector<Object*> sources =
        pSource ? CollectCloneSources(pSource->GetRootDummy()) : std::vector<Object*>();
    if (!CScriptLimits::IsKeepable(postfix, "UnitManager::Clone") || !HasRoomForUnit() ||
        !CScriptLimits::TakeClones(L, sources, m_CloneMeshes, "UnitManager::Clone"))
    {
        lua_pushboolean(L, 0);
        return 1;
    }
    const bool bCloned = CloneScriptedUnit(unitName, postfix, aiFunction, L) != nullptr;
    // A clone that failed took its copies out again.
    if (!bCloned)
        CScriptLimits::GiveClones(L, sources, m_CloneMeshes);
    lua_pushboolean(L, bCloned);
    LuaStackCheck(L, "UnitManager::Clone", top - 2);
    return 1;
}

// The name is checked against the unit list first, so a missing unit gets nil rather than a global
// of the same name. The value answered is the global that CreateScriptedUnit sets.
int UnitManager::lua_GetUnit(lua_State* L)
{
    const int top = lua_gettop(L);
    std::string name;
    if (!LuaPopString(L, -1, name))
    {
        LogPrintf(&g_MainLog, "Error at function UnitManager::GetUnit bad parameter 1 expected string.\n");
        lua_pushnil(L);
        return 1;
    }
    if (!FindUnit(name))
    {
        LogPrintf(&g_MainLog, "Error at function UnitManager::GetUnit no unit with name %s.\n", name.c_str());
        lua_pushnil(L);
        return 1;
    }
    LuaGetGlobal(L, name.c_str());
    LuaStackCheck(L, "UnitManager::GetUnit", top);
    return 1;
}

int UnitManager::lua_AddCustomPathPoint(lua_State* L)
{
    const int top = lua_gettop(L);
    D3DXVECTOR3 point;
    const char* bad = nullptr;
    // Messages number parameters from the first script argument, so z is parameter 3.
    if (!LuaPopFloat(L, point.z))
        bad = "Error at function UnitManager::AddCustomPathPoint bad parameter 3 expected number.\n";
    else if (!LuaPopFloat(L, point.y))
        bad = "Error at function UnitManager::AddCustomPathPoint bad parameter 2 expected number.\n";
    else if (!LuaPopFloat(L, point.x))
        bad = "Error at function UnitManager::AddCustomPathPoint bad parameter 1 expected number.\n";
    if (bad)
    {
        LogPrintf(&g_MainLog, "%s", bad);
        return 0;
    }
    AddCustomPathPoint(point);
    LuaStackCheck(L, "UnitManager::AddCustomPathPoint", top - 3);
    return 0;
}

namespace
{
// (name, kind) for BuildCustomPath and RebuildCustomPath; false, logged,
// on a bad argument.
bool PopPathNameAndKind(lua_State* L, const char* function, std::string& name, std::string& kind)
{
    // bad holds the parameter number: kind, parameter 2, comes off first.
    int bad = 0;
    if (!LuaPopString(L, -1, kind))
        bad = 2;
    else if (!LuaPopString(L, -1, name))
        bad = 1;
    if (bad == 0)
        return true;
    LogPrintf(&g_MainLog, "Error at function UnitManager::%s bad parameter %d, string expected. \n", function, bad);
    return false;
}
}

int UnitManager::lua_BuildCustomPath(lua_State* L)
{
    const int top = lua_gettop(L);
    std::string name, kind;
    if (!PopPathNameAndKind(L, "BuildCustomPath", name, kind))
        return 0;
    BuildCustomPath(name, kind);
    LuaStackCheck(L, "UnitManager::BuildCustomPath", top - 2);
    return 0;
}

int UnitManager::lua_RebuildCustomPath(lua_State* L)
{
    const int top = lua_gettop(L);
    std::string name, kind;
    if (!PopPathNameAndKind(L, "RebuildCustomPath", name, kind))
        return 0;
    RebuildCustomPath(name, kind);
    LuaStackCheck(L, "UnitManager::RebuildCustomPath", top - 2);
    return 0;
}

int UnitManager::lua_SetPathLoop(lua_State* L)
{
    const int top = lua_gettop(L);
    bool bLoop;
    std::string name;
    // The loop flag is parameter 2, so it is popped before the name.
    if (!LuaPopBool(L, bLoop))
    {
        LogPrintf(&g_MainLog, "Error at function UnitManager::SetPathLoop bad parameter 2, boolean expected. \n");
        return 0;
    }
    if (!LuaPopString(L, -1, name))
    {
        LogPrintf(&g_MainLog, "Error at function UnitManager::SetPathLoop bad parameter 1, string expected. \n");
        return 0;
    }
    SetPathLoop(name, bLoop);
    LuaStackCheck(L, "UnitManager::SetPathLoop", top - 2);
    return 0;
}

int UnitManager::lua_GetCustomPathLength(lua_State* L)
{
    const int top = lua_gettop(L);
    std::string name;
    if (!LuaPopString(L, -1, name))
    {
        LogPrintf(&g_MainLog,
                  "Error at function UnitManager::GetCustomPathLength bad parameter 1, string expected. \n");
        return 0;
    }
    // One argument went and one number came, so the height is top again.
    lua_pushnumber(L, GetCustomPathLength(name));
    LuaStackCheck(L, "UnitManager::GetCustomPathLength", top);
    return 1;
}

int UnitManager::lua_AddNodesToCollectionByPosition(lua_State* L)
{
    const int top = lua_gettop(L);
    float radius;
    D3DXVECTOR3 point;
    std::string name;
    // Script (name, x, y, z, radius); a bad argument returns quietly, with nothing logged.
    if (!LuaPopFloat(L, radius) || !LuaPopFloat(L, point.z) || !LuaPopFloat(L, point.y) || !LuaPopFloat(L, point.x) ||
        !LuaPopString(L, -1, name))
        return 0;
    AddNodesToCollectionByPosition(name, point, radius);
    LuaStackCheck(L, "UnitManager::AddNodesToCollectionByPosition", top - 5);
    return 0;
}

int UnitManager::lua_AddNodesToCollectionByBoundingBox(lua_State* L)
{
    const int top = lua_gettop(L);
    std::string name, geometryName;
    // Script (name, geometryName); geometryName is on top.
    if (!LuaPopString(L, -1, geometryName) || !LuaPopString(L, -1, name))
        return 0;
    AddNodesToCollectionByBoundingBox(name, geometryName);
    LuaStackCheck(L, "UnitManager::AddNodesToCollectionByBoundingBox", top - 2);
    return 0;
}

int UnitManager::lua_ReversePathPoints(lua_State* L)
{
    const int top = lua_gettop(L);
    // No arguments, so the height must not change.
    ReversePathPoints();
    LuaStackCheck(L, "UnitManager::ReversePathPoints", top);
    return 0;
}

int UnitManager::lua_SetCloneUnitMeshes(lua_State* L)
{
    const int top = lua_gettop(L);
    bool bClone;
    if (!LuaPopBool(L, bClone))
    {
        LogPrintf(&g_MainLog,
                  "Error at function UnitManager::SetCloneUnitMeshes bad parameter 1, boolean expected. \n");
        return 0;
    }
    SetCloneUnitMeshes(bClone);
    LuaStackCheck(L, "UnitManager::SetCloneUnitMeshes", top - 1);
    return 0;
}

int UnitManager::lua_DeleteUnit(lua_State* L)
{
    const int top = lua_gettop(L);
    std::string name;
    if (!LuaPopString(L, -1, name))
        return 0;
    // RemoveUnit logs an unknown name. A unit deleted from a coroutine during Update is freed at
    // the end of the step.
    RemoveUnit(name);
    LuaStackCheck(L, "UnitManager::DeleteUnit", top - 1);
    return 0;
}
