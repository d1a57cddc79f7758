#include "Scripting/LuaBounds.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// A state of the bounds with the libraries format's guard needs, LuaJIT's
// own format kept beside the guarded one as LibraryFormat.
class LuaGuardFormatTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        L = CLuaBounds::NewState();
        ASSERT_NE(L, nullptr);
        const struct
        {
            lua_CFunction open;
            const char* name;
        } libraries[] = {{luaopen_base, ""},
                         {luaopen_table, LUA_TABLIBNAME},
                         {luaopen_string, LUA_STRLIBNAME},
                         {luaopen_math, LUA_MATHLIBNAME}};
        for (const auto& library : libraries)
        {
            lua_pushcfunction(L, library.open);
            lua_pushstring(L, library.name);
            lua_call(L, 1, 0);
        }
        lua_getglobal(L, LUA_STRLIBNAME);
        lua_getfield(L, -1, "format");
        lua_setglobal(L, "LibraryFormat");
        lua_pop(L, 1);
        CLuaBounds::GuardLibraries(L);
    }

    void TearDown() override { lua_close(L); }

    // The chunk's result in an entry of its own, or its error.
    std::string Run(const char* chunk)
    {
        const CLuaBounds::CEntry entry(L);
        if (luaL_loadstring(L, chunk) != 0 || CLuaBounds::Call(L, 0, 1) != 0)
            return std::string("error: ") + lua_tostring(L, -1);
        std::string result = lua_isstring(L, -1) ? lua_tostring(L, -1) : "(no text)";
        lua_settop(L, 0);
        return result;
    }

    lua_State* L = nullptr;
};
}

// format writes what LuaJIT's own writes, value kind by value kind, with
// every directive that writes text, now that it gets only strings and
// numbers: what __tostring gives is written as the library writes it, a
// table with a __tostring of its own included (as "table: 0x...").
TEST_F(LuaGuardFormatTest, WritesWhatTheLibrarysFormatWrites)
{
    EXPECT_EQ(Run("local function pack(...) return {n = select('#', ...), ...} end "
                  "local function named(text) return setmetatable({}, {__tostring = function() return text end}) end "
                  "local rocks = named('rocks') "
                  "local weed = newproxy(true) getmetatable(weed).__tostring = function() return 'weed' end "
                  "local values = pack('fish \"a\"\\n\\r\\0\\0011\\127\\255', '', 12, -0.5, 2 ^ 53, 1e300, 1 / 0, "
                  "  0 / 0, true, false, nil, {}, named('fish'), named(42.5), named(rocks), named(nil), named(false), "
                  "  weed, newproxy(), print, function() end, coroutine.create(function() end)) "
                  "local differ = {} "
                  "for _, directive in ipairs({'%s', '%q', '%12s', '%-12s', '%.3s', '[%5.2s]'}) do "
                  "  for i = 1, values.n do "
                  "    local mine, library = string.format(directive, values[i]), LibraryFormat(directive, values[i]) "
                  "    if mine ~= library then "
                  "      differ[#differ + 1] = directive .. ' of value ' .. i .. ': ' .. mine .. ' for ' .. library "
                  "    end "
                  "  end "
                  "end "
                  "local all = string.rep('%s %q ', values.n) "
                  "local both = {} for i = 1, values.n do both[2 * i - 1], both[2 * i] = values[i], values[i] end "
                  "local mine, library = string.format(all, unpack(both, 1, 2 * values.n)), "
                  "  LibraryFormat(all, unpack(both, 1, 2 * values.n)) "
                  "if mine ~= library then differ[#differ + 1] = 'all: ' .. mine .. ' for ' .. library end "
                  "return table.concat(differ, '\\n')"),
              "");
}

// The texts format would make itself are charged kCallbackCost each, as
// calls from a loop (a library function as __tostring runs no
// instruction), before any is made: with half of that left in the budget,
// none is made. The same call first runs whole, so that the stack it takes
// is there already, and the collector stays stopped, which would shrink
// it: a stack growth the budget cannot pay for is refused.
TEST_F(LuaGuardFormatTest, TextsTheBudgetCannotPayForAreNotMade)
{
    lua_gc(L, LUA_GCSTOP, 0);
    ASSERT_EQ(Run("local t = setmetatable({}, {__tostring = function() Made = Made + 1 return 'x' end}) "
                  "Tables = {} for i = 1, 1000 do Tables[i] = t end"),
              "(no text)");
    const char* const call = "Made = 0 string.format(string.rep('%s%q', 500), unpack(Tables))";
    const CLuaBounds::CEntry entry(L);
    ASSERT_EQ(luaL_loadstring(L, call), 0);
    ASSERT_EQ(CLuaBounds::Call(L, 0, 0), 0) << lua_tostring(L, -1);
    ASSERT_TRUE(CLuaBounds::Charge(L, CLuaBounds::InstructionsLeft(L) - 1000 * CLuaBounds::kCallbackCost / 2));
    ASSERT_EQ(luaL_loadstring(L, call), 0);
    EXPECT_NE(CLuaBounds::Call(L, 0, 0), 0);
    EXPECT_NE(std::string(lua_tostring(L, -1)).find(CLuaBounds::kBudgetExceeded), std::string::npos)
        << lua_tostring(L, -1);
    lua_settop(L, 0);
    lua_getglobal(L, "Made");
    EXPECT_EQ(lua_tointeger(L, -1), 0);
    lua_pop(L, 1);
}
