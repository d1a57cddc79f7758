#include "Scripting/LuaBounds.h"
#include "Scripting/LuaClass.h"

#include "HashGrowthScripts.h"
#include "ScriptedScene.h"

#include <set>
#include <string>
#include <vector>

namespace
{
// The keys of T, a table or a script object's fields, read without running
// script code: their number, and how many next gave more than once.
struct KeysOfT
{
    int nKeys = 0;
    int nRepeated = 0;
};

class LuaBoundsMemoryTest : public ScriptedScene
{
protected:
    int Number(const std::string& expression) { return std::stoi(Eval("return " + expression)); }

    KeysOfT ReadKeysOfT()
    {
        constexpr int kMostKeys = 1000;
        const int top = lua_gettop(L);
        lua_getfield(L, LUA_GLOBALSINDEX, "T");
        if (!lua_istable(L, -1))
        {
            const auto* pBinding = static_cast<const LuaBinding*>(lua_touserdata(L, -1));
            lua_rawgeti(L, LUA_REGISTRYINDEX, pBinding->nInstanceRef);
            lua_remove(L, -2);
        }
        KeysOfT keys;
        std::set<std::string> seen;
        // A broken table's next can go round for ever.
        for (lua_pushnil(L); keys.nKeys < kMostKeys && lua_next(L, -2) != 0; lua_pop(L, 1))
        {
            ++keys.nKeys;
            lua_pushvalue(L, -2);
            const std::string key = std::string(luaL_typename(L, -1)) + " " + lua_tostring(L, -1);
            lua_pop(L, 1);
            if (!seen.insert(key).second)
                ++keys.nRepeated;
        }
        lua_settop(L, top);
        return keys;
    }

    size_t Held() { return static_cast<size_t>(lua_gc(L, LUA_GCCOUNT, 0)) * 1024 + lua_gc(L, LUA_GCCOUNTB, 0); }

    // The fields of the script object in the global T, counted without
    // running script code.
    int FieldsOfT()
    {
        lua_getfield(L, LUA_GLOBALSINDEX, "T");
        const auto* pBinding = static_cast<const LuaBinding*>(lua_touserdata(L, -1));
        lua_rawgeti(L, LUA_REGISTRYINDEX, pBinding->nInstanceRef);
        int fields = 0;
        for (lua_pushnil(L); lua_next(L, -2) != 0; lua_pop(L, 1))
            ++fields;
        lua_pop(L, 2);
        return fields;
    }
};

// The calls made while the running entry's budget is spent.
int g_nCallsWhenSpent = 0;

int CountCallWhenSpent(lua_State* L)
{
    if (CLuaBounds::InstructionsLeft(L) == 0)
        ++g_nCallsWhenSpent;
    return 0;
}
}

// A table's hash part stops at its largest size over any number of frames:
// its doubling is a new block, refused as the array's growth is once the
// budget cannot pay for it. Keys stored downwards from 2^20 go to the hash
// part and stop there too, before a rehash could make them an array part of
// 8 MB. Made whatever the budget, one table reached 2^20 slots (24 MB) in
// five frames.
TEST_F(LuaBoundsMemoryTest, ATablesHashPartStopsAtItsLargestSize)
{
    for (const HashGrowthScript& c : kHashGrowthScripts)
    {
        ASSERT_EQ(Eval("T = {}"), "nil");
        const size_t before = Held();
        ASSERT_TRUE(Run(c.script));
        LogCapture log;
        for (int frame = 0; frame < 20; ++frame)
            m_pProxy->Render();
        EXPECT_TRUE(log.Contains("Proxy:Render() failed : not enough memory")) << c.what << "\n"
                                                                               << log.Text().substr(0, 2000);
        EXPECT_EQ(Number("(function() local n = 0 for _ in next, T do n = n + 1 end return n end)()"),
                  CLuaBounds::kLargestHashPart)
            << c.what;
        EXPECT_LT(Held(), before + (2u << 20)) << c.what;
        ASSERT_EQ(Eval("T = nil collectgarbage()"), "nil");
    }
}

