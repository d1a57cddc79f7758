#include "Telemetry/Analytics.h"

#include <gtest/gtest.h>

#include <windows.h>

TEST(Analytics, DisabledByAnyDisableAnalyticsValue)
{
    HKEY hKey = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Morquenta", 0, nullptr, 0,
                              KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &hKey, nullptr),
              ERROR_SUCCESS);
    RegDeleteValueA(hKey, "DisableAnalytics");
    EXPECT_FALSE(IsAnalyticsDisabled());
    for (const char* value : {"1", "0", ""})
    {
        RegSetValueExA(hKey, "DisableAnalytics", 0, REG_SZ, reinterpret_cast<const BYTE*>(value), strlen(value) + 1);
        EXPECT_TRUE(IsAnalyticsDisabled()) << "\"" << value << "\"";
    }
    RegDeleteValueA(hKey, "DisableAnalytics");
    RegCloseKey(hKey);
}
