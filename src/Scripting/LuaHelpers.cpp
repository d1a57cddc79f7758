/*
 * Moves values between the Lua stack and the program. The Pop functions read a value, remove it
 * only when it has the wanted type, and leave their output unchanged otherwise; the named forms
 * first push a global read raw. LuaRaise and LuaAnswer let bound methods fail without raising a
 * Lua error: LuaRaise pushes a message and returns a sentinel count, LuaAnswer puts a success flag
 * before the results, and the wrapper made by LuaWrapRaising turns a false flag back into an error
 * at the script's line.
 */
#include "Scripting/LuaHelpers.h"

#include "Scripting/LuaClass.h"

#include "Platform/Log.h"
#include "Platform/LogFile.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
// The top when it is a number; the stack holds at least one value.
bool LuaPopNumber(lua_State* L, double& out)
{
    // lua_isnumber also accepts a string that converts, such as "2.5"; any other value stays on
    // the stack.
    if (!lua_isnumber(L, -1))
        return false;
    out = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return true;
}
}

bool LuaPopString(lua_State* L, int index, std::string& out)
{
    // The empty check comes first because index -1 names no value on an empty stack; a number also
    // passes lua_isstring and is read as its text.
    if (lua_gettop(L) == 0 || !lua_isstring(L, index))
        return false;
    size_t length = 0;
    const char* text = lua_tolstring(L, index, &length);
    // Assigning with the length keeps any bytes after an embedded NUL.
    out.assign(text, length);
    lua_remove(L, index);
    return true;
}

bool LuaPopFloat(lua_State* L, float& out)
{
    double value = 0.0;
    if (lua_gettop(L) == 0 || !LuaPopNumber(L, value))
        return false;
    out = static_cast<float>(value);
    return true;
}

bool LuaPopBool(lua_State* L, bool& out)
{
    // Only a real boolean passes: nil or a number is refused rather than read by its truth.
    if (lua_gettop(L) == 0 || lua_type(L, -1) != LUA_TBOOLEAN)
        return false;
    out = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    return true;
}

bool LuaPopString(lua_State* L, const char* name, std::string& out)
{
    LuaGetGlobal(L, name);
    return LuaPopString(L, -1, out);
}

bool LuaPopFloat(lua_State* L, const char* name, double& out)
{
    LuaGetGlobal(L, name);
    // The global just pushed is the value LuaPopNumber needs, so no empty-stack check is needed
    // here.
    return LuaPopNumber(L, out);
}

bool LuaPopBool(lua_State* L, const char* name, bool& out)
{
    LuaGetGlobal(L, name);
    return LuaPopBool(L, out);
}

void LuaStackCheck(lua_State* L, const char* function, int expectedTop)
{
    const int top = lua_gettop(L);
    if (top == expectedTop)
        return;
    LogPrintf(&g_MainLog, "Error: Stack size error at function \"%s\".\n", function);
    LogPrintf(&g_MainLog, "       Correct stack size: %d, current size: %d.\n", expectedTop, top);
}

void LuaPushVector(lua_State* L, const D3DXVECTOR3& v)
{
    lua_createtable(L, 3, 0);
    lua_pushnumber(L, v.x);
    lua_rawseti(L, -2, 1);
    lua_pushnumber(L, v.y);
    lua_rawseti(L, -2, 2);
    lua_pushnumber(L, v.z);
    lua_rawseti(L, -2, 3);
    // Slots 1 to 3 hold x, y and z; the global Vector becomes the metatable only when it is a
    // table and is popped otherwise, so one value is left pushed either way.
    LuaGetGlobal(L, "Vector");
    if (lua_istable(L, -1))
        lua_setmetatable(L, -2);
    else
        lua_pop(L, 1);
}

int LuaTruncate(float value)
{
    if (std::isnan(value))
        return 0;
    // The float of INT_MAX rounds up to 2147483648, so the >= test catches every value too large
    // for the cast: 3e9 gives INT_MAX, while -2.7 truncates to -2.
    if (value <= static_cast<float>(INT_MIN))
        return INT_MIN;
    if (value >= static_cast<float>(INT_MAX))
        return INT_MAX;
    return static_cast<int>(value);
}

void LuaGetGlobal(lua_State* L, const char* name)
{
    lua_pushstring(L, name);
    lua_rawget(L, LUA_GLOBALSINDEX);
}

void LuaSetGlobal(lua_State* L, const char* name)
{
    lua_pushstring(L, name);
    // The value at the top moves above the name so that rawset finds the key and then the value,
    // and pops both.
    lua_insert(L, -2);
    lua_rawset(L, LUA_GLOBALSINDEX);
}

int LuaRaiseTypeError(lua_State* L, int narg, const char* expected)
{
    char text[160];
    // snprintf cuts the message to 159 bytes; the type named is that of the top value.
    snprintf(text, sizeof(text), "bad argument #%d (%s expected, got %s)", narg, expected,
             lua_gettop(L) > 0 ? luaL_typename(L, -1) : "no value");
    return LuaRaise(L, text);
}

int LuaRaise(lua_State* L, const char* text)
{
    lua_pushstring(L, text);
    return kLuaRaiseError;
}

namespace
{
const char* const kWrapperFactoryKey = "Scripting.wrapRaising";
// Level 2: the message names the script line that made the call.
const char* const kWrapperFactory = "local error = error\n"
                                    "local function finish(ok, ...)\n"
                                    "  if ok then return ... end\n"
                                    "  error((...), 2)\n"
                                    "end\n"
                                    "return function(f) return function(...) return finish(f(...)) end end\n";
}

void LuaWrapRaising(lua_State* L)
{
    lua_getfield(L, LUA_REGISTRYINDEX, kWrapperFactoryKey);
    if (lua_isnil(L, -1))
    {
        lua_pop(L, 1);
        // The factory is built once per state and kept in the registry; later calls reuse it.
        luaL_loadbuffer(L, kWrapperFactory, strlen(kWrapperFactory), CLuaBounds::kBindingsChunk);
        lua_call(L, 0, 1);
        lua_pushvalue(L, -1);
        lua_setfield(L, LUA_REGISTRYINDEX, kWrapperFactoryKey);
    }
    // The factory goes under the function at the top and is called with it, so the function is
    // replaced by its wrapper.
    lua_insert(L, -2);
    lua_call(L, 1, 1);
}

int LuaAnswer(lua_State* L, int nResults)
{
    const bool bRaise = nResults == kLuaRaiseError;
    const int count = bRaise ? 1 : nResults;
    lua_pushboolean(L, !bRaise);
    // With nResults 2 the stack ends as true, a, b and 3 is returned; a raise leaves false and the
    // message and returns 2.
    lua_insert(L, -(count + 1));
    return count + 1;
}
