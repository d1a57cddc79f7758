/*
 * Tests how <lua> blocks in a text are replaced by what they print. The Lua state is set up as the
 * effect manager sets up its own: a "Variable" table, plus PrintToLog and print registered. Expand
 * runs SetSource, SetLuaState, Parse and Update in that order, returns the result and optionally
 * hands back the names of variables read but absent from the map. Further tests cover error
 * logging, blocked system access and the line-end and library-path helpers.
 */
#include "Effects/LuaExpansion.h"
#include "Effects/LuaMetaText.h"
#include "Effects/LuaState.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// A Lua state set up as the effect manager sets up its own.
class LuaExpansionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pState.reset(new CLuaState);
        m_pState->SetTableName("Variable");
        m_pState->RegisterFunction(PrintToLog, "PrintToLog");
        // Output goes to the expansion result because print is replaced with LuaMetaTextPrint.
        m_pState->RegisterFunction(LuaMetaTextPrint, "print");
    }

    std::string Expand(const std::string& text, const LuaVariableMap& variables = LuaVariableMap(),
                       std::set<std::string>* pMissing = nullptr)
    {
        m_Text.SetSource(text.data(), text.size());
        m_Text.SetLuaState(m_pState.get());
        m_Text.Parse();
        std::set<std::string> missing = m_Text.Update(variables);
        if (pMissing)
            *pMissing = missing;
        return m_Text.GetResult();
    }

    std::unique_ptr<CLuaState> m_pState;
    CLuaMetaText m_Text;
};
}

// print joins its arguments with no separator, and a "\n" it prints becomes "\r\n". Text outside
// blocks keeps its own "\n". An unclosed <lua> stays literal, as does a stray </lua> after a
// closed block.
TEST_F(LuaExpansionTest, BlocksAreReplacedByWhatTheyPrint)
{
    struct Case
    {
        const char* text;
        const char* result;
    } cases[] = {
        {"no tags at all\n", "no tags at all\n"},
        {"a<lua>print('x')</lua>b", "axb"},
        {"<lua>print(1, '\\n', 2)</lua>", "1\r\n2"},
        {"keep\nends<lua>print('\\r\\n')</lua>", "keep\nends\r\n"},
        {"<lua>print('a')</lua><lua>print(3.5)</lua>", "a3.5"},
        {"open <lua> without close", "open <lua> without close"},
        {"<lua>print('first')</lua> and </lua>", "first and </lua>"},
        {"<lua>\nfor i = 1, 3 do\n  print(i)\nend\n</lua>", "123"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, Expand(c.text)) << c.text;
}

// Text with no blocks counts as updated without creating a new Lua state.
TEST_F(LuaExpansionTest, TextWithoutBlocksLeavesTheStateAlone)
{
    lua_State* before = m_pState->GetState();
    Expand("plain");
    EXPECT_FALSE(m_Text.HasBlocks());
    EXPECT_TRUE(m_Text.IsUpdated());
    EXPECT_EQ(before, m_pState->GetState());
}

TEST_F(LuaExpansionTest, BlocksShareOneStatePerExpansion)
{
    // Blocks in one expansion share globals, so the second block can call g. The first block
    // checks g before defining it, and 'stale' would show a state kept from an earlier expansion.
    const std::string text = "<lua>if g then print('stale') end function g() print('called') end</lua>-<lua>g()</lua>";
    EXPECT_EQ("-called", Expand(text));
    EXPECT_EQ("-called", Expand(text)); // a fresh state: g is not defined before the first block
}

TEST_F(LuaExpansionTest, VariablesAreReadFromTheMapAndMissingOnesReported)
{
    int32_t minusOne = -1;
    int32_t three = 3;
    // Values are read as int32 through the map's pointers. A null pointer, an absent name and a
    // numeric key all print 0; only names missing from the map are reported, the key 7 as "7".
    LuaVariableMap variables = {{"Minus", &minusOne}, {"Three", &three}, {"Null", nullptr}};
    std::set<std::string> missing;
    std::string result = Expand("<lua>print(Variable.Minus, ',', Variable.Three, ',', Variable.Null, ',', "
                                "Variable.Absent, ',', Variable[7])</lua>",
                                variables, &missing);
    EXPECT_EQ("-1,3,0,0,0", result);
    EXPECT_EQ((std::set<std::string>{"7", "Absent"}), missing);

    // A field assigned from Lua is an ordinary field for the rest of the expansion.
    EXPECT_EQ("5", Expand("<lua>Variable.Made = 5 print(Variable.Made)</lua>", variables, &missing));
    EXPECT_TRUE(missing.empty());
}

// A runtime error ends its block but keeps what was printed before it ("[before]"). A syntax error
// logs the block's source, and later blocks still run.
TEST_F(LuaExpansionTest, ErrorsAreLoggedWithTheBlockAndEarlierOutputKept)
{
    struct Case
    {
        const char* text;
        const char* result;
        const char* logged;
    } cases[] = {
        {"[<lua>print('before') print(true)</lua>]", "[before]", "incorrect argument"},
        {"<lua>this is not lua</lua><lua>print('next')</lua>", "next", "this is not lua\n"},
        {"<lua>PrintToLog({})</lua>", "", "incorrect argument"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        EXPECT_EQ(c.result, Expand(c.text)) << c.text;
        EXPECT_TRUE(log.Contains("Error CLuaMetaText::Update in block:\n")) << c.text;
        EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
        EXPECT_TRUE(log.Contains("Error message: ")) << c.text;
    }
}

TEST_F(LuaExpansionTest, PrintToLogNamesFileAndBlock)
{
    SetLuaCurrentFileName("Water.xml");
    LogCapture log;
    // Each argument of PrintToLog goes on its own log line, prefixed with the file name set by
    // SetLuaCurrentFileName.
    Expand("<lua></lua><lua>PrintToLog('hello', 2)</lua>");
    EXPECT_TRUE(log.Contains("Water.xml(1) - hello \n")) << log.Text();
    EXPECT_TRUE(log.Contains("Water.xml(1) - 2 \n")) << log.Text();
}

// Scripts see no io, os.execute, os.remove, os.getenv, dofile or loadfile, while os.time and
// os.clock remain functions.
TEST_F(LuaExpansionTest, ScriptsCannotReachTheOperatingSystem)
{
    EXPECT_EQ("nil nil nil nil nil nil function function",
              Expand("<lua>print(tostring(io), ' ', tostring(os.execute), ' ', tostring(os.remove), ' ', "
                     "tostring(os.getenv), ' ', tostring(dofile), ' ', tostring(loadfile), ' ', type(os.time), ' ', "
                     "type(os.clock))</lua>"));
}

TEST(LuaExpansionHelpers, LineEndsAndLibraryPatterns)
{
    // Lone "\n" becomes "\r\n" and existing "\r\n" is kept. ExpandLibraryPattern replaces every
    // '?' with the name, so "?/?" with "x" gives "x/x". A pattern without '?' is returned
    // unchanged.
    EXPECT_EQ("a\r\nb\r\n\r\nc\r\n", NormalizeLineEnds("a\nb\r\n\nc\n"));
    EXPECT_EQ("\r\n", NormalizeLineEnds("\n"));
    EXPECT_EQ("BumpVS.lua", ExpandLibraryPattern("?.lua", "BumpVS"));
    EXPECT_EQ("x/x", ExpandLibraryPattern("?/?", "x"));
    EXPECT_EQ("fixed", ExpandLibraryPattern("fixed", "x"));
}
