#include "TestSupport/TempFolder.h"
#include "SettingsTree/Node.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

namespace
{
// The text of a value in the given registry view, or "<missing>". The
// system may store a terminating zero after a text written without one.
std::string ReadValue(HKEY hRoot, const std::string& key, const std::string& name, REGSAM view = 0)
{
    HKEY hKey;
    if (RegOpenKeyExA(hRoot, key.c_str(), 0, KEY_READ | view, &hKey) != ERROR_SUCCESS)
        return "<missing>";
    char data[4096];
    DWORD size = sizeof(data);
    LONG result = RegQueryValueExA(hKey, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(hKey);
    return result == ERROR_SUCCESS ? std::string(data, strnlen(data, size)) : "<missing>";
}

// Each test works in a key of its own (the tests run in parallel) and
// deletes it afterwards.
class SettingsTreeRegistry : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_strKey = std::string("Software\\VelunarsTests\\") +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name();
        RegDeleteTreeA(HKEY_CURRENT_USER, m_strKey.c_str());
    }
    void TearDown() override { RegDeleteTreeA(HKEY_CURRENT_USER, m_strKey.c_str()); }

    // Stores the bytes as they are. The byte after them is not a zero, so
    // the system does not count one in either.
    void WriteRaw(const std::string& subkey, const std::string& name, const std::string& data, DWORD type = REG_SZ)
    {
        std::string bytes = data + 'X';
        HKEY hKey;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, KeyPath(subkey).c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                  &hKey, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExA(hKey, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                                 static_cast<DWORD>(data.size())),
                  ERROR_SUCCESS);
        RegCloseKey(hKey);
    }

    std::string ReadText(const std::string& subkey, const std::string& name)
    {
        return ReadValue(HKEY_CURRENT_USER, KeyPath(subkey), name);
    }

    std::string KeyPath(const std::string& subkey) const { return m_strKey + subkey; }

    std::string m_strKey;
};

}

TEST(SettingsTree, LookupCreatesMissingEntries)
{
    Node tree;
    EXPECT_EQ(tree.Get("A/B").GetType(), NodeValue::UNDEFINED);
    EXPECT_TRUE(tree.HasValue("A", NodeValue::SUBTREE));
    EXPECT_TRUE(tree.HasValue("A/B", NodeValue::UNDEFINED));
    EXPECT_FALSE(tree.HasValue("A/B", NodeValue::INT));
    tree.Get("A/B") = NodeValue(800);
    EXPECT_TRUE(tree.HasValue("A/B", NodeValue::INT));
    EXPECT_EQ(tree.Get("A/B").GetInt(), 800);

    // HasValue creates nothing.
    EXPECT_FALSE(tree.HasValue("C/D", NodeValue::UNDEFINED));
    EXPECT_FALSE(tree.HasValue("C", NodeValue::SUBTREE));
}

TEST(SettingsTree, PathThroughLeafThrows)
{
    Node tree;
    tree.Get("A") = NodeValue(5);
    EXPECT_THROW(tree.Get("A/B"), Node::KeyNotFound);
    EXPECT_FALSE(tree.HasValue("A/B", NodeValue::UNDEFINED));
    EXPECT_EQ(tree.Get("A").GetInt(), 5);
}

TEST(SettingsTree, FallbackOnlyForUndefined)
{
    Node tree;
    tree.Get("Mode/Width") = NodeValue(640);
    EXPECT_EQ(tree.GetWithFallback("Mode/Width1", "Mode/Width").GetInt(), 640);
    EXPECT_TRUE(tree.HasValue("Mode/Width1", NodeValue::UNDEFINED));

    tree.Get("Mode/Width1") = NodeValue(1024);
    EXPECT_EQ(tree.GetWithFallback("Mode/Width1", "Mode/Width").GetInt(), 1024);
}

