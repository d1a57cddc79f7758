#pragma once
// Single registry values outside the settings tree, in two forms: by root
// and key path (the key is opened and closed for each call), and on a key the
// caller holds open (DXUtil). Nothing here logs: callers decide what a
// failure means.

#include <windows.h>

#include <string>

bool IsWindows64Bit();

// By root and key path: every function gives S_OK or E_FAIL and nothing else.
// The 64-bit view is used only when asked for and the system is 64-bit.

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

// On a key the caller has open. The readers always give S_OK and fall back
// to the default when the value is missing or does not have the expected
// size; the writers give E_FAIL when the value cannot be stored.
namespace DXUtil
{
// The text is always zero-terminated within bufferSize bytes: a value that
// fills the buffer without its zero loses its last character, a longer one
// gives the default, and a default that does not fit is cut.
HRESULT QueryRegString(HKEY hKey, const char* name, char* buffer, DWORD bufferSize, const char* defaultText);
// REG_SZ with its terminating zero.
HRESULT SetRegString(HKEY hKey, const char* name, const char* text);

HRESULT QueryRegDword(HKEY hKey, const char* name, DWORD& value, DWORD defaultValue);
HRESULT SetRegDword(HKEY hKey, const char* name, DWORD value);

HRESULT QueryRegBool(HKEY hKey, const char* name, BOOL& value, BOOL defaultValue);
// REG_DWORD.
HRESULT SetRegBool(HKEY hKey, const char* name, BOOL value);

HRESULT QueryRegGuid(HKEY hKey, const char* name, GUID& value, const GUID& defaultValue);
// REG_BINARY of 16 bytes.
HRESULT SetRegGuid(HKEY hKey, const char* name, const GUID& value);
}
