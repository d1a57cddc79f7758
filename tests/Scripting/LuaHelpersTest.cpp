#include "Scripting/LuaHelpers.h"

#include "Scripting/SceneLuaState.h"

#include "LuaEval.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class LuaHelpersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        L = InitLuaState();
        ASSERT_NE(L, nullptr);
        // A global table that raises on every read of a missing name: the
        // helpers read without metamethods, so nothing is raised into them.
        ASSERT_EQ(LuaEval(L, "Text, Count, Flag, Table = 'fish', 12.5, true, {} "
                             "setmetatable(_G, {__index = function() error('no such global') end})"),
                  "nil");
    }
    void TearDown() override { lua_close(L); }

    lua_State* L = nullptr;
};
}

// Each global form against every kind of global: a value of its type comes
// back and leaves the stack; any other value (nil for a missing global)
// stays on the stack for the caller.
TEST_F(LuaHelpersTest, GlobalFormsPopOnlyTheirType)
{
    const struct
    {
        const char* name;
        bool bString, bNumber, bBool;
    } cases[] = {
        {"Text", true, false, false},   {"Count", true, true, false},     {"Flag", false, false, true},
        {"Table", false, false, false}, {"Missing", false, false, false},
    };
    for (const auto& c : cases)
    {
        std::string text;
        EXPECT_EQ(LuaPopString(L, c.name, text), c.bString) << c.name;
        EXPECT_EQ(lua_gettop(L), c.bString ? 0 : 1) << c.name;
        lua_settop(L, 0);
        double number = -1.0;
        EXPECT_EQ(LuaPopFloat(L, c.name, number), c.bNumber) << c.name;
        EXPECT_EQ(lua_gettop(L), c.bNumber ? 0 : 1) << c.name;
        lua_settop(L, 0);
        bool bFlag = false;
        EXPECT_EQ(LuaPopBool(L, c.name, bFlag), c.bBool) << c.name;
        EXPECT_EQ(lua_gettop(L), c.bBool ? 0 : 1) << c.name;
        lua_settop(L, 0);
    }

    std::string text, count;
    double number = 0.0;
    bool bFlag = false;
    ASSERT_TRUE(LuaPopString(L, "Text", text) && LuaPopString(L, "Count", count) && LuaPopFloat(L, "Count", number) &&
                LuaPopBool(L, "Flag", bFlag));
    EXPECT_EQ(text + " " + count, "fish 12.5");
    EXPECT_EQ(number, 12.5);
    EXPECT_TRUE(bFlag);
}
