/*
 * Reads and writes typed registry values by name under an already opened key, with every query
 * falling back to a caller-given default. The fixed-size types (DWORD, BOOL, GUID) share one query
 * template and one write helper, while strings get their own path that always leaves a
 * zero-terminated result in the caller's buffer. Every query returns S_OK, whether the stored
 * value or the default was used, so callers cannot tell which one they got from the result code.
 */
#include "Platform/DXUtilRegistry.h"

#include <cstring>

namespace DXUtil
{
namespace
{
// Any type is accepted, but only a value of exactly the size of T.
template <typename T>
HRESULT QueryFixed(HKEY hKey, const char* name, T& value, const T& defaultValue)
{
    T read;
    // On input the size is the buffer size. The read counts only when it succeeds and reports
    // exactly sizeof(T) bytes. A larger value fails with a too-small buffer, and a smaller one,
    // such as a 2-byte value read as a DWORD, fails the size test, so both give the default.
    DWORD size = sizeof(T);
    if (RegQueryValueExA(hKey, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&read), &size) == ERROR_SUCCESS &&
        size == sizeof(T))
        value = read;
    else
        value = defaultValue;
    return S_OK;
}

// Maps every registry error to E_FAIL, so the specific error code is not passed on.
HRESULT SetValue(HKEY hKey, const char* name, DWORD type, const void* data, DWORD size)
{
    return RegSetValueExA(hKey, name, 0, type, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS ? S_OK : E_FAIL;
}

// Copies at most bufferSize - 1 characters and always terminates. memmove rather than memcpy
// because QueryRegString passes the buffer as its own source. Example: bufferSize 8, length 8
// gives 7 copied and '\0' at index 7.
void CopyCut(char* buffer, DWORD bufferSize, const char* text, size_t length)
{
    const size_t copied = length < bufferSize ? length : bufferSize - 1;
    memmove(buffer, text, copied);
    buffer[copied] = '\0';
}
}

// A bufferSize of 0 returns at once and writes nothing, since there is no room even for the
// terminating zero.
HRESULT QueryRegString(HKEY hKey, const char* name, char* buffer, DWORD bufferSize, const char* defaultText)
{
    if (bufferSize == 0)
        return S_OK;
    DWORD size = bufferSize;
    // The value is read straight into the caller's buffer. A value longer than bufferSize fails
    // with a too-small buffer and falls to the default below. Example: 8 bytes "abcdefgh" with no
    // zero in an 8-byte buffer gives strnlen 8, then CopyCut keeps "abcdefg".
    if (RegQueryValueExA(hKey, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size) == ERROR_SUCCESS)
    {
        // The data may come without its terminating zero.
        CopyCut(buffer, bufferSize, buffer, strnlen(buffer, size));
        return S_OK;
    }
    // The default is cut to fit in the same way as a stored value.
    CopyCut(buffer, bufferSize, defaultText, strlen(defaultText));
    return S_OK;
}

HRESULT SetRegString(HKEY hKey, const char* name, const char* text)
{
    // The size includes the terminating zero, as REG_SZ data is stored with it.
    return SetValue(hKey, name, REG_SZ, text, static_cast<DWORD>(strlen(text) + 1));
}

HRESULT QueryRegDword(HKEY hKey, const char* name, DWORD& value, DWORD defaultValue)
{
    return QueryFixed(hKey, name, value, defaultValue);
}

HRESULT SetRegDword(HKEY hKey, const char* name, DWORD value)
{
    return SetValue(hKey, name, REG_DWORD, &value, sizeof(value));
}

HRESULT QueryRegBool(HKEY hKey, const char* name, BOOL& value, BOOL defaultValue)
{
    return QueryFixed(hKey, name, value, defaultValue);
}

HRESULT SetRegBool(HKEY hKey, const char* name, BOOL value)
{
    // A BOOL is stored as a REG_DWORD of its full width, so QueryRegBool's exact-size check reads
    // it back.
    return SetValue(hKey, name, REG_DWORD, &value, sizeof(value));
}

HRESULT QueryRegGuid(HKEY hKey, const char* name, GUID& value, const GUID& defaultValue)
{
    return QueryFixed(hKey, name, value, defaultValue);
}

HRESULT SetRegGuid(HKEY hKey, const char* name, const GUID& value)
{
    return SetValue(hKey, name, REG_BINARY, &value, sizeof(value));
}
}