// Number keys in one chain (HashGrowthScripts.h) are reinserted in one
// store, the one that doubles the hash part to hold key 32,769: reinserted
// by a lookup each, which walked the chain, they took about 0.9 s, which the
// time limit sees only after. Now that frame goes on within its bounds, and
// so do later ones. The table is filled outside the bounds: each new key's
// lookup walks the chain too, and filling it takes as long as that store
// took.
TEST_F(LuaBoundsMemoryTest, ATableOfCollidingNumberKeysRehashesWithinItsFrame)
{
    ASSERT_EQ(Eval(std::string(kCollidingKeys) + " T = {} for i = 1, 2 ^ 15 do T[K[i]] = true end"), "nil");
    ASSERT_TRUE(Run("N = 2 ^ 15 function Proxy:Render() T[K[N + 1]] = true N = N + 1 end"));
    LogCapture log;
    for (int frame = 0; frame < 2; ++frame)
        m_pProxy->Render();
    EXPECT_EQ(log.Text(), "");
    EXPECT_EQ(Number("N"), (1 << 15) + 2);
}

// A script object's fields stop where a table's keys do, as their store is
// charged and capped as a table's: stored as the program's, one Render
// made 624,688 array fields, and hash fields grew to 96 MB, past the cap,
// after which every frame failed. Later frames that make little still work.
TEST_F(LuaBoundsMemoryTest, AScriptObjectsFieldsStopWhereATablesKeysDo)
{
    struct Growth
    {
        const char* what;
        const char* script;
        int fields;
    };
    std::vector<Growth> growths = {
        {"array fields", "N = 0 function Proxy:Render() for i = 1, 1e9 do T[N + 1] = N N = N + 1 end end", 1 << 18}};
    for (const HashGrowthScript& h : kHashGrowthScripts)
        growths.push_back({h.what, h.script, CLuaBounds::kLargestHashPart});
    for (const Growth& c : growths)
    {
        ASSERT_EQ(Eval("T = lua_Object()"), "nil");
        const size_t before = Held();
        ASSERT_TRUE(Run(c.script));
        LogCapture log;
        for (int frame = 0; frame < 20; ++frame)
            m_pProxy->Render();
        EXPECT_EQ(FieldsOfT(), c.fields) << c.what;
        lua_gc(L, LUA_GCCOLLECT, 0);
        EXPECT_LT(Held(), before + (5u << 19)) << c.what;
        EXPECT_TRUE(Run("function Proxy:Render() Alive = #string.rep('z', 1000) end")) << c.what;
        m_pProxy->Render();
        EXPECT_EQ(Eval("return Alive"), "1000") << c.what << "\n" << log.Text().substr(0, 2000);
        ASSERT_EQ(Eval("T, Alive = nil collectgarbage()"), "nil");
    }
}

