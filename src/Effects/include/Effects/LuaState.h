#pragma once
// The one Lua state in which the blocks of meta-effects run. Reset gives a
// clean state with the same libraries, variable table and functions.

#include <lua.hpp>

#include <string>
#include <utility>
#include <vector>

class CLuaState
{
public:
    CLuaState();
    ~CLuaState();
    CLuaState(const CLuaState&) = delete;
    CLuaState& operator=(const CLuaState&) = delete;

    void SetTableName(const std::string& name);
    void RegisterVariableTable();
    void RegisterFunction(lua_CFunction function, const std::string& name);
    void RegisterFunctions();
    void Reset();

    lua_State* GetState() const { return m_pState; }

private:
    void Open();

    lua_State* m_pState = nullptr;
    std::vector<std::pair<lua_CFunction, std::string>> m_Functions;
    std::string m_TableName;
};
