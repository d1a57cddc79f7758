/*
 * Checks the registry-backed analytics helpers against a scratch key under HKEY_LOCAL_MACHINE in
 * the 64-bit view: the opt-out flag, the kept client GUID, the session counter and the Windows
 * version text. Each case writes raw typed values with Set, passes the key's Path to the function
 * under test and reads results back through Stored. Strings are written with their terminating NUL
 * and DWORDs as four little-endian bytes.
 */
#include "Telemetry/Analytics.h"

#include "Platform/RegistryTestKey.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <regex>

namespace
{
// A wrong type yields "<missing>" rather than its bytes, so it fails a text comparison.
std::string Stored(const CRegistryTestKey& key, const char* name)
{
    DWORD type = 0;
    std::string bytes;
    if (!key.Get(name, type, bytes) || type != REG_SZ)
        return "<missing>";
    return bytes.substr(0, bytes.find('\0'));
}
}

TEST(Analytics, DisabledByAnyStringValueOnly)
{
    CRegistryTestKey key(HKEY_LOCAL_MACHINE, "AnalyticsDisabled", KEY_WOW64_64KEY);
    EXPECT_FALSE(IsAnalyticsDisabled(key.Path()));
    // A REG_DWORD of 1 must not disable.
    key.Set("DisableAnalytics", REG_DWORD, std::string("\1\0\0\0", 4));
    EXPECT_FALSE(IsAnalyticsDisabled(key.Path()));
    // Only the value's being a string matters: "0" and the empty string disable too.
    for (const char* value : {"1", "0", ""})
    {
        key.Set("DisableAnalytics", REG_SZ, std::string(value) + '\0');
        EXPECT_TRUE(IsAnalyticsDisabled(key.Path())) << "\"" << value << "\"";
    }
}

TEST(Analytics, ClientIdIsCreatedOnceAndKept)
{
    CRegistryTestKey key(HKEY_LOCAL_MACHINE, "AnalyticsClientId", KEY_WOW64_64KEY);
    const auto [id, bCreated] = GetClientId(key.Path());
    EXPECT_TRUE(bCreated);
    // Uppercase hex in 8-4-4-4-12 groups, without braces.
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}"))) << id;
    EXPECT_EQ(Stored(key, "ClientGuid"), id);

    const auto [again, bCreatedAgain] = GetClientId(key.Path());
    EXPECT_EQ(again, id);
    EXPECT_FALSE(bCreatedAgain);
    // A fresh GUID differs, so the kept id is not made anew on each call.
    EXPECT_NE(NewGuidString(), id);
}

TEST(Analytics, EmptyStoredClientIdMeansNoAnalytics)
{
    CRegistryTestKey key(HKEY_LOCAL_MACHINE, "AnalyticsEmptyId", KEY_WOW64_64KEY);
    // A lone NUL is an empty string: it is kept, not replaced, and reported as not created.
    key.Set("ClientGuid", REG_SZ, std::string(1, '\0'));
    EXPECT_EQ(GetClientId(key.Path()), std::make_pair(std::string(), false));
}

TEST(Analytics, SessionCountGrowsOrStartsAgain)
{
    struct Case
    {
        const char* stored; // null: no value
        int nExpected;
    };
    // Only a decimal below INT_MAX grows: "12" gives 13, "2147483647" gives 1 because adding one
    // would overflow, and text, signs, empty or missing values restart at 1.
    const Case cases[] = {
        {nullptr, 1}, {"12", 13}, {"1a", 1}, {"", 1}, {"-3", 1}, {"2147483647", 1}, {"99999999999", 1},
    };
    for (const Case& c : cases)
    {
        CRegistryTestKey key(HKEY_LOCAL_MACHINE, "AnalyticsSessions", KEY_WOW64_64KEY);
        if (c.stored)
            key.Set("SessionCount", REG_SZ, std::string(c.stored) + '\0');
        EXPECT_EQ(IncrementSessionCount(key.Path()), c.nExpected) << (c.stored ? c.stored : "missing");
        EXPECT_EQ(Stored(key, "SessionCount"), std::to_string(c.nExpected));
    }
}

TEST(Analytics, WindowsVersionFromTheNumbersElseTheText)
{
    struct Case
    {
        const char* name;
        DWORD dwNumberType;
        const char* major; // 4 bytes, null: no value
        const char* minor;
        const char* text; // "CurrentVersion", null: no value
        const char* expected;
    };
    // Numbers win only when both are REG_DWORD, 10 and 0 giving "10.0"; one missing or both REG_SZ
    // fall back to CurrentVersion, and with neither the answer is "Unknown".
    const Case cases[] = {
        {"numbers", REG_DWORD, "\x0A\0\0\0", "\0\0\0\0", "6.3", "10.0"},
        {"text only", REG_DWORD, nullptr, nullptr, "6.3", "6.3"},
        {"half the numbers", REG_DWORD, "\x0A\0\0\0", nullptr, "6.3", "6.3"},
        {"numbers as text", REG_SZ, "10\0\0", "0\0\0\0", nullptr, "Unknown"},
        // An empty text is still the text read.
        {"empty text", REG_DWORD, nullptr, nullptr, "", ""},
        {"nothing", REG_DWORD, nullptr, nullptr, nullptr, "Unknown"},
    };
    for (const Case& c : cases)
    {
        CRegistryTestKey key(HKEY_LOCAL_MACHINE, "WindowsVersion", KEY_WOW64_64KEY);
        // An unrelated empty string is present in every case and must not be picked up.
        key.Set("Other", REG_SZ, std::string(1, '\0'));
        if (c.major)
            key.Set("CurrentMajorVersionNumber", c.dwNumberType, std::string(c.major, 4));
        if (c.minor)
            key.Set("CurrentMinorVersionNumber", c.dwNumberType, std::string(c.minor, 4));
        if (c.text)
            key.Set("CurrentVersion", REG_SZ, std::string(c.text) + '\0');
        EXPECT_EQ(GetWindowsVersionText(key.Path()), c.expected) << c.name;
    }
    // This system's own key gives a version.
    EXPECT_TRUE(std::regex_match(GetWindowsVersionText(), std::regex("[0-9]+\\.[0-9]+"))) << GetWindowsVersionText();
}
