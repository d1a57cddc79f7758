#pragma once
// Argument and result helpers of the script bindings. Arguments are taken
// from the top of the stack, the last one first; each helper removes the
// value it read and leaves the stack alone when the type differs. None of
// them raises a script error.

#include <lua.hpp>

#include <d3dx9.h>

#include <string>

// The value at the index when it is a string or a number.
bool LuaPopString(lua_State* L, int index, std::string& out);
// The top when it is a number.
bool LuaPopFloat(lua_State* L, float& out);
// The top when it is a boolean.
bool LuaPopBool(lua_State* L, bool& out);

// The named global (read without metamethods) when it is a string or a
// number, a number, a boolean. Unlike the forms above, a value of another
// type (nil for a missing global) is left on the stack: the caller pops it.
bool LuaPopString(lua_State* L, const char* name, std::string& out);
bool LuaPopFloat(lua_State* L, const char* name, double& out);
bool LuaPopBool(lua_State* L, const char* name, bool& out);

// Logs "Error: Stack size error at function ..." when the top differs.
void LuaStackCheck(lua_State* L, const char* function, int expectedTop);

// Pushes {x, y, z} with the global "Vector" as its metatable when that is
// a table.
void LuaPushVector(lua_State* L, const D3DXVECTOR3& v);

// Towards zero, clamped to the int range; NaN gives 0.
int LuaTruncate(float value);

// Globals read and written without their metamethods.
void LuaGetGlobal(lua_State* L, const char* name);
// Sets the global to the top value and pops it.
void LuaSetGlobal(lua_State* L, const char* name);
