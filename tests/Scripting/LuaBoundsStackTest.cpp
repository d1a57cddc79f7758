#include "Scripting/LuaBounds.h"

#include "ScriptedScene.h"

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>

namespace
{
struct ChainCase
{
    const char* script;
    // What it prints.
    const char* logLine;
};

void PrintTo(const ChainCase& c, std::ostream* os)
{
    *os << c.script;
}

// pcall and xpcall move their arguments up one slot for the frame they add,
// and a __call resolution moves them up once more: a chain of them runs
// within one instruction. LuaJIT did not check the stack's room there, and
// each of these wrote past the stack's end and ended the process. The stack
// now grows as for any call; a chain without end stops at LuaJIT's limit,
// where the innermost pcall catches the overflow.
const ChainCase kChains[] = {
    {"print(select(-1, pcall(setmetatable({}, {__call = pcall}))))", "stack overflow"},
    {"print(select(-1, xpcall(setmetatable({}, {__call = pcall}), function(e) return e end)))", "stack overflow"},
    {"print(select('#', pcall(unpack(Pcalls(60, function() end)))))", "61"},
    {"print(select(-1, pcall(unpack(Pcalls(200)))))", "bad argument #1 to '?' (value expected)"},
    // The scene's xpcall is a guard that keeps what it passes on while it
    // calls LuaJIT's, so that each level of a chain of them holds a copy:
    // with 7,000 values the chain ends on LuaJIT's "stack overflow" after
    // seven of its 20 levels, raised in the guard and named at its line,
    // where LuaJIT's own xpcall moves them up a slot and goes through.
    {"local t = {} for i = 1, 20 do t[2 * i - 1], t[2 * i] = xpcall, tostring end t[41] = print "
     "for i = 42, 7041 do t[i] = i end local answer = {xpcall(unpack(t))} "
     "print(#answer - 2 .. ' levels, ' .. answer[#answer]:gsub('%d+', 'N'))",
     "7 levels, guards:N: stack overflow"},
};

class LuaBoundsStackTest : public ScriptedScene, public ::testing::WithParamInterface<ChainCase>
{
};

struct GrowthCase
{
    // Resume(...) resumes the coroutine with these values.
    const char* resume;
    // How deep the coroutine is when it waits.
    int depth;
    // Runs before the resume of 7,999 values, in its entry; Warm resumes
    // another coroutine made as Resume's.
    const char* before;
    const char* logLine;
};

// A state's allocator that keeps a guard past each block and counts the
// blocks whose guard was written over, seen as each is grown or freed.
struct GuardedBlocks
{
    static constexpr size_t kGuardBytes = 16;
    static constexpr unsigned char kGuard = 0xA5;

    static void* Allocate(void* pUserData, void* pBlock, size_t oldSize, size_t newSize)
    {
        auto* pBlocks = static_cast<GuardedBlocks*>(pUserData);
        auto* pBytes = static_cast<unsigned char*>(pBlock);
        if (pBytes)
        {
            for (size_t i = 0; i < kGuardBytes; ++i)
            {
                if (pBytes[oldSize + i] != kGuard)
                {
                    ++pBlocks->nDamaged;
                    break;
                }
            }
        }
        if (newSize == 0)
        {
            free(pBlock);
            return nullptr;
        }
        auto* pNew = static_cast<unsigned char*>(realloc(pBlock, newSize + kGuardBytes));
        if (pNew)
            memset(pNew + newSize, kGuard, kGuardBytes);
        return pNew;
    }

    int nDamaged = 0;
};

// LeaveBudget(n) spends the entry's budget down to n instructions.
class LuaBoundsGrowthTest : public ScriptedScene
{
protected:
    void SetUp() override
    {
        ScriptedScene::SetUp();
        lua_register(L, "LeaveBudget", LeaveBudget);
    }

    static int LeaveBudget(lua_State* L)
    {
        CLuaBounds::Charge(L, CLuaBounds::InstructionsLeft(L) - static_cast<long long>(lua_tonumber(L, 1)));
        return 0;
    }
};
}

TEST_P(LuaBoundsStackTest, AChainOfCallsEndsOnTheStacksLimit)
{
    const ChainCase& c = GetParam();
    ASSERT_TRUE(Run("function Pcalls(n, last) local t = {} for i = 1, n do t[i] = pcall end t[n + 1] = last "
                    "return t end"));
    LogCapture log;
    EXPECT_TRUE(Run(c.script));
    EXPECT_TRUE(log.Contains(c.logLine)) << log.Text();
    // The state goes on.
    EXPECT_TRUE(Run("Alive = select('#', pcall(pcall, function() return 1 end))"));
    EXPECT_EQ(Eval("return Alive"), "3");
}

