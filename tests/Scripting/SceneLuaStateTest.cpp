/*
 * Checks the Lua state that InitLuaState prepares for scene scripts: the libraries a script can
 * reach, the refusal of precompiled chunks, and the instruction budget and processor-time limit on
 * compiling. It also checks that LuaRunScript logs errors under "LUA: " and returns false rather
 * than raising. Through the Thrower class it checks LuaClass bindings: a raising method still runs
 * its C++ destructors, and objects keep their own fields behind the methods and take the keys a
 * table takes. Each fixture test gets a fresh state, closed afterwards. LuaEval returns a chunk's
 * result as text, or "error: " followed by the message.
 */
#include "Scripting/SceneLuaState.h"

#include "Scripting/LuaBounds.h"
#include "Scripting/LuaClass.h"

#include "TestSupport/LogCapture.h"

#include "LuaEval.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
class SceneLuaStateTest : public ::testing::Test
{
protected:
    void SetUp() override { L = InitLuaState(); }
    void TearDown() override { lua_close(L); }

    std::string Eval(const std::string& chunk) { return LuaEval(L, chunk); }

    lua_State* L = nullptr;
};

TEST_F(SceneLuaStateTest, ScriptsGetOnlyTheSandboxLibraries)
{
    const std::pair<const char*, const char*> cases[] = {
        {"return type(io)", "nil"},
        {"return type(os)", "nil"},
        {"return type(package)", "nil"},
        {"return type(require)", "nil"},
        {"return type(module)", "nil"},
        {"return type(debug)", "nil"},
        {"return type(jit)", "nil"},
        {"return type(ffi)", "nil"},
        {"return type(dofile)", "nil"},
        {"return type(loadfile)", "nil"},
        {"return type(newproxy)", "nil"},
        {"return type(coroutine.create)", "function"},
        {"return type(bit.band)", "function"},
        {"return table.concat({string.upper('a'), math.floor(2.5)})", "A2"},
        {"return loadstring('return 1 + 1')()", "2"},
        {"local parts = {'return ', '3'} local i = 0 return load(function() i = i + 1 return parts[i] end)()", "3"},
        {"return (loadstring('return +'))", "nil"},
    };
    // load accepts a reader function, here handing out pieces one call at a time; a failed
    // loadstring returns nil and a message, and the parentheses keep only the nil.
    for (const auto& [chunk, expected] : cases)
        EXPECT_EQ(Eval(chunk), expected) << chunk;
}

TEST_F(SceneLuaStateTest, AScriptCannotOpenAFileRunACommandOrLoadALibrary)
{
    // rfind from position 0 only matches at the start, so each chunk must fail with an error;
    // indexing a removed library raises just as a refused call does.
    for (const char* chunk : {"return io.open('C:\\\\windows\\\\win.ini')", "return os.execute('cmd /c echo')",
                              "return require('lfs')", "return package.loadlib('kernel32.dll', 'WinExec')",
                              "return dofile('C:\\\\a.lua')", "return require('ffi').C", "return debug.getregistry()"})
        EXPECT_EQ(Eval(chunk).rfind("error: ", 0), 0u) << chunk;
}

TEST_F(SceneLuaStateTest, PrecompiledChunksAreRefused)
{
    // Both routes into the compiler refuse bytecode: a whole string, and a reader handing it out
    // one byte at a time.
    EXPECT_EQ(Eval("local f, e = loadstring(string.dump(function() return 1 end)) return tostring(f)..' '..e"),
              "nil precompiled chunks are refused");
    EXPECT_EQ(Eval("local s = string.dump(function() return 1 end) local i = 0 "
                   "local f, e = load(function() i = i + 1 if i <= #s then return s:sub(i, i) end end) "
                   "return tostring(f)..' '..e"),
              "nil precompiled chunks are refused");
    // Bytecode for "Dumped = true" is made from C by calling string.dump on the loaded chunk; the
    // stack is cleared before the bytecode is run.
    lua_getglobal(L, "string");
    lua_getfield(L, -1, "dump");
    luaL_loadstring(L, "Dumped = true");
    lua_call(L, 1, 1);
    const std::string bytecode = lua_tostring(L, -1);
    lua_settop(L, 0);
    LogCapture log;
    EXPECT_FALSE(LuaRunScript(L, bytecode, "precompiled"));
    EXPECT_TRUE(log.Contains("LUA: precompiled chunks are refused"));
    // Dumped is still nil, so the refused chunk never ran.
    EXPECT_EQ(Eval("return Dumped"), "nil");
}

