#pragma once
// Runs a chunk in the state and gives tostring of its first result, or
// "error: " and the message; the stack is left as it was.

#include "Scripting/SceneLuaState.h"

#include <lua.hpp>

#include <string>

inline std::string LuaEval(lua_State* L, const std::string& chunk)
{
    const int top = lua_gettop(L);
    std::string result;
    if (luaL_loadbuffer(L, chunk.data(), chunk.size(), "eval") != 0 || lua_pcall(L, 0, 1, 0) != 0)
        result = std::string("error: ") + LuaErrorText(L, -1);
    else
    {
        lua_getglobal(L, "tostring");
        lua_insert(L, -2);
        lua_call(L, 1, 1);
        result = lua_tostring(L, -1);
    }
    lua_settop(L, top);
    return result;
}
