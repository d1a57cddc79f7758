/*
 * Tests the registry helpers that open a key by root and path on each call: reading text and DWORD
 * values, writing text, deleting values, and choosing the 32-bit or 64-bit registry view. Each
 * test writes raw values with CRegistryTestKey, whose key is removed on construction and
 * destruction. It then checks the helper's HRESULT and that a failing read leaves its output
 * untouched.
 */
#include "Platform/Registry.h"

#include "Platform/RegistryTestKey.h"

#include <gtest/gtest.h>

namespace
{
// Takes an explicit length so embedded and trailing zero bytes are kept, where a plain const char*
// constructor would stop at the first zero.
std::string Bytes(const char* text, size_t length)
{
    return std::string(text, length);
}

// The DWORD's own in-memory bytes in native order, the form in which the registry stores a
// REG_DWORD.
std::string DwordBytes(DWORD value)
{
    return std::string(reinterpret_cast<const char*>(&value), sizeof(value));
}
}

TEST(ReadRegistryString, TakesOnlyTextValues)
{
    struct Case
    {
        const char* name;
        DWORD type;
        std::string bytes;
        HRESULT result;
        const char* text;
    };
    // Only REG_SZ is read. A missing terminator is accepted, the text stops at the first zero, and
    // an empty value succeeds but leaves the output alone. Expandable or numeric types fail.
    const Case cases[] = {
        {"Terminated", REG_SZ, Bytes("abc", 4), S_OK, "abc"},
        {"Unterminated", REG_SZ, Bytes("abc", 3), S_OK, "abc"},
        {"InnerZero", REG_SZ, Bytes("ab\0cd", 5), S_OK, "ab"},
        {"Empty", REG_SZ, "", S_OK, "unchanged"},
        {"Expandable", REG_EXPAND_SZ, Bytes("%TEMP%", 7), E_FAIL, "unchanged"},
        {"Number", REG_DWORD, DwordBytes(5), E_FAIL, "unchanged"},
    };
    CRegistryTestKey key(HKEY_CURRENT_USER, "ReadString");
    for (const Case& c : cases)
        key.Set(c.name, c.type, c.bytes);
    for (const Case& c : cases)
    {
        // Both views must give the same answer for these HKEY_CURRENT_USER values.
        for (bool b64BitView : {false, true})
        {
            std::string text = "unchanged";
            EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, key.Path(), c.name, text, b64BitView), c.result) << c.name;
            EXPECT_EQ(text, c.text) << c.name;
        }
    }
    std::string text = "unchanged";
    EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, key.Path(), "Missing", text, false), E_FAIL);
    // A key that does not exist fails as well, and neither failure touched the output.
    EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, "Software\\VelunarsTests\\NoSuchKey", "Terminated", text, false), E_FAIL);
    EXPECT_EQ(text, "unchanged");
}

TEST(WriteRegistryString, CreatesTheKeyAndStoresText)
{
    // The key does not exist before the first write.
    CRegistryTestKey key(HKEY_CURRENT_USER, "WriteString");
    const char* texts[] = {"2: 1", "a longer text with spaces", ""};
    for (const char* text : texts)
    {
        ASSERT_EQ(WriteRegistryString(HKEY_CURRENT_USER, key.Path(), "ShowFPS", text, true), S_OK) << text;
        std::string read = "before";
        EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, key.Path(), "ShowFPS", read, false), S_OK);
        EXPECT_EQ(read, *text ? text : "before") << "an empty value leaves the output alone";
    }
    DWORD type = 0;
    std::string bytes;
    // After all three writes the value still has type REG_SZ, even though the last text written
    // was empty.
    ASSERT_TRUE(key.Get("ShowFPS", type, bytes));
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
}

