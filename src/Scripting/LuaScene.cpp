/*
 * Exposes one host Scene to scripts. Nodes are wrapped on request in lua_Object or lua_GeomObject
 * userdata that the scene owns, not Lua. Each handle is kept in m_LuaObjects with a registry
 * reference and stored under a global of the requested name, and a repeated request returns the
 * handle already made. Handles live until DeleteLuaObjects or the destructor, which detach their
 * bindings before deleting them. Listing names by pattern is charged to the script's bounds before
 * it runs, and CloneUnitObject copies the geometry under a unit's root with a name postfix.
 */
#include "Scripting/LuaScene.h"

#include "Scripting/LuaGeomObject.h"
#include "Scripting/LuaHelpers.h"
#include "Scripting/LuaObject.h"
#include "Scripting/ScriptLimits.h"

#include "Graphics/Mesh.h"
#include "Platform/Log.h"
#include "Platform/LogFile.h"
#include "SceneGraph/GeomObject.h"
#include "SceneGraph/Scene.h"

#include "NamePattern.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>

namespace
{
// A step of matching a name takes about the time of two instructions
// (SceneScriptBench).
const long long kNameStepCost = 2;

// The suffixes a cloned dummy or biped bone keeps at the end of its name.
const char* const kKeptSuffixes[] = {"_Dummy01", "_Bip01"};

// For a source ending in a kept suffix, the postfix goes before the suffix: "Arm_Bip01" with "_2"
// gives "Arm_2_Bip01". A name with no such suffix, or one that is only the suffix, gets `given`,
// the clone's own name.
std::string CloneName(const std::string& source, const std::string& postfix, const std::string& given)
{
    for (const char* suffix : kKeptSuffixes)
    {
        const size_t length = strlen(suffix);
        if (source.size() > length && source.compare(source.size() - length, length, suffix) == 0)
            return source.substr(0, source.size() - length) + postfix + suffix;
    }
    return given;
}
}

const char* const lua_Scene::kClassName = "lua_Scene";

const std::vector<LuaMethod<lua_Scene>>& lua_Scene::GetMethodTable()
{
    static const std::vector<LuaMethod<lua_Scene>> methods = {
        {"GetObject", &lua_Scene::GetObject},
        {"GetGeomObject", &lua_Scene::GetGeomObject},
        {"FillTableWithObjectNames", &lua_Scene::FillTableWithObjectNames},
        {"FillTableWithGeomObjectNames", &lua_Scene::FillTableWithGeomObjectNames},
        {"CloneUnitObject", &lua_Scene::CloneUnitObject},
        {"HasObject", &lua_Scene::HasObject},
    };
    return methods;
}

// Clears each binding before deleting its handle, so userdata a script still holds points at
// nothing.
lua_Scene::~lua_Scene()
{
    for (const Handle& handle : m_LuaObjects)
    {
        handle.pBinding->pObject = nullptr;
        delete handle.pObject;
    }
}

// Expects the handle's userdata at the top of the stack; the registry references a copy and the
// original stays for the caller. A handle already held adds nothing and returns false.
bool lua_Scene::AddLuaObject(lua_State* L, lua_Object* pHandle, LuaBinding* pBinding)
{
    if (HasLuaObject(pHandle))
        return false;
    lua_pushvalue(L, -1);
    m_LuaObjects.push_back({pHandle, pBinding, luaL_ref(L, LUA_REGISTRYINDEX)});
    return true;
}

// Searches newest first, so when several handles match, the most recent one is returned.
template <class Match>
const lua_Scene::Handle* lua_Scene::FindLastHandle(Match match) const
{
    for (auto it = m_LuaObjects.rbegin(); it != m_LuaObjects.rend(); ++it)
    {
        if (match(*it->pObject))
            return &*it;
    }
    return nullptr;
}

bool lua_Scene::HasLuaObject(const lua_Object* pHandle) const
{
    return FindLastHandle([pHandle](const lua_Object& handle) { return &handle == pHandle; }) != nullptr;
}

