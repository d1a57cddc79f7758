/*
 * Tests the DXUtil helpers that read and write named values through an already open key handle.
 * The fixture creates a per-test key and opens it for reading and setting. Each test writes values
 * through DXUtil or the raw CRegistryTestKey::Set. It then reads them back both raw, through
 * CRegistryTestKey::Get, and through the DXUtil query functions, which are expected to return S_OK
 * even when they fall back to the caller's default.
 */
#include "Platform/Registry.h"

#include "Platform/RegistryTestKey.h"

#include <gtest/gtest.h>

namespace
{
// The test's key, open for the helpers that take an open key.
class DXUtilRegistryTest : public testing::Test
{
protected:
    DXUtilRegistryTest()
    {
        // RegOpenKeyExA does not create keys, so the key must exist first. Writing a seed value
        // creates it, and m_Key is already built here because members initialise before the
        // constructor body.
        m_Key.Set("Seed", REG_SZ, "x");
        RegOpenKeyExA(HKEY_CURRENT_USER, m_Key.Path(), 0, KEY_READ | KEY_SET_VALUE, &m_hKey);
    }
    // The handle is closed in the destructor body, which runs before m_Key's destructor deletes
    // the key tree.
    ~DXUtilRegistryTest() override { RegCloseKey(m_hKey); }

    CRegistryTestKey m_Key{HKEY_CURRENT_USER, "DXUtil"};
    HKEY m_hKey = nullptr;
};

const GUID SOME_GUID = {0x12345678, 0x9abc, 0xdef0, {1, 2, 3, 4, 5, 6, 7, 8}};
const GUID DEFAULT_GUID = {0xffffffff, 0, 0, {0, 0, 0, 0, 0, 0, 0, 9}};
}

TEST_F(DXUtilRegistryTest, ValuesReadBackAsWritten)
{
    ASSERT_EQ(DXUtil::SetRegString(m_hKey, "Text", "kelp"), S_OK);
    ASSERT_EQ(DXUtil::SetRegDword(m_hKey, "Number", 0xdeadbeef), S_OK);
    ASSERT_EQ(DXUtil::SetRegBool(m_hKey, "Flag", TRUE), S_OK);
    ASSERT_EQ(DXUtil::SetRegGuid(m_hKey, "Id", SOME_GUID), S_OK);

    DWORD type = 0;
    std::string bytes;
    ASSERT_TRUE(m_Key.Get("Text", type, bytes));
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(bytes, std::string("kelp", 5)) << "with its terminating zero";
    ASSERT_TRUE(m_Key.Get("Flag", type, bytes));
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    ASSERT_TRUE(m_Key.Get("Id", type, bytes));
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
    // Sixteen bytes is sizeof(GUID), so the GUID is stored as its raw in-memory bytes.
    EXPECT_EQ(bytes.size(), 16u);

    char text[16];
    DWORD number = 0;
    BOOL flag = FALSE;
    GUID id = {};
    EXPECT_EQ(DXUtil::QueryRegString(m_hKey, "Text", text, sizeof(text), "default"), S_OK);
    EXPECT_STREQ(text, "kelp");
    EXPECT_EQ(DXUtil::QueryRegDword(m_hKey, "Number", number, 1), S_OK);
    EXPECT_EQ(number, 0xdeadbeef);
    EXPECT_EQ(DXUtil::QueryRegBool(m_hKey, "Flag", flag, FALSE), S_OK);
    EXPECT_EQ(flag, TRUE);
    EXPECT_EQ(DXUtil::QueryRegGuid(m_hKey, "Id", id, DEFAULT_GUID), S_OK);
    EXPECT_TRUE(IsEqualGUID(id, SOME_GUID));
}

TEST_F(DXUtilRegistryTest, MissingOrMisfitValuesGiveTheDefault)
{
    // A two-byte value is no DWORD; a DWORD is no GUID.
    m_Key.Set("Short", REG_BINARY, "ab");
    DXUtil::SetRegDword(m_hKey, "Number", 5);

    DWORD number = 0;
    EXPECT_EQ(DXUtil::QueryRegDword(m_hKey, "Missing", number, 42), S_OK);
    EXPECT_EQ(number, 42u);
    EXPECT_EQ(DXUtil::QueryRegDword(m_hKey, "Short", number, 43), S_OK);
    EXPECT_EQ(number, 43u);
    BOOL flag = TRUE;
    EXPECT_EQ(DXUtil::QueryRegBool(m_hKey, "Missing", flag, FALSE), S_OK);
    EXPECT_EQ(flag, FALSE);
    GUID id = {};
    EXPECT_EQ(DXUtil::QueryRegGuid(m_hKey, "Number", id, DEFAULT_GUID), S_OK);
    EXPECT_TRUE(IsEqualGUID(id, DEFAULT_GUID));
}

TEST_F(DXUtilRegistryTest, StringsStayWithinTheBuffer)
{
    m_Key.Set("Unterminated", REG_SZ, "abcd");
    m_Key.Set("Full", REG_SZ, "abcde");
    m_Key.Set("Long", REG_SZ, std::string("abcdefgh", 9));
    struct Case
    {
        const char* name;
        const char* defaultText;
        const char* expected;
    };
    // A buffer of five bytes.
    const Case cases[] = {
        {"Unterminated", "dflt", "abcd"},
        {"Full", "dflt", "abcd"},
        {"Long", "dflt", "dflt"},
        {"Missing", "dflt", "dflt"},
        {"Missing", "a default too long", "a de"},
    };
    // Set stores "abcd" and "abcde" without a terminator and "Long" as nine bytes with its zero.
    // With five bytes the helper keeps at most four characters: "abcde" is cut to "abcd", the
    // nine-byte value gives way to the default, and a too-long default is itself cut to "a de".
    for (const Case& c : cases)
    {
        // Eight bytes are filled with '#' though only five are passed, so bytes 5 to 7 reveal any
        // write beyond the stated size.
        char buffer[8] = {'#', '#', '#', '#', '#', '#', '#', '#'};
        EXPECT_EQ(DXUtil::QueryRegString(m_hKey, c.name, buffer, 5, c.defaultText), S_OK);
        EXPECT_STREQ(buffer, c.expected) << c.name;
        EXPECT_EQ(std::string(buffer + 5, 3), "###") << c.name << ": written past the buffer";
    }
}
