// Our patch of LuaJIT adds luaJIT_getstacknext, the step of the hook's walk
// to the script's line (CLuaBounds): each level from the one above it, where
// lua_getstack walks down from the top for every level.

#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>

namespace
{
// The levels both walks find, or an error at the first they disagree on.
int CompareWalks(lua_State* L)
{
    lua_Debug step;
    lua_Debug top;
    int level = 0;
    for (bool bFound = lua_getstack(L, 0, &step) != 0; bFound; bFound = luaJIT_getstacknext(L, &step) != 0)
    {
        if (!lua_getstack(L, level, &top) || top.i_ci != step.i_ci)
            return luaL_error(L, "level %d differs", level);
        ++level;
    }
    if (lua_getstack(L, level, &top))
        return luaL_error(L, "level %d missed", level);
    lua_pushinteger(L, level);
    return 1;
}
}

// Lua and C frames, vararg frames, metamethods, a tail call and a chain of
// pcalls, walked from the top of each.
TEST(LuaStackWalkTest, EachStepFindsTheLevelLuaGetstackFinds)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    lua_register(L, "CompareWalks", CompareWalks);
    const char* const script =
        "local function inner(...) local n = CompareWalks() return n end "
        "local fish = setmetatable({}, {__index = function(t, k) local n = inner(k, 2, 3) return n end, "
        "  __call = function(self, ...) local n = self.weed return n end}) "
        "local function deep(d, ...) if d == 0 then local n = fish(...) return n end "
        "  local n = deep(d - 1, d, ...) return n end "
        "local function tail() return deep(20) end "
        "local chain = {} for i = 1, 100 do chain[i] = pcall end chain[101] = tail "
        "local answer = {pcall(unpack(chain))} "
        "return answer[#answer]";
    ASSERT_EQ(luaL_dostring(L, script), 0) << lua_tostring(L, -1);
    // The chunk, its pcall and the chain's 100, deep's 21 levels (the first
    // in tail's place), fish's __call and __index, inner and the comparing
    // function.
    EXPECT_STREQ(lua_tostring(L, -1), std::to_string(1 + 101 + 21 + 2 + 1 + 1).c_str());
    lua_close(L);
}
