// string.format's values made text before format writes them.

#include "LuaGuards.h"

#include "Scripting/LuaBounds.h"

#include <cctype>
#include <cstring>
#include <vector>

namespace LuaGuards
{
// (format, ...): whether the calls below fit in the budget, and the places
// among the values of those that format writes with %s through their
// __tostring (nil when none), each call charged as a callback. Reads the
// directives as LuaJIT's format does; a malformed one is left to it.
int TextPlaces(lua_State* L)
{
    size_t length = 0;
    const char* format = lua_type(L, 1) == LUA_TSTRING ? lua_tolstring(L, 1, &length) : "";
    const int top = lua_gettop(L);
    std::vector<int> places;
    int value = 1;
    for (size_t i = 0; i < length && value < top; ++i)
    {
        if (format[i] != '%' || (++i < length && format[i] == '%'))
            continue;
        while (i < length && (std::memchr("-+ #0", format[i], 5) ||
                              std::isdigit(static_cast<unsigned char>(format[i])) || format[i] == '.'))
            ++i;
        if (i == length)
            break;
        ++value;
        if (format[i] == 's' && luaL_getmetafield(L, value, "__tostring"))
        {
            lua_pop(L, 1);
            places.push_back(value - 1);
        }
    }
    if (!CLuaBounds::Charge(L, static_cast<long long>(places.size()) * CLuaBounds::kCallbackCost))
    {
        lua_pushboolean(L, 0);
        return 1;
    }
    lua_pushboolean(L, 1);
    if (places.empty())
        return 1;
    const CLuaBounds::CProgramCode programCode(L);
    lua_createtable(L, static_cast<int>(places.size()), 0);
    for (size_t i = 0; i < places.size(); ++i)
    {
        lua_pushinteger(L, places[i]);
        lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
    return 2;
}
}