bool lua_Scene::HasLuaObject(const std::string& nodeName) const
{
    return FindLastHandle(
               [&nodeName](const lua_Object& handle) { return handle.GetObject()->GetName() == nodeName; }) != nullptr;
}

bool lua_Scene::HasLuaObject(const Object* pNode) const
{
    return FindLastHandle([pNode](const lua_Object& handle) { return handle.GetObject() == pNode; }) != nullptr;
}

// Unlike the destructor, also drops each registry reference so Lua can collect the userdata.
void lua_Scene::DeleteLuaObjects(lua_State* L)
{
    const int top = lua_gettop(L);
    for (const Handle& handle : m_LuaObjects)
    {
        handle.pBinding->pObject = nullptr;
        delete handle.pObject;
        luaL_unref(L, LUA_REGISTRYINDEX, handle.nRef);
        LuaStackCheck(L, "lua_Scene::DeleteLuaObject", top);
    }
    m_LuaObjects.clear();
}

void lua_Scene::DrawDebugInfo()
{
    for (const Handle& handle : m_LuaObjects)
        handle.pObject->DrawDebugInfo();
}

// Makes a host-owned handle for the node, records it, and stores a copy under the global `name`,
// leaving the handle on the stack as the result.
template <class T>
void lua_Scene::PushNewHandle(lua_State* L, Object* pNode, const std::string& name)
{
    LuaBinding* pBinding = LuaClass<T>::New(L);
    T* pHandle = pBinding->Get<T>();
    pHandle->SetObject(pNode, m_pScene);
    pBinding->bOwnedByScript = false;
    AddLuaObject(L, pHandle, pBinding);
    lua_pushvalue(L, -1);
    StoreHandleGlobal(L, name);
}

// Expects a copy of the handle at the top and always consumes it. The global is replaced only when
// it is nil or already an object handle of either kind, so a script's own variable of that name
// survives.
void lua_Scene::StoreHandleGlobal(lua_State* L, const std::string& name)
{
    LuaGetGlobal(L, name.c_str());
    const bool bFree =
        lua_isnil(L, -1) || LuaClass<lua_Object>::ToBinding(L, -1) || LuaClass<lua_GeomObject>::ToBinding(L, -1);
    lua_pop(L, 1);
    if (bFree)
    {
        LuaSetGlobal(L, name.c_str());
        return;
    }
    LogPrintf(&g_MainLog,
              "Error in function Scene:GetObject the global \"%s\" is in use; the object is not stored "
              "under that name.\n",
              name.c_str());
    lua_pop(L, 1);
}

int lua_Scene::GetObject(lua_State* L)
{
    std::string name;
    if (!LuaPopString(L, -1, name))
    {
        LogPrintf(&g_MainLog, "Error in function Scene:GetObject bad parameters\n");
        lua_pushnil(L);
        return 1;
    }
    // The handle made last for the name is the one its global holds.
    if (const Handle* pHandle =
            FindLastHandle([&name](const lua_Object& handle) { return handle.GetObject()->GetName() == name; }))
    {
        lua_rawgeti(L, LUA_REGISTRYINDEX, pHandle->nRef);
        return 1;
    }
    Object* pNode = m_pScene->GetObject(name, Object::OBJECT_PLAIN);
    if (!pNode)
    {
        LogPrintf(&g_MainLog, "Error in function Scene:GetObject() no object with name \"%s\"\n", name.c_str());
        lua_pushnil(L);
        return 1;
    }
    PushNewHandle<lua_Object>(L, pNode, name);
    return 1;
}

