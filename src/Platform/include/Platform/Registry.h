#pragma once
// Single registry values outside the settings tree. Every function gives
// S_OK or E_FAIL and nothing else, and logs nothing: callers decide what a
// failure means. The 64-bit view is used only when asked for and the
// system is 64-bit.

#include <windows.h>

#include <string>

bool IsWindows64Bit();

// Only REG_DWORD values; anything else, or a missing value, leaves value as
// it was.
HRESULT ReadRegistryDword(HKEY hRoot, const char* subKey, const char* name, DWORD& value, bool b64BitView);

// Only REG_SZ values (REG_EXPAND_SZ fails). The text ends at its first zero
// or at the end of the data. An empty value succeeds and leaves text as it
// was; on failure text is left as it was too.
HRESULT ReadRegistryString(HKEY hRoot, const char* subKey, const char* name, std::string& text, bool b64BitView);

// Creates the key when missing. The value is REG_SZ holding the characters
// of the text without a terminating zero.
HRESULT WriteRegistryString(HKEY hRoot, const char* subKey, const char* name, const std::string& text, bool b64BitView);

HRESULT DeleteRegistryValue(HKEY hRoot, const char* subKey, const char* name, bool b64BitView);