TEST(SettingsTree, AccessorsNeverConvert)
{
    struct Case
    {
        NodeValue value;
        int type;
        int asInt;
        bool asBool;
        float asFloat;
        const char* asString;
    };
    Case cases[] = {
        {NodeValue(7), NodeValue::INT, 7, true, 0.0f, ""},
        {NodeValue(0), NodeValue::INT, 0, false, 0.0f, ""},
        {NodeValue(2.5f), NodeValue::FLOAT, 0, false, 2.5f, ""},
        {NodeValue(std::string("12")), NodeValue::STRING, 0, false, 0.0f, "12"},
        {NodeValue(""), NodeValue::STRING, 0, false, 0.0f, ""},
        {NodeValue(), NodeValue::UNDEFINED, 0, false, 0.0f, ""},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.value.GetType(), c.type);
        EXPECT_EQ(c.value.GetInt(), c.asInt) << "type " << c.type;
        EXPECT_EQ(c.value.GetBool(), c.asBool) << "type " << c.type;
        EXPECT_EQ(c.value.GetFloat(), c.asFloat) << "type " << c.type;
        EXPECT_EQ(c.value.GetString(), c.asString) << "type " << c.type;
        EXPECT_EQ(c.value.GetSubtree(), nullptr) << "type " << c.type;
    }
    NodeValue subtree(new Node);
    EXPECT_NE(subtree.GetSubtree(), nullptr);
    EXPECT_EQ(subtree.GetInt(), 0);
}

TEST(SettingsTree, StoringTakesOverTheSource)
{
    Node tree;
    NodeValue text(std::string("abc"));
    tree.Get("S") = std::move(text);
    EXPECT_EQ(tree.Get("S").GetString(), "abc");
    EXPECT_EQ(text.GetString(), "");

    // A leaf replaces a subtree and the other way round.
    tree.Get("T/U") = NodeValue(1);
    tree.Get("T") = NodeValue(2.0f);
    EXPECT_EQ(tree.Get("T").GetFloat(), 2.0f);
    tree.Get("T") = NodeValue(new Node);
    EXPECT_TRUE(tree.HasValue("T", NodeValue::SUBTREE));
    EXPECT_FALSE(tree.HasValue("T/U", NodeValue::INT));
}

TEST_F(SettingsTreeRegistry, SavesEachLeafAsText)
{
    Node tree;
    tree.Get("G") = NodeValue(0.5f);
    tree.Get("A/O") = NodeValue(-3);
    tree.Get("S") = NodeValue(std::string("deep blue"));
    tree.Get("Empty") = NodeValue("");
    tree.Get("Unset");
    ASSERT_TRUE(tree.SaveSettingsTree(HKEY_CURRENT_USER, m_strKey));

    EXPECT_EQ(ReadText("", "G"), "1: 0.500000");
    EXPECT_EQ(ReadText("\\A", "O"), "2: -3");
    EXPECT_EQ(ReadText("", "S"), "3: deep blue");
    EXPECT_EQ(ReadText("", "Empty"), "<missing>");
    EXPECT_EQ(ReadText("", "Unset"), "<missing>");

    Node back;
    ASSERT_TRUE(back.LoadSettingsTree(HKEY_CURRENT_USER, m_strKey));
    EXPECT_EQ(back.Get("G").GetType(), NodeValue::FLOAT);
    EXPECT_EQ(back.Get("G").GetFloat(), 0.5f);
    EXPECT_EQ(back.Get("A/O").GetType(), NodeValue::INT);
    EXPECT_EQ(back.Get("A/O").GetInt(), -3);
    EXPECT_EQ(back.Get("S").GetString(), "deep blue");
    EXPECT_FALSE(back.HasValue("Empty", NodeValue::STRING));
}

TEST_F(SettingsTreeRegistry, SaveLeavesOtherValuesAlone)
{
    WriteRaw("", "Other", "2: 9");
    WriteRaw("\\Keep", "Inner", "3: x");
    WriteRaw("", "Volume", "2: 1");

    Node tree;
    tree.Get("Volume") = NodeValue(60);
    ASSERT_TRUE(tree.SaveSettingsTree(HKEY_CURRENT_USER, m_strKey));
    EXPECT_EQ(ReadText("", "Volume"), "2: 60");
    EXPECT_EQ(ReadText("", "Other"), "2: 9");
    EXPECT_EQ(ReadText("\\Keep", "Inner"), "3: x");
}

