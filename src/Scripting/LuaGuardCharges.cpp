// The library calls charged by their size: strings made, tables worked
// through, comparisons and full collections.

#include "LuaGuards.h"

#include "Scripting/LuaBounds.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace LuaGuards
{
namespace
{
// The longest text of a number that is no integer ("%.14g").
const size_t kLongestNumber = 24;
// Comparing strings reads about 16 bytes in the time of an instruction. A
// sort of strings longer than kLongComparison is charged comparison by
// comparison (each as a call, besides its bytes); shorter ones by the
// second longest, each comparison reading at most that.
const size_t kComparedBytesPerInstruction = 16;
const size_t kLongComparison = 4096;
const long long kComparisonCallCost = 50;
// Strings up to this long are made in the time the call's instructions
// take; longer ones are charged by their bytes, made or compared with a
// string there already at about 16 in the time of an instruction.
const size_t kShortText = 1024;
const size_t kMadeBytesPerInstruction = 16;
// Bytes a string is compared in at a time.
const size_t kBlockBytes = 4096;
}

size_t TextLength(lua_State* L, int index)
{
    if (lua_type(L, index) == LUA_TSTRING)
        return lua_objlen(L, index);
    if (lua_type(L, index) != LUA_TNUMBER)
        return 0;
    const double value = lua_tonumber(L, index);
    if (!(value > -1e14 && value < 1e14) || value != static_cast<double>(static_cast<long long>(value)))
        return kLongestNumber;
    size_t length = value < 0 ? 2 : 1;
    for (auto rest = static_cast<long long>(std::abs(value)); rest >= 10; rest /= 10)
        ++length;
    return length;
}

bool ChargeMade(lua_State* L, double bytes, double weight)
{
    if (!(bytes > 0))
        return true;
    const double capped = std::min(bytes, static_cast<double>(CLuaBounds::kMemoryCap));
    if (bytes > kShortText &&
        !CLuaBounds::Charge(L, static_cast<long long>(capped * weight / kMadeBytesPerInstruction)))
        return false;
    return CLuaBounds::Prepay(L, static_cast<size_t>(capped));
}

// (n): n bytes made.
int ChargeBytes(lua_State* L)
{
    lua_pushboolean(L, ChargeMade(L, lua_tonumber(L, 1)));
    return 1;
}

// (weight, ...): the text of the values, each byte as that many copied.
int ChargeText(lua_State* L)
{
    double bytes = 0;
    for (int i = 2, top = lua_gettop(L); i <= top; ++i)
        bytes += static_cast<double>(TextLength(L, i));
    lua_pushboolean(L, ChargeMade(L, bytes, lua_tonumber(L, 1)));
    return 1;
}

// (s, n, sep) of string.rep, which reads its count as LuaJIT does: n
// copies of s with n - 1 separators between.
int ChargeRep(lua_State* L)
{
    const double count = ToInt32(lua_tonumber(L, 2));
    const double bytes =
        count * static_cast<double>(TextLength(L, 1)) + (count - 1) * static_cast<double>(TextLength(L, 3));
    lua_pushboolean(L, ChargeMade(L, bytes));
    return 1;
}

// (t, sep, i, j) of table.concat: the bytes of the values it joins, up to
// the first it would refuse, and the numbers it writes as text. The count
// stops once they cost more than the budget has left.
int ChargeConcat(lua_State* L)
{
    const double left = static_cast<double>(CLuaBounds::InstructionsLeft(L));
    const size_t separator = TextLength(L, 2);
    const int32_t from = lua_isnoneornil(L, 3) ? 1 : ToInt32(lua_tonumber(L, 3));
    const int32_t to = lua_isnoneornil(L, 4) ? static_cast<int32_t>(lua_objlen(L, 1)) : ToInt32(lua_tonumber(L, 4));
    double bytes = 0;
    long long numbers = 0;
    for (int64_t i = from; i <= to; ++i)
    {
        lua_rawgeti(L, 1, static_cast<int>(i));
        const int kind = lua_type(L, -1);
        const size_t length = TextLength(L, -1);
        lua_pop(L, 1);
        if (kind != LUA_TSTRING && kind != LUA_TNUMBER)
            break;
        numbers += kind == LUA_TNUMBER ? 1 : 0;
        bytes += static_cast<double>(length + separator);
        if (static_cast<double>(numbers * kConcatNumberCost) + bytes * CLuaBounds::kInstructionsPerAllocatedByte > left)
            break;
    }
    lua_pushboolean(L, CLuaBounds::Charge(L, numbers * kConcatNumberCost) && ChargeMade(L, bytes));
    return 1;
}

// (t, n) of table.sort without an order function: what a comparison
// reading the second longest string costs, and whether the comparisons are
// charged one by one instead (every value a string, two of them long).
int SortWork(lua_State* L)
{
    const int count = static_cast<int>(lua_tointeger(L, 2));
    size_t longest = 0, second = 0;
    bool bAllStrings = true;
    for (int i = 1; i <= count; ++i)
    {
        lua_rawgeti(L, 1, i);
        if (lua_type(L, -1) != LUA_TSTRING)
            bAllStrings = false;
        else
        {
            const size_t length = lua_objlen(L, -1);
            second = std::max(second, std::min(longest, length));
            longest = std::max(longest, length);
        }
        lua_pop(L, 1);
    }
    lua_pushnumber(L, static_cast<double>(second / kComparedBytesPerInstruction));
    lua_pushboolean(L, bAllStrings && second > kLongComparison);
    return 2;
}

// (a, b), two strings: a < b as LuaJIT compares them (bytes unsigned, then
// length), charged by the bytes read; nothing once that is over the budget.
int CompareStrings(lua_State* L)
{
    size_t lengthA = 0, lengthB = 0;
    const char* a = lua_type(L, 1) == LUA_TSTRING ? lua_tolstring(L, 1, &lengthA) : "";
    const char* b = lua_type(L, 2) == LUA_TSTRING ? lua_tolstring(L, 2, &lengthB) : "";
    const size_t common = std::min(lengthA, lengthB);
    size_t read = 0;
    int order = 0;
    while (read < common && order == 0)
    {
        const size_t block = std::min(kBlockBytes, common - read);
        order = memcmp(a + read, b + read, block);
        read += block;
    }
    if (!CLuaBounds::Charge(L, kComparisonCallCost + static_cast<long long>(read / kComparedBytesPerInstruction)))
        return 0;
    lua_pushboolean(L, order < 0 || (order == 0 && lengthA < lengthB));
    return 1;
}

// collectgarbage without the options that tune the collector, whose
// settings the bounds keep; a full cycle is charged by the state's size.
int CollectGarbage(lua_State* L)
{
    const char* option = "collect";
    if (!lua_isnoneornil(L, 1))
    {
        size_t length = 0;
        option = StringArgument(L, 1, length);
        if (!option)
            return RefuseType(L, 1, "string");
    }
    double data = 0;
    if (!OptionalNumber(L, 2, data))
        return RefuseType(L, 2, "number");
    const std::string name = option;
    lua_settop(L, 0);
    if (name == "count")
    {
        lua_pushnumber(L, lua_gc(L, LUA_GCCOUNT, 0) + lua_gc(L, LUA_GCCOUNTB, 0) / 1024.0);
        return Results(L, 1);
    }
    if (name == "isrunning")
    {
        lua_pushboolean(L, lua_gc(L, LUA_GCISRUNNING, 0));
        return Results(L, 1);
    }
    if (name == "collect")
    {
        if (!CLuaBounds::Collect(L))
            return Refuse(L, CLuaBounds::SpentError(L));
        lua_pushinteger(L, 0);
        return Results(L, 1);
    }
    if (name == "step")
    {
        // A step runs at most to the end of a cycle: charged as one.
        if (!CLuaBounds::ChargeCollection(L))
            return Refuse(L, CLuaBounds::SpentError(L));
        const CLuaBounds::CProgramCode programCode(L);
        lua_pushboolean(L, lua_gc(L, LUA_GCSTEP, ToInt32(data)));
        return Results(L, 1);
    }
    char text[96];
    if (name == "stop" || name == "restart" || name == "setpause" || name == "setstepmul")
        snprintf(text, sizeof(text), "option '%s' is not available to scene scripts", option);
    else
        snprintf(text, sizeof(text), "invalid option '%s'", option);
    return RefuseArgument(L, 1, text);
}

int ChargeWork(lua_State* L)
{
    lua_pushboolean(L, CLuaBounds::Charge(L, static_cast<long long>(lua_tonumber(L, 1))));
    return 1;
}

int Spent(lua_State* L)
{
    lua_pushstring(L, CLuaBounds::SpentError(L));
    return 1;
}
}