int lua_Scene::GetGeomObject(lua_State* L)
{
    std::string name;
    if (!LuaPopString(L, -1, name))
    {
        LogPrintf(&g_MainLog, "Error in function Scene:GetObject bad parameters\n");
        lua_pushnil(L);
        return 1;
    }
    // A plain handle with the same name only draws a warning, and the search goes on for a
    // geometry handle.
    for (const Handle& handle : m_LuaObjects)
    {
        if (handle.pObject->GetObject()->GetName() != name)
            continue;
        if (handle.pObject->GetKind() == lua_Object::KIND_GEOM_OBJECT)
        {
            lua_rawgeti(L, LUA_REGISTRYINDEX, handle.nRef);
            return 1;
        }
        LogPrintf(&g_MainLog, "Warning. There is object and GeomObject in scene with name \"%s\"\n", name.c_str());
    }
    GeomObject* pNode = m_pScene->GetGeomObject(name);
    if (!pNode)
    {
        LogPrintf(&g_MainLog, "Error in function Scene:GetGeomObject() no object with name \"%s\"\n", name.c_str());
        lua_pushnil(L);
        return 1;
    }
    // A name that is no geometry's gives the next geometry object in name
    // order, and asked again, the same handle.
    if (const Handle* pHandle = FindLastHandle([pNode](const lua_Object& handle) {
            return handle.GetObject() == pNode && handle.GetKind() == lua_Object::KIND_GEOM_OBJECT;
        }))
    {
        lua_rawgeti(L, LUA_REGISTRYINDEX, pHandle->nRef);
        return 1;
    }
    PushNewHandle<lua_GeomObject>(L, pNode, name);
    return 1;
}

int lua_Scene::FillTableWithObjectNames(lua_State* L)
{
    return FillTable(L, false);
}

int lua_Scene::FillTableWithGeomObjectNames(lua_State* L)
{
    return FillTable(L, true);
}

int lua_Scene::FillTable(lua_State* L, bool bGeomOnly)
{
    const char* function = bGeomOnly ? "Scene::FillTableWithGeomObjectNames" : "CUnit::FillTableWithObjects";
    std::string pattern;
    if (!LuaPopString(L, -1, pattern))
    {
        LogPrintf(&g_MainLog, "Error at function %s bad parameter 1, expected string.\n", function);
        return 0;
    }
    // Once the pattern is popped, only the target table may remain, at index 1.
    if (lua_gettop(L) != 1 || !lua_istable(L, 1))
    {
        lua_settop(L, 0);
        LogPrintf(&g_MainLog, "Error at function %s invalid parameter count.\n", function);
        return 0;
    }
    const auto isCandidate = [bGeomOnly](const Object* pObject) {
        return pObject && (!bGeomOnly || pObject->IsGeomObject());
    };
    // Charged by what matching every name can take, before any is matched.
    const auto matchingSteps = [&](const CNamePattern& matcher) {
        long long steps = 0;
        for (const auto& [name, pObject] : m_pScene->GetObjects())
        {
            if (isCandidate(pObject))
                steps += static_cast<long long>((name.size() + 1) * matcher.GetProgramSize());
        }
        return steps;
    };
    CNamePattern matcher;
    std::string error;
    int count = 0;
    // A bad pattern is logged and still gives a count of 0, so callers get a number either way.
    if (!matcher.Compile(pattern, error))
        LogPrintf(&g_MainLog, "Error at function %s invalid pattern \"%s\": %s.\n", function, pattern.c_str(),
                  error.c_str());
    else if (!CLuaBounds::Charge(L, matchingSteps(matcher) * kNameStepCost))
        return LuaRaise(L, CLuaBounds::SpentError(L));
    else
    {
        for (const auto& [name, pObject] : m_pScene->GetObjects())
        {
            if (!isCandidate(pObject) || !matcher.Matches(name))
                continue;
            lua_pushstring(L, name.c_str());
            // Names fill the table from index 1 in the order GetObjects yields them, overwriting
            // entries already there.
            lua_rawseti(L, 1, ++count);
        }
    }
    // The table is popped and the count pushed, leaving one result.
    lua_pop(L, 1);
    lua_pushinteger(L, count);
    LuaStackCheck(L, bGeomOnly ? "Scene::FillTableWithGeomObjectNames" : "Scene::FillTableWithObjects", 1);
    return 1;
}