// A store that fails part-way ends the save with false: what was written
// before stays, nothing after it is touched, and the caller hears of it.
TEST_F(SettingsTreeRegistry, SaveThatFailsPartWayReportsIt)
{
    // Key names end at 255 characters and value names at 16,383: either
    // makes the registry refuse that one store.
    const std::string longKey(300, 'K');
    const std::string longValue(17000, 'V');
    struct Case
    {
        const char* what;
        std::string failingPath;
    };
    const Case cases[] = {
        {"a subtree whose key cannot be made", "B" + longKey + "/Inner"},
        {"a leaf whose value cannot be stored", "B" + longValue},
    };
    for (const Case& c : cases)
    {
        RegDeleteTreeA(HKEY_CURRENT_USER, m_strKey.c_str());
        WriteRaw("", "C", "2: 7");

        Node tree;
        tree.Get("A") = NodeValue(1);
        tree.Get(c.failingPath) = NodeValue(2);
        tree.Get("C") = NodeValue(3);
        EXPECT_FALSE(tree.SaveSettingsTree(HKEY_CURRENT_USER, m_strKey)) << c.what;
        EXPECT_EQ(ReadText("", "A"), "2: 1") << c.what;
        EXPECT_EQ(ReadText("", "C"), "2: 7") << c.what << ": entries after the failure keep their old value";
    }
}

// The tree tells names apart by case, the registry does not: the entry
// saved last (in byte order) holds the one registry value.
TEST_F(SettingsTreeRegistry, NamesDifferingInCaseShareOneValue)
{
    Node tree;
    tree.Get("Speed") = NodeValue(1);
    tree.Get("speed") = NodeValue(2);
    EXPECT_EQ(tree.Get("Speed").GetInt(), 1);
    ASSERT_TRUE(tree.SaveSettingsTree(HKEY_CURRENT_USER, m_strKey));
    EXPECT_EQ(ReadText("", "SPEED"), "2: 2");

    Node back;
    back.Get("Speed") = NodeValue(7);
    back.Get("speed") = NodeValue(8);
    ASSERT_TRUE(back.LoadSettingsTree(HKEY_CURRENT_USER, m_strKey));
    // One value comes back, under the name the registry kept.
    EXPECT_EQ(back.Get("Speed").GetInt(), 2);
    EXPECT_EQ(back.Get("speed").GetInt(), 8);
}

TEST_F(SettingsTreeRegistry, LoadMergesOverDefaults)
{
    WriteRaw("", "Volume", "2: 75");
    WriteRaw("\\Camera", "Speed", "1: 2.5");
    WriteRaw("\\New", "Name", "3: fresh");

    Node tree;
    tree.Get("Volume") = NodeValue(50);
    tree.Get("Gamma") = NodeValue(1.0f);
    tree.Get("Camera/Speed") = NodeValue(1.0f);
    tree.Get("Camera/Mode") = NodeValue(2);
    ASSERT_TRUE(tree.LoadSettingsTree(HKEY_CURRENT_USER, m_strKey));

    EXPECT_EQ(tree.Get("Volume").GetInt(), 75);
    EXPECT_EQ(tree.Get("Gamma").GetFloat(), 1.0f);
    EXPECT_EQ(tree.Get("Camera/Speed").GetFloat(), 2.5f);
    EXPECT_EQ(tree.Get("Camera/Mode").GetInt(), 2);
    EXPECT_EQ(tree.Get("New/Name").GetString(), "fresh");

    Node missing;
    EXPECT_FALSE(missing.LoadSettingsTree(HKEY_CURRENT_USER, m_strKey + "\\Nothing"));
}

TEST_F(SettingsTreeRegistry, LoadReplacesEntriesOfOtherKinds)
{
    WriteRaw("\\Was", "Leaf", "2: 1");
    WriteRaw("", "Tree", "2: 4");

    Node tree;
    tree.Get("Was") = NodeValue(3);
    tree.Get("Tree/Inner") = NodeValue(5);
    ASSERT_TRUE(tree.LoadSettingsTree(HKEY_CURRENT_USER, m_strKey));
    EXPECT_EQ(tree.Get("Was/Leaf").GetInt(), 1);
    EXPECT_EQ(tree.Get("Tree").GetInt(), 4);
}

