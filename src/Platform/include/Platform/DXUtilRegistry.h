#pragma once
// Reads and writes of single values under a key the caller has open. The
// readers always give S_OK and fall back to the default when the value is
// missing or does not have the expected size; the writers give E_FAIL when
// the value cannot be stored.

#include <windows.h>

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
