/*
 * Owns one lua_State with the base, table, math and string libraries and a reduced os library. It
 * remembers the variable table name and the registered functions so that Reset can rebuild an
 * equivalent fresh state.
 */
#include "Effects/LuaState.h"

#include "Effects/LuaExpansion.h"

namespace
{
void OpenLibrary(lua_State* L, lua_CFunction open, const char* name)
{
    lua_pushcfunction(L, open);
    lua_pushstring(L, name);
    lua_call(L, 1, 0);
}

// Scripts only generate text: they get the clock functions of os and nothing
// else of it, and no base function that reads files.
void RestrictOperatingSystemAccess(lua_State* L)
{
    // The stack holds the old os table, then a new table. time and clock are copied into the new
    // table, it replaces the global os, and the old table is popped.
    lua_getglobal(L, LUA_OSLIBNAME);
    lua_newtable(L);
    for (const char* name : {"time", "clock"})
    {
        lua_getfield(L, -2, name);
        lua_setfield(L, -2, name);
    }
    lua_setglobal(L, LUA_OSLIBNAME);
    lua_pop(L, 1);
    for (const char* name : {"dofile", "loadfile"})
    {
        lua_pushnil(L);
        lua_setglobal(L, name);
    }
}
}

CLuaState::CLuaState()
{
    Open();
}

CLuaState::~CLuaState()
{
    lua_close(m_pState);
}

void CLuaState::Open()
{
    m_pState = luaL_newstate();
    OpenLibrary(m_pState, luaopen_base, "");
    OpenLibrary(m_pState, luaopen_table, LUA_TABLIBNAME);
    OpenLibrary(m_pState, luaopen_math, LUA_MATHLIBNAME);
    OpenLibrary(m_pState, luaopen_string, LUA_STRLIBNAME);
    OpenLibrary(m_pState, luaopen_os, LUA_OSLIBNAME);
    RestrictOperatingSystemAccess(m_pState);
}

void CLuaState::SetTableName(const std::string& name)
{
    m_TableName = name;
    RegisterVariableTable();
}

void CLuaState::RegisterVariableTable()
{
    if (m_TableName.empty())
        return;
    lua_State* L = m_pState;
    // Reading any missing field of the named table calls VariableIndex through the __index
    // metamethod, so scripts read variables as table fields. An empty name installs nothing.
    lua_newtable(L);
    lua_setglobal(L, m_TableName.c_str());
    lua_pushcfunction(L, VariableIndex);
    lua_setglobal(L, "__variable_index");

    lua_getglobal(L, m_TableName.c_str());
    lua_newtable(L);
    lua_getglobal(L, "__variable_index");
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    lua_pop(L, 1);
}

void CLuaState::RegisterFunction(lua_CFunction function, const std::string& name)
{
    // Kept so that Reset can register the function again in the new state.
    m_Functions.emplace_back(function, name);
    lua_register(m_pState, name.c_str(), function);
}

void CLuaState::RegisterFunctions()
{
    for (const auto& entry : m_Functions)
        lua_register(m_pState, entry.second.c_str(), entry.first);
}

void CLuaState::Reset()
{
    // Closing invalidates everything taken from the old state. The variable table and the
    // functions are then restored, in that order.
    lua_close(m_pState);
    Open();
    RegisterVariableTable();
    RegisterFunctions();
}