TEST_F(SceneLuaStateTest, ScriptErrorsAreLoggedNotRaised)
{
    LogCapture log;
    EXPECT_FALSE(LuaRunScript(L, "error('broken')", "Broken.lua"));
    EXPECT_FALSE(LuaRunScript(L, "x = = 1", "Syntax.lua"));
    // A table as the error value has no message text; the log says so instead.
    EXPECT_FALSE(LuaRunScript(L, "error({})", "Table.lua"));
    EXPECT_TRUE(LuaRunScript(L, "y = math.random(1, 6)", "Dice.lua"));
    EXPECT_TRUE(log.Contains("LUA: [string \"Broken.lua\"]:1: broken"));
    EXPECT_TRUE(log.Contains("LUA: [string \"Syntax.lua\"]:1:"));
    EXPECT_TRUE(log.Contains("LUA: (error object is not a string)"));
    // Failures leave nothing on the stack.
    EXPECT_EQ(lua_gettop(L), 0);
}

// The text is compiled inside its entry, charged by its length first: a
// chain of 42,000 elseif branches (588 KB) took 2 s to compile and is
// refused on the budget before.
TEST_F(SceneLuaStateTest, TheScriptTextIsCompiledUnderItsEntrysBudget)
{
    // Each "elseif x then " adds 14 characters; 42,000 of them make the 588,000 bytes of the
    // chain.
    std::string text = "local x if x then ";
    for (int i = 0; i < 42000; ++i)
        text += "elseif x then ";
    text += "end Compiled = true";
    LogCapture log;
    EXPECT_FALSE(LuaRunScript(L, text, "Chain.lua"));
    // The log names the budget; Compiled stays nil because the text never ran, and the state still
    // runs the next script.
    EXPECT_TRUE(log.Contains("LUA: instruction budget of 10000000 exceeded")) << log.Text();
    EXPECT_EQ(Eval("return Compiled"), "nil");
    EXPECT_TRUE(LuaRunScript(L, "Alive = true", "Alive.lua"));
}

// The thread's processor time in milliseconds.
long long ProcessorMilliseconds()
{
    FILETIME creation, exit, kernel, user;
    EXPECT_TRUE(GetThreadTimes(GetCurrentThread(), &creation, &exit, &kernel, &user));
    const auto value = [](const FILETIME& time) {
        // FILETIME counts 100 ns units in two 32-bit halves; joined into one 64-bit count, 10,000
        // units make a millisecond, hence the division.
        return static_cast<long long>((static_cast<unsigned long long>(time.dwHighDateTime) << 32) |
                                      time.dwLowDateTime);
    };
    // Kernel and user time both count, so time a compile spends in either is measured.
    return (value(kernel) + value(user)) / 10000;
}

// A chunk given to load compiles inside one call, where no instruction is
// counted: a chain of 20,000 "or" (100 KB, well within what the budget
// charges for it) takes half a second to compile, as the compiler walks
// the chain's jumps for each, and stops at the time limit. Processor time,
// which a loaded machine does not stretch.
TEST_F(SceneLuaStateTest, ALoadStopsCompilingAtTheTimeLimit)
{
    // Each " or a" is 5 characters, so 20,000 make 100,000. Eval gives "nil" because the chunk
    // returns nothing.
    ASSERT_EQ(Eval("Chain = 'local a local x = a' .. string.rep(' or a', 20000)"), "nil");
    LogCapture log;
    const long long start = ProcessorMilliseconds();
    EXPECT_FALSE(LuaRunScript(L, "Loaded = load(Chain) ~= nil", "Load.lua"));
    // The compile must stop well before three times the entry's limit, which the log gives as 100
    // ms.
    EXPECT_LT(ProcessorMilliseconds() - start, 3 * CLuaBounds::kEntryMilliseconds);
    EXPECT_TRUE(log.Contains("LUA: [string \"Load.lua\"]:1: time limit of 100 ms exceeded")) << log.Text();
    EXPECT_EQ(Eval("return Loaded"), "nil");
    EXPECT_TRUE(LuaRunScript(L, "Alive = true", "Alive.lua"));
}

// A class whose method holds C++ objects when it raises a script error.
int g_nLiveCounters = 0;
// Counts its live instances in g_nLiveCounters; a destructor skipped by the error would leave the
// count above zero.
struct Counter
{
    Counter() { ++g_nLiveCounters; }
    ~Counter() { --g_nLiveCounters; }
};

class Thrower
{
public:
    static const char* const kClassName;
    static const std::vector<LuaMethod<Thrower>>& GetMethodTable()
    {
        // A function-local static, built on first use and returned by reference on each call.
        static const std::vector<LuaMethod<Thrower>> methods = {{"Fail", &Thrower::Fail}, {"Sum", &Thrower::Sum}};
        return methods;
    }
    bool IsBound() const { return true; }

    int Fail(lua_State* L)
    {
        // While the counter lives the count is 1, which the message reports; the 200-character
        // string is long enough to live on the heap, which a skipped destructor would leak.
        Counter counter;
        const std::string text(200, 'x');
        return LuaRaise(L, ("failed with " + std::to_string(g_nLiveCounters) + " " + text.substr(0, 3)).c_str());
    }
    int Sum(lua_State* L)
    {
        lua_pushnumber(L, lua_tonumber(L, 1) + lua_tonumber(L, 2));
        return 1;
    }
};
const char* const Thrower::kClassName = "Thrower";