// A rehash grew a table's array part before it made the new hash part: that
// block refused, the table kept the old hash part, whose integer keys below
// the array's new size then read nil (12 of the 32 here), and next went
// round from them without end. The table is left as it was now. T holds 20
// strings and the keys 5, 10 and 15 in its hash part; the stores of 1, 2, ...
// fill it, and the rehash that moves those keys to the array is refused on
// the budget (a plain table's hash part; an object's fields also pay for each
// store).
TEST_F(LuaBoundsMemoryTest, ARefusedStoreLeavesEveryKeyReadable)
{
    for (const char* const made : {"T = {}", "T = lua_Object()"})
    {
        ASSERT_EQ(Eval(std::string(made) + " Expected = {} local function put(k, v) T[k] = v Expected[k] = v end "
                                           "for i = 1, 20 do put('s' .. i, i) end for i = 5, 15, 5 do put(i, i) end"),
                  "nil")
            << made;
        {
            const CLuaBounds::CEntry entry(L);
            ASSERT_EQ(luaL_loadstring(L, "for i = 1, 1e9 do T[i] = -i N = i end"), 0);
            ASSERT_TRUE(CLuaBounds::Charge(L, CLuaBounds::InstructionsLeft(L) - 1400));
            EXPECT_NE(CLuaBounds::Call(L, 0, 0), 0) << made;
            lua_pop(L, 1);
        }
        ASSERT_EQ(Eval("for i = 1, N do Expected[i] = -i end Wrong, Keys = 0, 0 "
                       "for k, v in next, Expected do Keys = Keys + 1 if T[k] ~= v then Wrong = Wrong + 1 end end"),
                  "nil");
        EXPECT_EQ(Eval("return Wrong"), "0") << made << ": keys read wrong of " << Eval("return Keys");
        const KeysOfT keys = ReadKeysOfT();
        EXPECT_EQ(std::to_string(keys.nKeys), Eval("return Keys")) << made;
        EXPECT_EQ(keys.nRepeated, 0) << made;
        // A store of each key again adds none.
        ASSERT_EQ(Eval("for k, v in next, Expected do T[k] = v end"), "nil") << made;
        EXPECT_EQ(ReadKeysOfT().nKeys, keys.nKeys) << made;
        ASSERT_EQ(Eval("T, N, Expected = nil collectgarbage()"), "nil");
    }
}

// A rehash makes two blocks, the new hash part first and then the grown
// array part, and the budget can refuse either: T[17] moves the integer
// keys of T's full hash part to an array of 32. Refused, the store leaves
// every key readable, and once collected the state holds what it held
// before. The new hash part left by a refused array part is freed (else
// its 96 bytes stay held); an array grown before a refused hash part hid
// the old hash part's integer keys (3 here).
TEST_F(LuaBoundsMemoryTest, EitherRefusedBlockOfARehashLeavesTheTableAsItWas)
{
    struct RefusedRehash
    {
        const char* what;
        // Fills T through put(k, v), which also keeps each key in Expected.
        const char* filled;
        // The budget the store starts with.
        long long nLeft;
    };
    const RefusedRehash kRehashes[] = {
        {"the array part refused after the hash part of 4 nodes was made",
         "for i = 1, 16 do put(i, i) end put('a', 1) put('b', 2) put('c', 3) put(20, 20)", 1000},
        {"the hash part of 16 nodes refused where the array part fits",
         "for i = 1, 16 do put(i, i) end for i = 1, 13 do put('s' .. i, i) end for i = 18, 20 do put(i, i) end", 1400},
    };
    for (const RefusedRehash& c : kRehashes)
    {
        ASSERT_EQ(
            Eval(std::string("T, Expected = {}, {} local function put(k, v) T[k] = v Expected[k] = v end ") + c.filled),
            "nil")
            << c.what;
        lua_gc(L, LUA_GCCOLLECT, 0);
        const size_t before = Held();
        {
            const CLuaBounds::CEntry entry(L);
            ASSERT_EQ(luaL_loadstring(L, "T[17] = 17"), 0);
            ASSERT_TRUE(CLuaBounds::Charge(L, CLuaBounds::InstructionsLeft(L) - c.nLeft));
            EXPECT_NE(CLuaBounds::Call(L, 0, 0), 0) << c.what;
            EXPECT_STREQ(lua_tostring(L, -1), "not enough memory") << c.what;
            lua_pop(L, 1);
        }
        lua_gc(L, LUA_GCCOLLECT, 0);
        EXPECT_EQ(Held(), before) << c.what;
        EXPECT_EQ(Eval("local wrong = 0 for k, v in next, Expected do if T[k] ~= v then wrong = wrong + 1 end end "
                       "return wrong"),
                  "0")
            << c.what;
        ASSERT_EQ(Eval("T, Expected = nil"), "nil");
    }
}