int lua_Scene::CloneUnitObject(lua_State* L)
{
    // The arguments are name, postfix and this flag, popped last first; the flag is true unless
    // LuaPopBool sets it.
    bool bCopy = true;
    LuaPopBool(L, bCopy);
    std::string postfix, name;
    if (!LuaPopString(L, -1, postfix))
    {
        LogPrintf(&g_MainLog, "Error at function Scene::CloneUnitObject bad parameter 2, expected string.\n");
        return 0;
    }
    if (!LuaPopString(L, -1, name))
    {
        LogPrintf(&g_MainLog, "Error at function Scene::CloneUnitObject bad parameter 1, expected string.\n");
        return 0;
    }
    GeomObject* pUnitObject = m_pScene->GetGeomObject(name);
    if (!pUnitObject)
    {
        LogPrintf(&g_MainLog, "Error at function Scene::CloneUnitObject. Failed to find unit object %s in scene.\n",
                  name.c_str());
        return 0;
    }
    // The unit's root holds the mesh and the skeleton; a node right under
    // the scene's root has none, and cloning from there would copy the scene.
    Object* pRoot = pUnitObject->GetParent();
    if (!pRoot || pRoot == m_pScene->GetRoot())
    {
        LogPrintf(&g_MainLog, "Error at function Scene::CloneUnitObject. Unit object %s has no root.\n", name.c_str());
        return 0;
    }
    std::vector<Object*> nodes = {pRoot};
    // Collects the subtree breadth first by appending each node's children as the index reaches
    // it, so every parent comes before its children.
    for (size_t i = 0; i < nodes.size(); ++i)
        nodes.insert(nodes.end(), nodes[i]->GetChildren().begin(), nodes[i]->GetChildren().end());
    std::vector<Object*> sources;
    std::copy_if(nodes.begin(), nodes.end(), std::back_inserter(sources),
                 [](const Object* pNode) { return pNode->IsGeomObject(); });
    // Limits are checked for all geometry sources before any clone is made, so a refused call
    // changes nothing.
    if (!CScriptLimits::IsKeepable(postfix, "Scene::CloneUnitObject") ||
        !CScriptLimits::TakeClones(L, sources, bCopy, "Scene::CloneUnitObject"))
        return 0;

    std::map<Object*, Object*> clones;
    std::vector<GeomObject*> made;
    for (Object* pNode : nodes)
    {
        if (!pNode->IsGeomObject())
            continue;
        Object* pParent = pNode->GetParent();
        // A clone goes under its parent's clone when that parent was cloned. Otherwise, as for a
        // geometry root or a child of a node that is not geometry, it goes under the original
        // parent.
        auto cloned = clones.find(pParent);
        if (cloned != clones.end())
            pParent = cloned->second;
        GeomObject* pClone =
            static_cast<GeomObject*>(pNode)->Clone(postfix, m_pScene, pParent, true, bCopy, false, false);
        if (pParent)
            pParent->AttachChild(pClone);
        // Applies the kept-suffix rule to the name Clone gave.
        pClone->SetName(CloneName(pNode->GetName(), postfix, pClone->GetName()));
        clones[pNode] = pClone;
        made.push_back(pClone);
        m_pScene->AddObject(pClone);
    }
    // Bone names in the meshes get the postfix only once every clone exists.
    for (GeomObject* pClone : made)
    {
        for (size_t i = 0; i < pClone->GetMeshCount(); ++i)
            pClone->GetMesh(static_cast<unsigned>(i))->AddBoneNamePostfix(postfix);
    }
    // Returns the requested name with the postfix appended.
    lua_pushstring(L, (name + postfix).c_str());
    return 1;
}

int lua_Scene::HasObject(lua_State* L)
{
    std::string name;
    if (!LuaPopString(L, -1, name))
    {
        LogPrintf(&g_MainLog, "Error in function Scene:GetObject bad parameters\n");
        lua_pushboolean(L, false);
        return 1;
    }
    const auto& objects = m_pScene->GetObjects();
    const auto it = objects.find(name);
    // True only for a name that is present with a non-null object.
    lua_pushboolean(L, it != objects.end() && it->second != nullptr);
    return 1;
}
