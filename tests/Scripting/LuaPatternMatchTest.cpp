/*
 * Checks that the scene's Lua state answers string, table and related library calls exactly as a
 * plain LuaJIT state with its standard libraries does. Answer wraps one expression in a chunk that
 * calls it under pcall and flattens every value it yields into one string with the helpers in
 * kHelpers; the scene state runs the chunk through LuaRunScript, the reference through
 * luaL_loadbuffer and lua_pcall. Both states are made fresh for each expression, and the two
 * strings must be equal, error messages included. A last test checks the chunk name carried by
 * errors raised while gsub reads its replacement table.
 */
#include "Scripting/SceneLuaState.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>
#include <utility>

namespace
{
// The scene state's find, match, gmatch and gsub count their steps against
// the budget; for everything else they answer as LuaJIT's own library
// does. Each case is an expression whose values (or error) are compared
// with those of a plain state with LuaJIT's libraries.
const char* const kHelpers =
    "local function show(...) local t = {} for i = 1, select('#', ...) do local v = select(i, ...) "
    "local k = type(v) t[i] = (k == 'table' or k == 'function') and k or k .. ' ' .. tostring(v) end "
    "return table.concat(t, ', ') end "
    "local function all(f) local r = {} for a, b, c in f do r[#r + 1] = show(a, b, c) end "
    "return table.concat(r, '; ') end "
    "local function id(...) return ... end "
    "local function classes(p) local r = {} for c = 0, 255 do r[#r + 1] = string.char(c):find(p) and 1 or 0 end "
    "return table.concat(r) end ";

// Runs one expression in L and returns its values as one string; bScene selects the scene state's
// script runner.
std::string Answer(lua_State* L, const std::string& expression, bool bScene)
{
    // For "('hello'):find('l')" pcall yields true, 3, 3 and Result becomes "boolean true, number
    // 3, number 3". An error of the expression is caught by pcall and shows as "boolean false,
    // string ...". id passes on every value, so an entry with commas becomes id's argument list
    // and all its values are compared. show prints tables and functions by type alone, since their
    // addresses differ between the two states.
    const std::string chunk =
        std::string(kHelpers) + "Result = show(pcall(function() return id(" + expression + ") end))";
    // A false return from LuaRunScript is taken as the wrapper failing to run.
    if (bScene)
    {
        if (!LuaRunScript(L, chunk, "test"))
            return "chunk failed";
    }
    else if (luaL_loadbuffer(L, chunk.data(), chunk.size(), "test") != 0 || lua_pcall(L, 0, 0, 0) != 0)
        return "chunk failed";
    // Result is read after the chunk returns and popped again, so the stack is left as it was
    // found.
    lua_getglobal(L, "Result");
    // lua_tostring gives null for a Result that is neither string nor number, which reads as
    // "none".
    const std::string result = lua_tostring(L, -1) ? lua_tostring(L, -1) : "none";
    lua_pop(L, 1);
    return result;
}

class LuaPatternMatchTest : public ::testing::TestWithParam<const char*>
{
};

// Entries cover normal answers, edge positions, every character class over all 256 byte values,
// and errors, whose messages must match the reference word for word.
const char* const kExpressions[] = {
    // find: plain and pattern searches, starts, anchors, captures.
    "('hello world'):find('o w')",
    "('hello'):find('l')",
    "('hello'):find('l', 1, true)",
    "('a.b'):find('.', 1, true)",
    "('a.b'):find('%.')",
    "('hello'):find('xl')",
    "('hello'):find('')",
    "('hello'):find('', 10)",
    "('hello'):find('', -2)",
    "('hello'):find('l', -2)",
    "('hello'):find('l', -100)",
    "('hello'):find('l', '4')",
    "('hello'):find('l', 3.7)",
    "('hello'):find('^h')",
    "('hello'):find('^e')",
    "('hello'):find('^l', 3)",
    "('hello'):find('o$')",
    "('a$b'):find('$b')",
    "('hello'):find('(l)(l)')",
    "('hello'):find('()ll()')",
    // The last place a text could start, and the subject's end.
    "('hello'):find('o', 1, true)",
    "('hello'):find('lo', 1, true)",
    "('hello'):find('hello', 1, true)",
    "('abc'):find('', 4)",
    "('abc'):find('', 5)",
    "('abc'):find('$')",
    "('abc'):find('x*$')",
    "('abc'):match('()$')",
    "string.find(12345, 3)",
    "string.find(12345, '%d+', 2)",
    "('a\\0b'):find('\\0')",
    "('a\\0b'):find('%z')",
    "('a\\0b'):find('b\\0c')",
    // match, with the whole match when there is no capture.
    "('key = value'):match('(%w+)%s*=%s*(%w+)')",
    "('abc'):match('b')",
    "('abc'):match('()b()')",
    "('  trim me  '):match('^%s*(.-)%s*$')",
    "('2024-01-05'):match('(%d+)-(%d+)-(%d+)')",
    "('THE (quick) fox'):match('%((%a+)%)')",
    "('x'):match('x', 5)",
    "('<a><b>'):match('<(.-)>')",
    "('aaa'):match('a-b')",
    "('aaab'):match('a-b')",
    "('aaab'):match('a+')",
    "('b'):match('a+')",
    "('ab'):match('a?b')",
    "('b'):match('a?b')",
    "('f(a(b)c) x'):match('%b()')",
    "('((('):match('%b()')",
    "('say \"hi\" now'):match('([\"\\'])(.-)%1')",
    "('a\\0b'):match('.-%z(.)')",
    "('THE (quick) fox'):match('%f[%a]%a+', 5)",
    "('x]y'):match('[]]')",
    "('x]y'):match('[^]]+')",
    "('a-b'):match('[a-]+')",
    "('-a'):match('[-a]+')",
    "('@x'):match('%@')",
    // Every class over every character.
    "classes('^%a'), classes('^%c'), classes('^%d'), classes('^%g'), classes('^%l')",
    "classes('^%p'), classes('^%s'), classes('^%u'), classes('^%w'), classes('^%x')",
    "classes('^%z'), classes('^%A'), classes('^%S'), classes('^%W'), classes('^%Z')",
    "classes('^.'), classes('^[%a_]'), classes('^[^%d]'), classes('^[a-f]'), classes('^%f[%w]')",
    // gmatch.
    "all(('one two  three'):gmatch('%a+'))",
    "all(('a=1, b=2'):gmatch('(%w+)=(%w+)'))",
    "all(('abc'):gmatch(''))",
    "all(('abc'):gmatch('()'))",
    "all(('^a^a'):gmatch('^a'))",
    "all(('abc'):gmatch('$'))",
    "all(('abc'):gmatch('x*'))",
    "all(('THE (quick) fox'):gmatch('%f[%a]%a+'))",
    // gsub with strings, tables and functions.
    "('hello world'):gsub('o', '0')",
    "('hello'):gsub('', '-')",
    "('hello'):gsub('x*', '-')",
    "('abc'):gsub('', '-')",
    "('abc'):gsub('$', '!')",
    "('abc'):gsub('c*$', '!')",
    "('a%b'):gsub('%%', '%%%%')",
    "('ab'):gsub('', 'x%')",
    "('hello world'):gsub('(%w+)', '<%1>')",
    "('hello'):gsub('l', '%%')",
    "('hello'):gsub('l', '%0%0')",
    "('abc'):gsub('b', '%x')",
    "('abc'):gsub('()', '%1')",
    "('x = 1'):gsub('(%w+) = (%w+)', '%2 = %1')",
    "('hello'):gsub('l', 5)",
    "('hello'):gsub('l', 'L', 1)",
    "('hello'):gsub('l', 'L', 0)",
    "('hello'):gsub('l', 'L', -1)",
    "('hello'):gsub('l', 'L', 2.9)",
    "('hello'):gsub('^h', 'H')",
    "('hhh'):gsub('^h', 'H')",
    "('hello world'):gsub('%w+', {hello = 'HI'})",
    "('hello world'):gsub('%w+', {hello = 1})",
    "('abc'):gsub('.', {a = 'x'})",
    "('abc'):gsub('()', {[2] = 'B'})",
    "('hello'):gsub('l', function(x) return nil end)",
    "('hello'):gsub('(l)', function(x) return x:upper() end)",
    "('hello'):gsub('(h)(e)', function(a, b) return b .. a end)",
    "('abc'):gsub('.', function(x) return x:byte() end)",
    "('a\\0b'):gsub('%z', 'Z')",
    "('THE (quick) fox'):gsub('%f[%a]%a+', 'W')",
    // Errors of patterns, replacements and arguments.
    "('x'):find('[')",
    "('x'):find('[a')",
    "('x'):find('%')",
    "('x'):find('(()')",
    "('x'):match('(x')",
    "('x'):find('%1')",
    "('xx'):find('(x)%2')",
    "('x'):find(')')",
    "('x'):find('%f')",
    "('x'):find('%fa')",
    "('x'):find('%b')",
    "('x'):find('%ba')",
    "('a\\0b'):find('[\\0]')",
    "('x'):find(string.rep('()', 33))",
    "string.rep('a', 300):find(string.rep('a?', 250))",
    "('abc'):gsub('%w', '%2')",
    "('hello'):gsub('l', {l = true})",
    "('hello'):gsub('l', function() return {} end)",
    "('abc'):gsub('.', function() error('boom') end)",
    "select(2, pcall(string.gsub, 'a', '.', function() error({}) end))",
    "('hello'):gsub('l')",
    "string.find()",
    "string.find('x')",
    "string.find('x', 'x', {})",
    "string.find('x', 'x', 'a')",
    "string.match(nil, 'x')",
    "string.gmatch('x')",
    "string.gsub('x', {}, 'y')",
    "string.gsub('x', 'x', 'y', {})",
    "('x'):find({})",
    "('x'):match('x', {})",
    "(function() local f = string.find return f(nil) end)()",
    "collectgarbage('nonsense')",
    "collectgarbage('count', {})",
    "type(collectgarbage('count'))",
    // Whether the library's step ends a cycle depends on where its
    // collector stands, which differs from run to run.
    "type(collectgarbage('step')), collectgarbage(), collectgarbage('isrunning')",
    // The other functions the bounds charge by their length.
    "table.sort(nil)",
    "table.sort({3, 1, 2}, function(a, b) return a > b end)",
    "(function() local t = {'b', 'a', 'c'} table.sort(t) return t[1], t[2], t[3] end)()",
    "(function() local t = {string.rep('b', 5000) .. 1, string.rep('a', 5000), string.rep('b', 5000), "
    "string.rep('a', 5000) .. 'z', string.rep('b', 5000)} table.sort(t) local r = {} "
    "for i = 1, #t do r[i] = #t[i] .. t[i]:sub(-1) end return table.concat(r, ' ') end)()",
    "table.sort({string.rep('a', 5000), string.rep('b', 5000), 1})",
    "table.sort({string.rep('a', 5000), string.rep('b', 5000)}, 5)",
    "table.insert(nil, 1)",
    "table.insert({}, 1, 2, 3)",
    "table.insert({1, 2}, '1', 0)",
    "table.concat(nil)",
    "table.concat({1, 2, 3}, '-', 2)",
    "table.concat({1, 2, 3}, '-', '1', '2')",
    "table.concat({1, {}}, '-')",
    "table.maxn(nil)",
    "table.maxn({1, 2, [10] = 3, [-5] = 1, [2.5] = 1, x = 1})",
    "table.maxn({})",
    "unpack(nil)",
    "unpack({1, 2, 3}, 2)",
    "unpack({1, 2, 3}, '2', 3)",
    "unpack({}, 1, 9000)",
    "table.concat({string.rep('x', 3000), 1, 2.5}, '-'):len()",
    "table.concat({string.rep('x', 3000), 'y'}, '-', 2, 3)",
    "table.concat({string.rep('x', 3000), {}})",
    // The functions that make strings, charged by their bytes.
    "string.rep('ab', 3, ',')",
    "string.rep('x', 0), string.rep('x', -1), string.rep('x', 2 ^ 31)",
    "string.rep(5, 3), string.rep(2.5, 2, 1)",
    "string.rep(string.rep('x', 2000), 2):len()",
    "string.rep()",
    "string.rep('x')",
    "string.rep('x', {})",
    "string.format('%s=%d', 'a', 5)",
    "string.format('%q', 'a\\0b\\n')",
    "string.format('%s', string.rep('y', 3000)):len()",
    "string.format()",
    "string.format('%d', 'x')",
    "('hello'):sub(2, -2), ('hello'):sub(-3), ('hello'):sub(4, 100), ('hello'):sub(0)",
    "string.rep('z', 5000):sub(10, 20), string.rep('z', 5000):sub(-3), #string.rep('z', 5000):sub(2)",
    "string.sub(), string.sub('x')",
    "string.sub('hello', {})",
    "('Hello'):lower(), ('Hello'):upper(), ('abc'):reverse(), string.rep('aB', 3000):lower():len()",
    "string.lower()",
    "string.upper({})",
    "string.reverse(123)",
    "print(setmetatable({}, {__tostring = function() return {} end}))",
    "('hello'):byte()",
    "('hello'):byte(2, -2)",
    "('hello'):byte(-3, 10)",
    "('hello'):byte({})",
    "string.byte(nil)",
};

TEST_P(LuaPatternMatchTest, AnswersAsLuaJITsLibraryDoes)
{
    // A new reference state per expression keeps one expression's globals or collector state out
    // of the next; the scene state below is made fresh the same way.
    lua_State* reference = luaL_newstate();
    ASSERT_NE(reference, nullptr);
    luaL_openlibs(reference);
    lua_State* L = InitLuaState();
    ASSERT_NE(L, nullptr);
    const std::string expected = Answer(reference, GetParam(), false);
    EXPECT_EQ(Answer(L, GetParam(), true), expected);
    // Without this, two wrappers that both failed would compare equal as "chunk failed" and pass.
    EXPECT_NE(expected, "chunk failed");
    lua_close(L);
    lua_close(reference);
}

INSTANTIATE_TEST_SUITE_P(Calls, LuaPatternMatchTest, ::testing::ValuesIn(kExpressions));
}

// gsub reads its table through a function of the guards' chunk, and an
// error raised there names that chunk, as the guards' own errors do, not
// its text.
TEST(LuaPatternMatch, GsubsTableIsReadInTheGuardsChunk)
{
    // Only the scene state is built; the expected strings are written out, so no reference state
    // is needed.
    lua_State* L = InitLuaState();
    ASSERT_NE(L, nullptr);
    // __index = 5 makes the lookup index a number; error('fish', 2) blames the caller of the
    // __index function, which is the guards' function doing the lookup, so both messages begin
    // with "guards:1:".
    const std::pair<const char*, const char*> cases[] = {
        {"('a'):gsub('.', setmetatable({}, {__index = 5}))",
         "boolean false, string guards:1: attempt to index a number value"},
        {"('a'):gsub('.', setmetatable({}, {__index = function() error('fish', 2) end}))",
         "boolean false, string guards:1: fish"},
    };
    // Both cases run one after another in the same scene state.
    for (const auto& [expression, answer] : cases)
        EXPECT_EQ(Answer(L, expression, true), answer) << expression;
    lua_close(L);
}