INSTANTIATE_TEST_SUITE_P(Chains, LuaBoundsStackTest, ::testing::ValuesIn(kChains));

// A chain of pcalls given to a pcall ran within the one instruction that
// called it, each level moving the rest of the chain up a slot, and ran past
// the time limit by tens of milliseconds. Each level is counted as script code
// now, and the budget stops the chain part way.
TEST_F(LuaBoundsGrowthTest, EachPcallOfAChainIsCounted)
{
    ASSERT_TRUE(Run("P = {} for i = 1, 2000 do P[i] = pcall end P[2001] = function() Reached = true end"));
    LogCapture log;
    // The first chain grows the stack, which the budget left would refuse.
    EXPECT_FALSE(Run("pcall(unpack(P)) Reached = nil\nLeaveBudget(5000)\npcall(unpack(P))"));
    EXPECT_TRUE(log.Contains("LUA: [string \"test\"]:3: instruction budget")) << log.Text();
    EXPECT_EQ(Eval("return Reached"), "nil");
}

// coroutine.resume grows the coroutine's stack for the values it passes.
// LuaJIT raised a refused growth on the coroutine, which was not running:
// the entry ended with the resume's last value (7999) as its error, and the
// coroutine answered "attempt to call a string value" after. The growth
// refused at LuaJIT's stack limit, or by the budget, is the resume's error
// now, and the coroutine goes on waiting where it was.
TEST_F(LuaBoundsGrowthTest, ARefusedGrowthOfACoroutinesStackIsTheResumesError)
{
    const char* const wrapped = "coroutine.wrap(deep)";
    const char* const resumed = "function(...) return coroutine.resume(co, ...) end";
    // The resume of another coroutine gives the entry's own stack room for
    // the values first; the coroutine's growth to LuaJIT's limit then costs
    // 2.1 million instructions.
    const char* const spent = "Warm(unpack(Many)) LeaveBudget(1e6)";
    const GrowthCase cases[] = {
        {resumed, 20000, "", "LUA: [string \"test\"]:1: stack overflow"},
        {wrapped, 20000, "", "LUA: [string \"test\"]:1: stack overflow"},
        {resumed, 17000, spent, "LUA: [string \"test\"]:1: not enough memory"},
        // A refused block spends the budget, and wrap's function runs an
        // instruction before it raises.
        {wrapped, 17000, spent, "LUA: [string \"test\"]:1: instruction budget of 10000000 exceeded"},
    };
    for (const GrowthCase& c : cases)
    {
        const std::string what = std::string(c.resume) + " " + std::to_string(c.depth);
        // The coroutines count the values each resume passes them.
        const std::string made = std::string(" = ") + c.resume + " ";
        ASSERT_TRUE(Run("local function deep(n) if n > 0 then return (deep(n - 1)) end local got = 0 "
                        "while true do got = select('#', coroutine.yield(got)) end end "
                        "local co = coroutine.create(deep) Resume" +
                        made + "local co = coroutine.create(deep) Warm" + made + "Resume(" + std::to_string(c.depth) +
                        ") Warm(0) Many = {} for i = 1, 7999 do Many[i] = i end"))
            << what;
        LogCapture log;
        EXPECT_FALSE(Run(std::string(c.before) + " Resume(unpack(Many))")) << what;
        EXPECT_TRUE(log.Contains(c.logLine)) << what << "\n" << log.Text();
        EXPECT_TRUE(Run("Answer = select(-1, Resume(1, 2))")) << what;
        EXPECT_EQ(Eval("return Answer"), "2") << what;
    }
}

