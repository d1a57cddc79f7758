#include "Scripting/LuaBounds.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
struct FormatCase
{
    const char* row;
    // LuaJIT's own format's answer.
    const char* answer;
};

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
        lua_getglobal(L, LUA_STRLIBNAME);
        lua_getfield(L, -1, "format");
        lua_setglobal(L, "GuardedFormat");
        lua_pop(L, 1);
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

    // What a call of the format named (a global) answers in the row: its
    // text or its error, and how many times a __tostring ran. That format
    // is also the strings' method while the row runs. Every row runs in the
    // same chunk, so that an error's place reads the same whichever format
    // ran. The row's values: T and U counted as they are made text, Y
    // yields, and Raising(f) has f as its __tostring.
    std::string Answer(const std::string& row, const char* format)
    {
        const std::string chunk =
            "local format = ... Calls = 0 "
            "local function named(text) "
            "  return setmetatable({}, {__tostring = function() Calls = Calls + 1 return text end}) "
            "end "
            "local function Raising(f) return setmetatable({}, {__tostring = f}) end "
            "local T, U = named('fish'), named('weed') "
            "local Y = Raising(function() coroutine.yield() return 'rocks' end) "
            "local keep = string.format string.format = format "
            "local ok, r = pcall(function() local r = " +
            row + " return r end) string.format = keep return tostring(r) .. ' after ' .. Calls .. ' calls'";
        const CLuaBounds::CEntry entry(L);
        lua_getglobal(L, format);
        if (luaL_loadbuffer(L, chunk.data(), chunk.size(), "=row") != 0)
            return std::string("not compiled: ") + lua_tostring(L, -1);
        lua_insert(L, -2);
        if (CLuaBounds::Call(L, 1, 1) != 0)
            return std::string("not run: ") + lua_tostring(L, -1);
        std::string answer = lua_tostring(L, -1);
        lua_settop(L, 0);
        return answer;
    }

    // Each case answered so by LuaJIT's format and by the guarded one.
    template <size_t N>
    void ExpectAnswers(const FormatCase (&cases)[N])
    {
        for (const FormatCase& c : cases)
        {
            EXPECT_EQ(Answer(c.row, "LibraryFormat"), c.answer) << c.row;
            EXPECT_EQ(Answer(c.row, "GuardedFormat"), c.answer) << c.row;
        }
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
// none is made, also where each follows a %p, which writes its value's
// address and no text. The same call first runs whole, so that the stack
// it takes is there already, and the collector stays stopped, which would
// shrink it: a stack growth the budget cannot pay for is refused.
TEST_F(LuaGuardFormatTest, TextsTheBudgetCannotPayForAreNotMade)
{
    lua_gc(L, LUA_GCSTOP, 0);
    ASSERT_EQ(Run("local t = setmetatable({}, {__tostring = function() Made = Made + 1 return 'x' end}) "
                  "Tables = {} for i = 1, 1000 do Tables[i] = t end"),
              "(no text)");
    const struct
    {
        const char* call;
        int texts;
    } calls[] = {{"Made = 0 string.format(string.rep('%s%q', 500), unpack(Tables))", 1000},
                 {"Made = 0 string.format(string.rep('%p%s', 500), unpack(Tables))", 500}};
    for (const auto& c : calls)
    {
        const CLuaBounds::CEntry entry(L);
        ASSERT_EQ(luaL_loadstring(L, c.call), 0);
        ASSERT_EQ(CLuaBounds::Call(L, 0, 0), 0) << c.call << ": " << lua_tostring(L, -1);
        ASSERT_TRUE(CLuaBounds::Charge(L, CLuaBounds::InstructionsLeft(L) - c.texts * CLuaBounds::kCallbackCost / 2));
        ASSERT_EQ(luaL_loadstring(L, c.call), 0);
        const bool bRaised = CLuaBounds::Call(L, 0, 0) != 0;
        EXPECT_TRUE(bRaised) << c.call;
        const std::string error = bRaised ? lua_tostring(L, -1) : "";
        EXPECT_NE(error.find(CLuaBounds::kBudgetExceeded), std::string::npos) << c.call << ": " << error;
        lua_settop(L, 0);
        lua_getglobal(L, "Made");
        EXPECT_EQ(lua_tointeger(L, -1), 0) << c.call;
        lua_pop(L, 1);
    }
}

// Arguments are checked as LuaJIT's format checks them, in its order: it
// raises at the first directive whose value it does not take or lacks, or
// that is malformed, having made text of the values before it, and no
// __tostring of a value after runs. Its errors name the script's call and
// line, and a __tostring's own error passes as it came; one that yields
// cannot, as format calls it from C.
TEST_F(LuaGuardFormatTest, ChecksItsArgumentsAsTheLibrarysFormat)
{
    const FormatCase cases[] = {
        {"format('%d', T)", "row:1: bad argument #2 to 'format' (number expected, got table) after 0 calls"},
        {"format('%d %s', {}, T)", "row:1: bad argument #2 to 'format' (number expected, got table) after 0 calls"},
        {"format('%s %d', T, {})", "row:1: bad argument #3 to 'format' (number expected, got table) after 1 calls"},
        {"format('%s %s %x', T, U, 'rocks')",
         "row:1: bad argument #4 to 'format' (number expected, got string) after 2 calls"},
        {"format('%s %c %s', T, 'x', U)",
         "row:1: bad argument #3 to 'format' (number expected, got string) after 1 calls"},
        {"format('%s %s', T)", "row:1: bad argument #3 to 'format' (value expected) after 1 calls"},
        {"format('%s %y %s', T, U)", "row:1: invalid option '%y' to 'format' after 1 calls"},
        {"format('%s %123s', T, U)", "row:1: invalid option '%123' to 'format' after 1 calls"},
        {"format('%.123s %s', T, U)", "row:1: invalid option '%.123' to 'format' after 0 calls"},
        {"format('%s %', T)", "row:1: invalid option '%' to 'format' after 1 calls"},
        {"format()", "row:1: bad argument #1 to 'format' (string expected, got no value) after 0 calls"},
        {"format('%s|%s', nil, T)", "nil|fish after 1 calls"},
        {"format(T, U)", "row:1: bad argument #1 to 'format' (string expected, got table) after 0 calls"},
        {"('%d %s'):format(T, U)", "row:1: bad argument #1 to 'format' (number expected, got table) after 0 calls"},
        {"format('%5.1f %s', '1e2', T)", "100.0 fish after 1 calls"},
        {"format('%s', Raising(function() error('weed') end))", "row:1: weed after 0 calls"},
        {"format('%s', Raising(function() error('weed', 2) end))", "weed after 0 calls"},
        {"format('%s', Raising(math.floor))", "bad argument #1 to '?' (number expected, got table) after 0 calls"},
        {"coroutine.wrap(function() return select(2, pcall(format, '%s %s', T, Y)) end)()",
         "row:1: attempt to yield across C-call boundary after 1 calls"},
    };
    ExpectAnswers(cases);
}

// Directives of every shape format reads (every flag, widths and
// precisions of two digits, %% before a value) are read as format reads
// them: a directive read as malformed would end the values format gets
// there, and format would raise where LuaJIT's writes. Each value is made
// text through its __tostring as it is when format comes to it.
TEST_F(LuaGuardFormatTest, ValuesAfterEveryDirectiveAreMadeText)
{
    const FormatCase cases[] = {
        {"format('%.10s|%s', T, U)", "fish|weed after 2 calls"},
        {"format('%005s|%s', T, U)", " fish|weed after 2 calls"},
        {"format('%-+ #012.10s|%q', T, U)", "fish        |\"weed\" after 2 calls"},
        {"format('100%% %s', T)", "100% fish after 1 calls"},
        {"format('%%%s%%%%%q', T, U)", "%fish%%\"weed\" after 2 calls"},
        {"format('%5.2f%s%.0e%12.10s%-3x%s', 1.5, T, 7, 'rocks', 255, U)",
         " 1.50fish7e+00       rocksff weed after 2 calls"},
        // %p takes any value and writes its address, never its text.
        {"format('%p|%s', T, U):match('|(.*)')", "weed after 1 calls"},
        // A value given its __tostring while an earlier one runs.
        {"(function() local V = {} "
         "local r = format('%s %s', Raising(function() setmetatable(V, getmetatable(T)) return 'rocks' end), V) "
         "return r end)()",
         "rocks fish after 1 calls"},
    };
    ExpectAnswers(cases);
}

// As many values as a script can pass, past the 8,000 that unpack gives:
// each made text once, as by LuaJIT's format.
TEST_F(LuaGuardFormatTest, TakesAsManyValuesAsTheLibrarysFormat)
{
    const FormatCase cases[] = {{"(function() local M = {} for i = 1, 7999 do M[i] = T end "
                                 "local function with(k, ...) "
                                 "  if k == 0 then return format(string.rep('%s', select('#', ...)), ...) end "
                                 "  return with(k - 1, U, ...) "
                                 "end "
                                 "return #with(300, unpack(M)) end)()",
                                 "33196 after 8299 calls"}};
    ExpectAnswers(cases);
}