// Once a small block spends the budget, the operation that made it makes no
// large one after it: a rehash whose array part grows by a few slots past
// the budget does not then make its hash part anew at 1.5 MB. Nor where
// LuaJIT's string table, here of 2^18 slots (2 MB), is larger than that
// block: only a block of half its size may be its shrink.
TEST_F(LuaBoundsMemoryTest, NoLargeBlockIsMadeOnceTheBudgetIsSpent)
{
    for (const char* strings : {"", "Kept = {} for i = 1, 2 ^ 17 do Kept[i] = 'k' .. i end"})
    {
        ASSERT_EQ(
            Eval(std::string(strings) + " T = {} for i = 1, 4 do T[i] = i end for i = 1, 2 ^ 15 do T[-i] = i end"),
            "nil");
        const size_t before = Held();
        {
            const CLuaBounds::CEntry entry(L);
            ASSERT_EQ(luaL_loadstring(L, "T[5] = true"), 0);
            ASSERT_TRUE(CLuaBounds::Charge(L, CLuaBounds::InstructionsLeft(L) - 200));
            EXPECT_NE(CLuaBounds::Call(L, 0, 0), 0);
            EXPECT_STREQ(lua_tostring(L, -1), "not enough memory") << strings;
            lua_pop(L, 1);
        }
        // The old hash part of 768 KB is freed once the new one is made.
        EXPECT_LT(Held(), before + (1u << 18)) << strings;
        EXPECT_EQ(Eval("return T[5]"), "nil") << strings;
        ASSERT_EQ(Eval("T, Kept = nil collectgarbage()"), "nil");
    }
}

// The block that spends the budget stops the script at the next
// instruction: a function of the test's, called after each table a loop
// makes, is never called with the budget spent (the loop ran on for up to
// a hook period, each table made).
TEST_F(LuaBoundsMemoryTest, TheBlockThatSpendsTheBudgetStopsTheNextInstruction)
{
    lua_pushcfunction(L, CountCallWhenSpent);
    lua_setglobal(L, "Look");
    g_nCallsWhenSpent = 0;
    LogCapture log;
    EXPECT_FALSE(Run("while true do local t = {} Look() end"));
    EXPECT_TRUE(log.Contains("LUA: [string \"test\"]:1: instruction budget")) << log.Text();
    EXPECT_EQ(g_nCallsWhenSpent, 0);
}

// The collector halves LuaJIT's string table at the end of a cycle, in
// whatever step of script code ends it. Once the strings that grew it to
// 2^18 slots are dropped, that is a new block of 1 MB, which was charged to
// the running entry (4.2 million instructions) and refused when less was
// left: frames that count 6 million instructions and then only make tables
// ended on "not enough memory". Each ends on its budget.
TEST_F(LuaBoundsMemoryTest, TheCollectorsShrinkOfTheStringTableIsNotCharged)
{
    ASSERT_TRUE(Run("function Proxy:Render() for i = 1, 6e6 do end while true do local t = {} end end"));
    // Outside the bounds: the strings, dropped, and a cycle begun that
    // script code ends.
    ASSERT_EQ(Eval("T = {} for i = 1, 2 ^ 17 do T[i] = 'k' .. i end T = nil collectgarbage('step')"), "nil");
    LogCapture log;
    for (int frame = 0; frame < 10; ++frame)
        m_pProxy->Render();
    EXPECT_EQ(log.Lines(), std::vector<std::string>(10, std::string("Proxy:Render() failed : [string \"test\"]:1: ") +
                                                            CLuaBounds::kBudgetExceeded));
}