// A vararg function's header stores its two frame slots above its
// arguments before it checks the stack's room. A metamethod's call is set up
// in the slots LuaJIT keeps past the stack's limit, and a vararg __newindex
// called from a frame whose top is the limit wrote its second slot past the
// stack's block ("Invalid write of size 8 at lj_BC_IFUNCV" natively). A
// coroutine's stack starts at one size, so stores from frames a slot larger
// each, each in a new coroutine, reach the limit. The fault is LuaJIT's,
// whatever the allocator: a plain state shows it.
TEST(LuaStackSlotsTest, AVarargMetamethodCalledAtTheStacksLimitKeepsToTheStack)
{
    GuardedBlocks blocks;
    lua_State* L = lua_newstate(GuardedBlocks::Allocate, &blocks);
    ASSERT_NE(L, nullptr);
    luaL_openlibs(L);
    luaJIT_setmode(L, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF);
    EXPECT_EQ(luaL_dostring(L, "local t = setmetatable({}, {__newindex = function(...) end}) "
                               "for size = 1, 40 do "
                               "coroutine.wrap(loadstring('local t = ... local ' .. ('_, '):rep(size) .. '_ t.x = 1'))(t) "
                               "end"),
              0)
        << lua_tostring(L, -1);
    lua_close(L);
    EXPECT_EQ(blocks.nDamaged, 0);
}

// A coroutine's returned values are moved to the resumer's stack, grown for
// them. A refused growth left the finished coroutine "suspended", its values
// on its stack, and the next resume called the last of them ("attempt to
// call a number value"). It is dead now, and the growth's error is raised at
// the resume.
TEST_F(LuaBoundsGrowthTest, ACoroutineWhoseValuesFindNoRoomEndsDead)
{
    // Resume() resumes a coroutine that returns 7,999 values; 15,000 frames
    // leave the resumer's stack no room for them.
    ASSERT_TRUE(Run("Many = {} for i = 1, 7999 do Many[i] = i end "
                    "function Deep(n, f) if n > 0 then return (Deep(n - 1, f)) end return f() end "
                    "function Returns() return unpack(Many) end"));
    struct Resumer
    {
        const char* make;
        // What coroutine.status says after ("nil": wrap's, which has none).
        const char* status;
    };
    const Resumer resumers[] = {
        {"local co = coroutine.create(Returns) Resume = function() return coroutine.resume(co) end "
         "Status = function() return coroutine.status(co) end",
         "dead"},
        {"Resume = coroutine.wrap(Returns) Status = nil", "nil"},
    };
    for (const Resumer& r : resumers)
    {
        const char* const resumer = r.make;
        ASSERT_TRUE(Run(resumer)) << resumer;
        const std::string refused = Eval("return select(-1, pcall(Deep, 15000, Resume))");
        EXPECT_NE(refused.find("stack overflow"), std::string::npos) << resumer << "\n" << refused;
        EXPECT_EQ(Eval("return Status and Status()"), r.status) << resumer;
        const std::string again = Eval("return select(-1, pcall(Resume))");
        EXPECT_NE(again.find("cannot resume dead coroutine"), std::string::npos) << resumer << "\n" << again;
    }
}

// pcall's guard holds the values it passes on while LuaJIT's pcall runs: a
// pcall that is not a tail call, in a function that holds its values as
// `...`, keeps three copies of them on the stack where LuaJIT's keeps two.
// From 22,000 values it fails on the guard's "stack overflow", named at the
// guard's line rather than the script's, where LuaJIT's passes 28,000.
TEST(LuaBoundsPcallValues, AGuardedPcallHoldsItsValuesOnceMore)
{
    // More(n) answers pcall's last value for n values held as `...`, added
    // 200 a call (a call takes at most about 250).
    const std::string answers = "local More = loadstring('local more more = function(n, ...) if n == 0 then "
                                "return select(-1, pcall(select, \"#\", ...)) end "
                                "return more(n - 200, ' .. string.rep('0, ', 200) .. '...) end return more')() "
                                "local answers = {} for _, n in ipairs({21000, 22000, 28000}) do "
                                "answers[#answers + 1] = tostring(select(2, pcall(More, n))):gsub(':%d+:', ':N:') end "
                                "Answers = table.concat(answers, ', ')";
    lua_State* luajit = luaL_newstate();
    ASSERT_NE(luajit, nullptr);
    luaL_openlibs(luajit);
    ASSERT_EQ(luaL_dostring(luajit, answers.c_str()), 0) << lua_tostring(luajit, -1);
    EXPECT_EQ(LuaEval(luajit, "return Answers"), "21000, 22000, 28000");
    lua_close(luajit);

    lua_State* scene = InitLuaState();
    ASSERT_NE(scene, nullptr);
    ASSERT_TRUE(LuaRunScript(scene, answers, "test"));
    EXPECT_EQ(LuaEval(scene, "return Answers"), "21000, guards:N: stack overflow, guards:N: stack overflow");
    lua_close(scene);
}
