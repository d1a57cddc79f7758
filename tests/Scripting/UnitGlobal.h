#pragma once
// The unit that the script object stored in a global holds, or null.

#include "Scripting/LuaClass.h"
#include "Scripting/LuaHelpers.h"
#include "Scripting/Unit.h"

#include <lua.hpp>

inline CUnit* UnitGlobal(lua_State* L, const char* name)
{
    LuaGetGlobal(L, name);
    const LuaBinding* pBinding = LuaClass<CUnit>::ToBinding(L, -1);
    lua_pop(L, 1);
    return pBinding ? pBinding->Get<CUnit>() : nullptr;
}