// What a library function prepaid for a string that was there already is
// spent with its entry: the next entry makes as many tables as one after an
// entry that prepaid nothing (two fifths more when it was kept), and a loop of
// such calls makes no more rounds than their prepaying fits in the budget,
// the small blocks made between taking no more of it than they cost (all of
// it given back made every round nearly free).
TEST_F(LuaBoundsMemoryTest, WhatWasPrepaidPaysOnlyForWhatItsEntryMakes)
{
    ASSERT_EQ(Eval("S = string.rep('x', 2 ^ 20)"), "nil");
    const char* const tables = "Made = 0 while true do local t = {} Made = Made + 1 end";
    int made[2] = {};
    for (int i = 0; i < 2; ++i)
    {
        ASSERT_TRUE(Run(i == 0 ? "local s = #S" : "local s = string.rep('x', 2 ^ 20)"));
        LogCapture log;
        EXPECT_FALSE(Run(tables));
        made[i] = Number("Made");
    }
    // Only a step of the collector that shrinks a block could differ.
    EXPECT_NEAR(made[1], made[0], made[0] / 100);

    LogCapture log;
    EXPECT_FALSE(Run("Rounds = 0 while true do local s = string.rep('x', 2 ^ 20) Rounds = Rounds + 1 "
                     "local t = {} end"));
    EXPECT_TRUE(log.Contains("instruction budget")) << log.Text();
    // 4 a byte each, besides the buffer's growth where it was halved.
    EXPECT_GE(Number("Rounds"), 1);
    EXPECT_LE(Number("Rounds"), 2);
}

// LuaJIT's string buffer is there before the first entry, so that its first
// growth is charged as growth and does not spend what the call prepaid for
// its result: as a scene's first statement, string.rep of 2 MB is refused
// before anything is made, as it is later (the buffer and the result were
// both made, and the entry ended on its budget), and one of 1 MB is made.
TEST_F(LuaBoundsMemoryTest, TheFirstStringBuiltIsChargedAsAnyOther)
{
    for (const bool bFits : {false, true})
    {
        CloseState();
        L = InitLuaState();
        ASSERT_NE(L, nullptr);
        m_pProxy = RegisterSceneClasses(L);
        m_pProxy->SetScene(m_pScene.get());
        const size_t before = Held();
        LogCapture log;
        EXPECT_EQ(Run(bFits ? "Made = #string.rep('x', 2 ^ 20)" : "Made = #string.rep('x', 2 ^ 21)"), bFits)
            << log.Text();
        if (!bFits)
        {
            EXPECT_TRUE(log.Contains("LUA: not enough memory")) << log.Text();
            EXPECT_LT(Held(), before + (1u << 20));
        }
    }
}

// The strings a state keeps stop where LuaJIT's string table would double
// to 4 MB, which no budget pays for: a script keeping a new string at each
// step holds fewer than 2^18, and each of its frames then ends on "not
// enough memory" at its first step. A string program code makes, whose
// blocks are not charged, doubles the table.
TEST_F(LuaBoundsMemoryTest, TheStringsKeptStopWhereTheStringTableWouldDouble)
{
    ASSERT_TRUE(Run("N, Kept = 0, {} Keep = {Kept} function Proxy:Render() for i = 1, 1e9 do "
                    "if #Kept == 2 ^ 16 then Kept = {} Keep[#Keep + 1] = Kept end "
                    "N = N + 1 Kept[#Kept + 1] = 'k' .. N end end"));
    // Read without making a string, which would double the table.
    const auto steps = [this] {
        lua_getfield(L, LUA_GLOBALSINDEX, "N");
        const int n = static_cast<int>(lua_tointeger(L, -1));
        lua_pop(L, 1);
        return n;
    };
    for (int frame = 0; frame < 20; ++frame)
        m_pProxy->Render();
    const int kept = steps();
    EXPECT_LT(kept, 1 << 18);
    EXPECT_GT(kept, 1 << 17);
    {
        LogCapture log;
        m_pProxy->Render();
        EXPECT_EQ(log.Lines(), std::vector<std::string>{"Proxy:Render() failed : not enough memory"});
        EXPECT_EQ(steps(), kept + 1);
    }
    lua_pushliteral(L, "a string of the program's");
    lua_pop(L, 1);
    m_pProxy->Render();
    EXPECT_GT(steps(), kept + 1000);
}