// The "kind: value" text of each leaf, as the other program may have stored it.
TEST_F(SettingsTreeRegistry, ReadsEachLeafText)
{
    struct Case
    {
        const char* data;
        int type;
        const char* expected; // the value written back as the leaf's text
    };
    const Case cases[] = {
        {"1: 0.250000", NodeValue::FLOAT, "1: 0.250000"},
        {"1: -3", NodeValue::FLOAT, "1: -3.000000"},
        {"2: 42", NodeValue::INT, "2: 42"},
        {"2: 010", NodeValue::INT, "2: 8"},
        {"2: 0x1F", NodeValue::INT, "2: 31"},
        {"2: 7 apples", NodeValue::INT, "2: 7"},
        {"3: a\tb", NodeValue::STRING, "3: a"},
        {"3: two words", NodeValue::STRING, "3: two words"},
        {"3: ", NodeValue::STRING, ""},
        {"3: \t", NodeValue::STRING, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.data);
        WriteRaw("", "Leaf", c.data);
        Node tree;
        ASSERT_TRUE(tree.LoadSettingsTree(HKEY_CURRENT_USER, m_strKey));
        EXPECT_EQ(tree.Get("Leaf").GetType(), c.type);

        RegDeleteTreeA(HKEY_CURRENT_USER, m_strKey.c_str());
        ASSERT_TRUE(tree.SaveSettingsTree(HKEY_CURRENT_USER, m_strKey));
        EXPECT_EQ(ReadText("", "Leaf"), *c.expected ? c.expected : "<missing>");
    }
}

// Values that are not leaves of the tree, or whose number does not convert,
// leave the default in place; none of them may read beyond its data.
TEST_F(SettingsTreeRegistry, BadValuesKeepDefaults)
{
    struct Case
    {
        const char* name;
        std::string data;
        DWORD type;
    };
    const Case cases[] = {
        {"KindFive", "5: 1", REG_SZ},
        {"NoKind", "800", REG_SZ},
        {"NoBlank", "2:7", REG_SZ},
        {"Empty", "", REG_SZ},
        {"IntNotNumber", "2: many", REG_SZ},
        {"FloatNotNumber", "1: x", REG_SZ},
        {"IntNothing", "2: ", REG_SZ},
        {"Dword", std::string("2: \0", 4), REG_DWORD},
        {"TooLong", "3: " + std::string(2046, 'z'), REG_SZ},
    };
    // A good leaf of each kind first: a failed number must not pick up its value.
    WriteRaw("", "GoodInt", "2: 7");
    WriteRaw("", "GoodFloat", "1: 7.5");
    for (const Case& c : cases)
        WriteRaw("", c.name, c.data, c.type);

    Node tree;
    for (const Case& c : cases)
        tree.Get(c.name) = NodeValue(-1);
    ASSERT_TRUE(tree.LoadSettingsTree(HKEY_CURRENT_USER, m_strKey));
    EXPECT_EQ(tree.Get("GoodInt").GetInt(), 7);
    EXPECT_EQ(tree.Get("GoodFloat").GetFloat(), 7.5f);
    for (const Case& c : cases)
    {
        EXPECT_EQ(tree.Get(c.name).GetType(), NodeValue::INT) << c.name;
        EXPECT_EQ(tree.Get(c.name).GetInt(), -1) << c.name;
    }
}

TEST_F(SettingsTreeRegistry, LongestReadableString)
{
    // 2048 characters of text, with and without a terminating zero.
    std::string longest(2045, 'q');
    WriteRaw("", "Longest", "3: " + longest);
    WriteRaw("", "LongestWithZero", "3: " + longest + '\0');
    // A value without a terminating zero read after a longer one.
    WriteRaw("", "Short", "3: b");
    WriteRaw("", "Number", "2: 5");
    WriteRaw("", std::string(3000, 'n'), "2: 1");

    Node tree;
    ASSERT_TRUE(tree.LoadSettingsTree(HKEY_CURRENT_USER, m_strKey));
    EXPECT_EQ(tree.Get("Longest").GetString(), longest);
    EXPECT_EQ(tree.Get("LongestWithZero").GetString(), longest);
    EXPECT_EQ(tree.Get("Short").GetString(), "b");
    EXPECT_EQ(tree.Get("Number").GetInt(), 5);
    EXPECT_FALSE(tree.HasValue(std::string(3000, 'n'), NodeValue::INT));
}

