// string.format's values made text before format writes them.

#include "LuaGuards.h"

#include "Scripting/LuaBounds.h"

#include <cstring>
#include <vector>

namespace LuaGuards
{
namespace
{
// A directive's end as LuaJIT's format reads it: flags, then at most two
// digits of width and of precision, then the conversion. Null when it is
// malformed, which format raises at.
const char* DirectiveEnd(const char* p, const char* end)
{
    while (p < end && std::memchr("-+ #0", *p, 5))
        ++p;
    for (int digits = 0; digits < 2 && p < end && *p >= '0' && *p <= '9'; ++digits)
        ++p;
    if (p < end && *p == '.')
    {
        ++p;
        for (int digits = 0; digits < 2 && p < end && *p >= '0' && *p <= '9'; ++digits)
            ++p;
    }
    return p < end && *p != '\0' && std::strchr("aAcdeEfFgGiopqsuxX", *p) ? p : nullptr;
}
}

// (format, ...): whether the calls below fit in the budget, and the places
// among the values of those that format writes with %s or %q and would
// make text of itself, every value but strings and numbers (nil when
// none), each call charged as a callback. Stops at a malformed directive,
// where format raises.
int TextPlaces(lua_State* L)
{
    size_t length = 0;
    const char* format = lua_type(L, 1) == LUA_TSTRING ? lua_tolstring(L, 1, &length) : "";
    const char* const end = format + length;
    const int top = lua_gettop(L);
    std::vector<int> places;
    int value = 1;
    for (const char* p = format; p < end && value < top; ++p)
    {
        if (*p != '%')
            continue;
        if (p + 1 < end && p[1] == '%')
        {
            ++p;
            continue;
        }
        p = DirectiveEnd(p + 1, end);
        if (!p)
            break;
        const int kind = lua_type(L, ++value);
        if ((*p == 's' || *p == 'q') && kind != LUA_TSTRING && kind != LUA_TNUMBER)
            places.push_back(value - 1);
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
