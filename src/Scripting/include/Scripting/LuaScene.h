#pragma once
// The script class "lua_Scene": the handles of one scene's nodes, found by
// name or by a pattern over whole names, and the clone of a unit's
// hierarchy.
//
// Every handle it makes is held in the script registry and owned by this
// object until DeleteLuaObjects, which deletes it and clears its userdata,
// so scripts that drop or overwrite the global of a handle cannot free it.
// A handle is also stored as the global named by its node, unless that
// global holds something other than a handle (a script's own function or
// table, "Proxy", "math", ...): that name is logged and left alone. Main
// thread only; the scene must outlive this object's handles.

#include "Scripting/LuaClass.h"

// Windows names GetObject and SendMessage as macros: every file sees the
// class through them alike.
#include <windows.h>

#include <string>
#include <vector>

class Object;
class Scene;
class lua_Object;

class lua_Scene
{
public:
    static const char* const kClassName;
    static const std::vector<LuaMethod<lua_Scene>>& GetMethodTable();

    lua_Scene() = default;
    // Without DeleteLuaObjects first, the handles stay alive in the
    // registry but lose their program objects only when the state closes.
    ~lua_Scene();
    lua_Scene(const lua_Scene&) = delete;
    lua_Scene& operator=(const lua_Scene&) = delete;

    bool IsBound() const { return m_pScene != nullptr; }
    void SetScene(Scene* pScene) { m_pScene = pScene; }

    // Lists the handle whose userdata is at the top of the stack (it stays
    // there); false when it is listed already.
    bool AddLuaObject(lua_State* L, lua_Object* pHandle, LuaBinding* pBinding);
    bool HasLuaObject(const lua_Object* pHandle) const;
    // Whether one of this scene's handles is bound to a node of that name,
    // or to that node.
    bool HasLuaObject(const std::string& nodeName) const;
    bool HasLuaObject(const Object* pNode) const;
    // Deletes every handle, clears its userdata and lets the registry go.
    void DeleteLuaObjects(lua_State* L);
    // Per frame: each handle's debug drawing.
    void DrawDebugInfo();

    int GetObject(lua_State* L);
    int GetGeomObject(lua_State* L);
    int FillTableWithObjectNames(lua_State* L);
    int FillTableWithGeomObjectNames(lua_State* L);
    int CloneUnitObject(lua_State* L);
    int HasObject(lua_State* L);

private:
    struct Handle
    {
        lua_Object* pObject;
        LuaBinding* pBinding;
        int nRef;
    };

    // The handle made last that matches, or null.
    template <class Match>
    const Handle* FindLastHandle(Match match) const;
    // Pushes a new handle of the class bound to the node, listed and stored
    // under the name.
    template <class T>
    void PushNewHandle(lua_State* L, Object* pNode, const std::string& name);
    void StoreHandleGlobal(lua_State* L, const std::string& name);
    int FillTable(lua_State* L, bool bGeomOnly);

    Scene* m_pScene = nullptr;
    std::vector<Handle> m_LuaObjects;
};