TEST_F(SceneLuaStateTest, ARaisingMethodRunsItsDestructorsFirst)
{
    LuaClass<Thrower>::Register(L);
    // Both Thrower() and Thrower.new() make objects. The message carries the chunk's position and
    // the count 1 taken while the counter lived, and afterwards no counter is left.
    EXPECT_EQ(Eval("local t = Thrower() t:Fail()"), "error: [string \"eval\"]:1: failed with 1 xxx");
    EXPECT_EQ(g_nLiveCounters, 0);
    for (int i = 0; i < 100; ++i)
        Eval("Thrower.new():Fail()");
    // A thousand caught failures must not unbalance the state: the same object still answers 2 +
    // 3.
    EXPECT_EQ(Eval("local t = Thrower.new() for i = 1, 1000 do pcall(t.Fail, t) end return t:Sum(2, 3)"), "5");
    EXPECT_EQ(g_nLiveCounters, 0);
    EXPECT_EQ(Eval("return Thrower():Sum(2, 3)"), "5");
    // Calling the method with a plain table as self is refused by argument checking.
    EXPECT_EQ(Eval("local r = Thrower.Sum({}, 1) return r"),
              "error: [string \"eval\"]:1: bad argument #1 (Thrower expected, got table)");
}

TEST_F(SceneLuaStateTest, ScriptObjectsKeepTheirFieldsBehindTheMethods)
{
    LuaClass<Thrower>::Register(L);
    // Assigning nil to a method's name does not hide the method. The class table is each object's
    // metatable, tostring adds a parenthesised part after the name, a nil key raises as in a
    // table, and two new objects are distinct.
    const std::pair<const char*, const char*> cases[] = {
        {"local t = Thrower() t.x = 5 return t.x", "5"},
        {"local t = Thrower() t.Sum = nil return type(t.Sum)", "function"},
        {"return getmetatable(Thrower()) == Thrower", "true"},
        {"return tostring(Thrower()):match('^Thrower %((.+)%)$') ~= nil", "true"},
        {"local t = Thrower() t[nil] = 1", "error: "},
        {"return rawequal(Thrower(), Thrower())", "false"},
    };
    for (const auto& [chunk, expected] : cases)
    {
        const std::string result = Eval(chunk);
        // Only the expected prefix is compared, so the nil-key case matches any error message.
        EXPECT_EQ(result.substr(0, strlen(expected)), expected) << chunk;
    }
}

// A script object's fields take the keys a table takes, strings that read
// as numbers kept as strings: "nan" was read as NaN and refused.
TEST_F(SceneLuaStateTest, ScriptObjectsTakeTheKeysATableTakes)
{
    LuaClass<Thrower>::Register(L);
    // keys.n holds the count because the list ends in nil, which makes its length unreliable. Each
    // store and read runs under pcall, so a refusal is recorded as its message beside the value
    // read back.
    const auto answer = [this](const char* made) {
        return Eval(std::string("local t = ") + made +
                    " local keys = {n = 16, 'nan', '-nan', ' NaN ', 'inf', '-Infinity', '0x10', ' 1', '1e400', '1', "
                    "  1, 2.5, 1 / 0, 0 / 0, false, 'fish', nil} "
                    "local told = {} "
                    "for i = 1, keys.n do "
                    "  local ok, e = pcall(function() t[keys[i]] = i end) "
                    "  told[i] = ok and 'stored' or e "
                    "end "
                    "for i = 1, keys.n do "
                    "  local ok, v = pcall(function() return t[keys[i]] end) "
                    "  told[i] = told[i] .. ', read ' .. tostring(v) "
                    "end "
                    "return table.concat(told, '; ')");
    };
    const std::string table = answer("{}");
    // The object must answer every key exactly as a table does, errors included; the string 'nan'
    // at index 1 must be stored as a string and read back as 1.
    EXPECT_EQ(answer("Thrower()"), table);
    EXPECT_NE(table.find("stored, read 1;"), std::string::npos) << table;
}
}

// The seed is a small whole number from the C library's generator, so a
// program that seeds that generator gets the same script dice.
TEST(SceneLuaState, TheRandomSeedComesFromTheProgramsGenerator)
{
    // Seeding before the state is made sets the seed InitLuaState takes, so equal seeds give equal
    // rolls and these two different seeds differ.
    auto firstRolls = [](unsigned seed) {
        srand(seed);
        lua_State* L = InitLuaState();
        const std::string rolls = LuaEval(L, "return math.random(1, 1000000)..' '..math.random(1, 1000000)");
        lua_close(L);
        return rolls;
    };
    EXPECT_EQ(firstRolls(7), firstRolls(7));
    EXPECT_NE(firstRolls(7), firstRolls(8));
}