TEST(ReadRegistryDword, TakesOnlyNumbers)
{
    struct Case
    {
        const char* name;
        DWORD type;
        std::string bytes;
        HRESULT result;
        DWORD value;
    };
    // A REG_BINARY of exactly four bytes still fails, so the type is checked and not just the
    // size; on failure the output keeps 77.
    const Case cases[] = {
        {"Number", REG_DWORD, DwordBytes(0x12345678), S_OK, 0x12345678},
        {"Text", REG_SZ, Bytes("5", 2), E_FAIL, 77},
        {"Binary", REG_BINARY, DwordBytes(5), E_FAIL, 77},
    };
    CRegistryTestKey key(HKEY_LOCAL_MACHINE, "ReadDword");
    for (const Case& c : cases)
    {
        key.Set(c.name, c.type, c.bytes);
        DWORD value = 77;
        EXPECT_EQ(ReadRegistryDword(HKEY_LOCAL_MACHINE, key.Path(), c.name, value, true), c.result) << c.name;
        EXPECT_EQ(value, c.value) << c.name;
    }
    DWORD value = 77;
    EXPECT_EQ(ReadRegistryDword(HKEY_LOCAL_MACHINE, key.Path(), "Missing", value, true), E_FAIL);
    EXPECT_EQ(value, 77u);
}

TEST(RegistryView, SixtyFourBitViewDoesNotSeeThirtyTwoBitValues)
{
    // The 32-bit and 64-bit views differ only on 64-bit Windows, so the test cannot run elsewhere.
    ASSERT_TRUE(IsWindows64Bit());
    CRegistryTestKey only32(HKEY_LOCAL_MACHINE, "View32", KEY_WOW64_32KEY);
    only32.Set("Value", REG_DWORD, DwordBytes(32));
    CRegistryTestKey native(HKEY_LOCAL_MACHINE, "View64", KEY_WOW64_64KEY);
    native.Set("Value", REG_DWORD, DwordBytes(64));

    DWORD value = 0;
    // Reading with the 64-bit view does not find a key created only in the 32-bit view.
    EXPECT_EQ(ReadRegistryDword(HKEY_LOCAL_MACHINE, only32.Path(), "Value", value, true), E_FAIL);
    EXPECT_EQ(ReadRegistryDword(HKEY_LOCAL_MACHINE, native.Path(), "Value", value, true), S_OK);
    EXPECT_EQ(value, 64u);

    EXPECT_EQ(WriteRegistryString(HKEY_LOCAL_MACHINE, native.Path(), "Text", "in the 64-bit view", true), S_OK);
    std::string text;
    EXPECT_EQ(ReadRegistryString(HKEY_LOCAL_MACHINE, native.Path(), "Text", text, true), S_OK);
    EXPECT_EQ(text, "in the 64-bit view");
    // A read through the 64-bit view still cannot reach the key that exists only in the 32-bit
    // view.
    EXPECT_EQ(ReadRegistryString(HKEY_LOCAL_MACHINE, only32.Path(), "Text", text, true), E_FAIL);
}

TEST(DeleteRegistryValue, DeletesOnceThenFails)
{
    CRegistryTestKey key(HKEY_LOCAL_MACHINE, "Delete");
    key.Set("LastErrorReportTime", REG_SZ, Bytes("123", 3));
    key.Set("Other", REG_SZ, Bytes("stays", 5));

    EXPECT_EQ(DeleteRegistryValue(HKEY_LOCAL_MACHINE, key.Path(), "LastErrorReportTime", false), S_OK);
    DWORD type = 0;
    std::string bytes;
    EXPECT_FALSE(key.Get("LastErrorReportTime", type, bytes));
    EXPECT_TRUE(key.Get("Other", type, bytes));
    // A second delete of the same value fails, as does a delete under a key that does not exist.
    EXPECT_EQ(DeleteRegistryValue(HKEY_LOCAL_MACHINE, key.Path(), "LastErrorReportTime", false), E_FAIL);
    EXPECT_EQ(DeleteRegistryValue(HKEY_LOCAL_MACHINE, "Software\\VelunarsTests\\NoSuchKey", "Other", false), E_FAIL);
}
