// The answers and the argument reading every guard shares.

#include "LuaGuards.h"

#include "Scripting/LuaBounds.h"

#include <cstdio>
#include <cstring>

namespace LuaGuards
{
const char* const kNotEnoughMemory = "not enough memory";

int Results(lua_State* L, int count)
{
    lua_pushboolean(L, 1);
    lua_insert(L, -(count + 1));
    return count + 1;
}

// The text must not live on the stack. As program code: the refusal may
// be that memory ran out.
int Refuse(lua_State* L, const char* text)
{
    const CLuaBounds::CProgramCode programCode(L);
    lua_settop(L, 0);
    lua_pushboolean(L, 0);
    lua_pushstring(L, text);
    return 2;
}

int PassOn(lua_State* L)
{
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

// Named as the script's call names the function (level 1 is the Lua side
// that called here); a method's object is not counted, as in the library.
int RefuseArgument(lua_State* L, int index, const char* text)
{
    lua_Debug caller;
    const char* function = "?";
    bool bMethod = false;
    if (lua_getstack(L, 1, &caller) && lua_getinfo(L, "n", &caller))
    {
        function = caller.name ? caller.name : "?";
        bMethod = strcmp(caller.namewhat, "method") == 0;
    }
    char message[192];
    if (bMethod && --index == 0)
        snprintf(message, sizeof(message), "calling '%s' on bad self (%s)", function, text);
    else
        snprintf(message, sizeof(message), "bad argument #%d to '%s' (%s)", index, function, text);
    return Refuse(L, message);
}

int RefuseType(lua_State* L, int index, const char* expected)
{
    char text[96];
    snprintf(text, sizeof(text), "%s expected, got %s", expected,
             lua_type(L, index) == LUA_TNONE ? "no value" : luaL_typename(L, index));
    return RefuseArgument(L, index, text);
}

const char* StringArgument(lua_State* L, int index, size_t& length)
{
    if (!lua_isstring(L, index))
        return nullptr;
    const CLuaBounds::CProgramCode programCode(L);
    return lua_tolstring(L, index, &length);
}

bool OptionalNumber(lua_State* L, int index, double& value)
{
    if (lua_isnoneornil(L, index))
        return true;
    if (!lua_isnumber(L, index))
        return false;
    value = lua_tonumber(L, index);
    return true;
}

int32_t ToInt32(double value)
{
    return value >= -2147483648.0 && value < 2147483648.0 ? static_cast<int32_t>(value) : INT32_MIN;
}

int ToOptInt(double value)
{
    const bool bInRange = value >= -9223372036854775808.0 && value < 9223372036854775808.0;
    const uint64_t wide = static_cast<uint64_t>(bInRange ? static_cast<int64_t>(value) : INT64_MIN);
    return static_cast<int>(static_cast<uint32_t>(wide));
}
}
