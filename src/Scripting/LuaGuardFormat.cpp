// string.format's arguments checked and its values made text before format
// writes them.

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

// Whether format takes the value for the conversion: every one but %s, %q
// and %p wants a number, or a string that reads as one.
bool Takes(lua_State* L, char conversion, int index)
{
    return std::strchr("sqp", conversion) || lua_isnumber(L, index);
}

// The arguments (1 .. top) format reads, in its order, up to where it
// raises: at a malformed directive, a value missing or one it does not
// take. `places` gets those before it that it writes with %s or %q and
// would make text of itself: every value but strings and numbers.
int ReadDirectives(lua_State* L, int top, std::vector<int>& places)
{
    size_t length = 0;
    const char* format = lua_type(L, 1) == LUA_TSTRING ? lua_tolstring(L, 1, &length) : "";
    const char* const end = format + length;
    int value = 1;
    for (const char* p = format; p < end; ++p)
    {
        if (*p != '%')
            continue;
        if (p + 1 < end && p[1] == '%')
        {
            ++p;
            continue;
        }
        p = DirectiveEnd(p + 1, end);
        if (!p || ++value > top)
            return p ? top : value;
        if (!Takes(L, *p, value))
            return value;
        const int kind = lua_type(L, value);
        if ((*p == 's' || *p == 'q') && kind != LUA_TSTRING && kind != LUA_TNUMBER)
            places.push_back(value);
    }
    return top;
}

// tostring (at `text`) of the value at the top, called from here: false
// with the error in its place when it failed.
bool CallText(lua_State* L, int text)
{
    {
        const CLuaBounds::CProgramCode programCode(L);
        lua_pushvalue(L, text);
        lua_insert(L, -2);
    }
    return lua_pcall(L, 1, 1, 0) == 0;
}

// The value at index made text as format makes it, by the library's
// tostring (at `text`), which calls its __tostring as format does: looked
// up now (an earlier one may have given it one) and called from C, where
// it cannot yield. What that gives but a string or a number format writes
// as it is, whatever its own metatable ("table: 0x..."). False with the
// error pushed when a call failed.
bool MakeText(lua_State* L, int index, int text)
{
    lua_pushvalue(L, index);
    if (!CallText(L, text))
        return false;
    const int kind = lua_type(L, -1);
    if (kind == LUA_TTABLE || kind == LUA_TUSERDATA)
    {
        const CLuaBounds::CProgramCode programCode(L);
        lua_pushfstring(L, "%s: %p", luaL_typename(L, -1), lua_topointer(L, -1));
        lua_replace(L, -2);
    }
    else if (kind != LUA_TSTRING && kind != LUA_TNUMBER && !CallText(L, text))
        return false;
    lua_replace(L, index);
    return true;
}
}

// (tostring, format, ...): format's arguments as it is to get them, each
// value that it would make text of itself made text first (MakeText), in
// its order, each call charged as a callback before any is made and
// stopped at the time limit. Where
// format raises, they end past the value it raises at, so that it raises
// there, as it does, without reaching a value after.
int FormatArguments(lua_State* L)
{
    if (!CLuaBounds::HasStackRoom(L))
        return Refuse(L, CLuaBounds::kStackOverflow);
    lua_pushvalue(L, 1);
    lua_remove(L, 1);
    const int text = lua_gettop(L);
    std::vector<int> places;
    const int count = ReadDirectives(L, text - 1, places);
    if (!CLuaBounds::Charge(L, static_cast<long long>(places.size()) * CLuaBounds::kCallbackCost))
        return Refuse(L, CLuaBounds::SpentError(L));
    for (int place : places)
    {
        // No instruction runs between the calls: each looks at the time.
        if (!CLuaBounds::Charge(L, 0))
            return Refuse(L, CLuaBounds::SpentError(L));
        if (!MakeText(L, place, text))
            return PassOn(L);
    }
    lua_settop(L, count);
    return Results(L, count);
}
}