// A "/" in a registry name is part of the name, not a path: loading it
// neither follows nor disturbs the tree's paths.
TEST_F(SettingsTreeRegistry, NamesWithSlashStayWhole)
{
    struct Case
    {
        const char* existing; // path of the default in the tree
    };
    const Case cases[] = {{"a/x"}, {"a/b/c/d"}, {"a"}};
    for (const Case& c : cases)
    {
        WriteRaw("\\a/b", "c/d", "2: 3");
        Node tree;
        tree.Get(c.existing) = NodeValue(1);
        ASSERT_TRUE(tree.LoadSettingsTree(HKEY_CURRENT_USER, m_strKey)) << c.existing;
        EXPECT_EQ(tree.Get(c.existing).GetInt(), 1) << c.existing;
        RegDeleteTreeA(HKEY_CURRENT_USER, m_strKey.c_str());
    }
}

// The settings program and the runtime meet in the 64-bit view of the
// machine hive, whatever view a process would get by default.
TEST(SettingsTree64BitView, SavesAndLoadsInTheNativeView)
{
    const std::string key = "Software\\VelunarsTests\\SettingsTree64BitView";
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, key.c_str());

    Node tree;
    tree.Get("Width") = NodeValue(1280);
    ASSERT_TRUE(tree.SaveSettingsTree(HKEY_LOCAL_MACHINE, key));

    EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, key, "Width", KEY_WOW64_64KEY), "2: 1280");
    EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, key, "Width", KEY_WOW64_32KEY), "<missing>");

    Node back;
    ASSERT_TRUE(back.LoadSettingsTree(HKEY_LOCAL_MACHINE, key));
    EXPECT_EQ(back.Get("Width").GetInt(), 1280);
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, key.c_str());
}

TEST(SettingsTreeText, RoundTripsThroughTextFile)
{
    CTempFolder folder;
    const std::string path = folder.PathOf("settings.txt");
    Node tree;
    tree.Get("Gamma") = NodeValue(1.25f);
    tree.Get("Video/Width") = NodeValue(800);
    tree.Get("Video/Deep/Name") = NodeValue(std::string("two words"));
    tree.Get("Unset");
    tree.SaveToTextFile(path);

    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    in.close();
    EXPECT_EQ(text.str(), "Gamma\n1\n1.25\nUnset\n4\nVideo/Deep/Name\n3\ntwo words\nVideo/Width\n2\n800\n");

    Node back;
    back.Get("Video/Width") = NodeValue(640);
    ASSERT_TRUE(back.LoadFromTextFile(path));
    EXPECT_EQ(back.Get("Gamma").GetFloat(), 1.25f);
    EXPECT_EQ(back.Get("Video/Width").GetInt(), 800);
    EXPECT_EQ(back.Get("Video/Deep/Name").GetString(), "two words");
    EXPECT_FALSE(back.HasValue("Unset", NodeValue::UNDEFINED));
}

TEST(SettingsTreeText, BadLinesDoNotStopOrCorruptTheLoad)
{
    struct Case
    {
        const char* name;
        std::string text;
        int expectedA; // value of the integer leaf "A" (default 1)
        int expectedB; // value of the integer leaf "B" (default 2)
    };
    const Case cases[] = {
        {"plain", "A\n2\n10\nB\n2\n20\n", 10, 20},
        {"value not a number", "A\n2\nten\nB\n2\n20\n", 1, 20},
        {"path through a leaf", "A\n2\n10\nA/C\n2\n5\nB\n2\n20\n", 10, 20},
        {"line too long ends it", "A\n2\n10\n" + std::string(250, 'x') + "\n2\n1\nB\n2\n20\n", 10, 2},
        {"missing value line", "A\n2\n", 1, 2},
    };
    CTempFolder folder;
    const std::string path = folder.PathOf("settings.txt");
    for (const Case& c : cases)
    {
        {
            std::ofstream out(path);
            out << c.text;
        }
        Node tree;
        tree.Get("A") = NodeValue(1);
        tree.Get("B") = NodeValue(2);
        EXPECT_TRUE(tree.LoadFromTextFile(path)) << c.name;
        EXPECT_EQ(tree.Get("A").GetInt(), c.expectedA) << c.name;
        EXPECT_EQ(tree.Get("B").GetInt(), c.expectedB) << c.name;
    }

    Node tree;
    EXPECT_FALSE(tree.LoadFromTextFile(folder.PathOf("missing.txt")));
}
