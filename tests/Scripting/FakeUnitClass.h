#pragma once
// A stand-in for the script class "Unit" in the unit manager's tests: the
// global "Unit" is its method table (scripts add their AI functions to
// it) and, called, makes a script object holding a new CUnit that the
// object owns until a manager takes it over.

#include "Scripting/LuaClass.h"
#include "Scripting/Unit.h"

#include <lua.hpp>

inline int FakeUnitCollect(lua_State* L)
{
    auto* pBinding = static_cast<LuaBinding*>(lua_touserdata(L, 1));
    if (pBinding->bOwnedByScript)
        delete pBinding->Get<CUnit>();
    pBinding->pObject = nullptr;
    return 0;
}

inline int FakeUnitNew(lua_State* L)
{
    auto* pBinding = static_cast<LuaBinding*>(lua_newuserdata(L, sizeof(LuaBinding)));
    pBinding->pObject = nullptr;
    pBinding->nInstanceRef = LUA_NOREF;
    pBinding->bOwnedByScript = true;
    luaL_getmetatable(L, CUnit::kScriptClassName);
    lua_setmetatable(L, -2);
    pBinding->pObject = new CUnit();
    return 1;
}

inline void RegisterFakeUnitClass(lua_State* L)
{
    lua_newtable(L);
    luaL_newmetatable(L, CUnit::kScriptClassName);
    lua_pushvalue(L, -2);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, FakeUnitCollect);
    lua_setfield(L, -2, "__gc");
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushcfunction(L, FakeUnitNew);
    lua_setfield(L, -2, "__call");
    lua_setmetatable(L, -2);
    lua_setglobal(L, CUnit::kScriptClassName);
}

// The unit held by the script object stored in the global.
inline CUnit* FakeUnitGlobal(lua_State* L, const char* name)
{
    lua_getglobal(L, name);
    auto* pBinding = static_cast<LuaBinding*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return pBinding ? pBinding->Get<CUnit>() : nullptr;
}
