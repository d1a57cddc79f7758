#pragma once
// The script handle "lua_GeomObject" of a geometry node: the lua_Object
// methods it shares, and its own clone, visibility, mesh and skeletal
// animations and mesh materials. Made and owned by its lua_Scene, like
// lua_Object.

#include "Scripting/LuaObject.h"

class GeomObject;

class lua_GeomObject : public lua_Object
{
public:
    static const char* const kClassName;
    static const std::vector<LuaMethod<lua_GeomObject>>& GetMethodTable();

    lua_GeomObject();
    ~lua_GeomObject() override;

    int Clone(lua_State* L);
    int IsVisible(lua_State* L);
    int SetVisible(lua_State* L);
    int AddMeshAnimation(lua_State* L);
    int AddSkeletalAnimation(lua_State* L);
    int SetMaterial(lua_State* L);
    int GetMaterialName(lua_State* L);

private:
    GeomObject* GetGeomObject() const;
    // The mesh number from the stack, logged when it is out of range.
    bool InMeshRange(float number, const char* function, unsigned& index) const;
};
