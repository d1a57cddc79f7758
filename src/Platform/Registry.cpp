/*
 * Two layers of registry access. Free functions take a root and a path, open or create the key, do
 * one read, write or delete and close it again. DXUtil helpers work on a key the caller already
 * holds. In the first layer COpenKey owns the handle, so every early return still closes it, and
 * each operation gives E_FAIL unless the open, the call and the final close all succeed.
 */
#include "Platform/Registry.h"

#include <cstring>
#include <vector>

namespace
{
REGSAM ViewFlag(bool b64BitView)
{
    // IsWindows64Bit is always true here, so the 64-bit view flag follows b64BitView alone.
    return b64BitView && IsWindows64Bit() ? KEY_WOW64_64KEY : 0;
}

// An open key that is closed on every path; Close tells whether that worked.
class COpenKey
{
public:
    COpenKey() = default;
    ~COpenKey()
    {
        if (m_hKey)
            RegCloseKey(m_hKey);
    }
    COpenKey(const COpenKey&) = delete;
    COpenKey& operator=(const COpenKey&) = delete;

    bool Open(HKEY hRoot, const char* subKey, REGSAM access)
    {
        return RegOpenKeyExA(hRoot, subKey, 0, access, &m_hKey) == ERROR_SUCCESS;
    }
    bool Create(HKEY hRoot, const char* subKey, REGSAM access)
    {
        char noClass[] = "";
        return RegCreateKeyExA(hRoot, subKey, 0, noClass, REG_OPTION_NON_VOLATILE, access, nullptr, &m_hKey, nullptr) ==
               ERROR_SUCCESS;
    }
    // The handle is cleared so the destructor does not close it a second time.
    bool Close()
    {
        const LONG result = RegCloseKey(m_hKey);
        m_hKey = nullptr;
        return result == ERROR_SUCCESS;
    }
    HKEY Get() const { return m_hKey; }

private:
    HKEY m_hKey = nullptr;
};
}

bool IsWindows64Bit()
{
    // The programs are built for x64 only, and a 64-bit program runs on
    // 64-bit Windows only. (IsWow64Process, the question a 32-bit build
    // would ask, answers "no" for a 64-bit process.)
    static_assert(sizeof(void*) == 8, "built for x64 only");
    return true;
}

HRESULT ReadRegistryDword(HKEY hRoot, const char* subKey, const char* name, DWORD& value, bool b64BitView)
{
    COpenKey key;
    if (!key.Open(hRoot, subKey, KEY_READ | ViewFlag(b64BitView)))
        return E_FAIL;
    DWORD type = 0, size = 0;
    // A first query with no buffer gets only the type and size, so anything but a 4-byte REG_DWORD
    // is refused before it is read.
    if (RegQueryValueExA(key.Get(), name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_DWORD ||
        size != sizeof(DWORD))
        return E_FAIL;
    DWORD read = 0;
    // The checks are repeated because the value can change between the two queries.
    if (RegQueryValueExA(key.Get(), name, nullptr, &type, reinterpret_cast<BYTE*>(&read), &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof(DWORD) || !key.Close())
        return E_FAIL;
    // value is written only after every step, the close included, has succeeded.
    value = read;
    return S_OK;
}

HRESULT ReadRegistryString(HKEY hRoot, const char* subKey, const char* name, std::string& text, bool b64BitView)
{
    COpenKey key;
    if (!key.Open(hRoot, subKey, KEY_READ | ViewFlag(b64BitView)))
        return E_FAIL;
    DWORD type = 0, size = 0;
    if (RegQueryValueExA(key.Get(), name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ)
        return E_FAIL;
    // An empty value succeeds and leaves text as it was.
    if (size == 0)
        return key.Close() ? S_OK : E_FAIL;
    std::vector<char> data(size);
    if (RegQueryValueExA(key.Get(), name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) != ERROR_SUCCESS ||
        type != REG_SZ || !key.Close())
        return E_FAIL;
    // The value may or may not carry its terminating zero.
    std::string read(data.data(), size);
    // Data "abc\0" of size 4 and "abc" of size 3 both give "abc".
    text = read.substr(0, read.find('\0'));
    return S_OK;
}

HRESULT WriteRegistryString(HKEY hRoot, const char* subKey, const char* name, const std::string& text, bool b64BitView)
{
    COpenKey key;
    // Create makes any missing keys on the path.
    if (!key.Create(hRoot, subKey, KEY_SET_VALUE | ViewFlag(b64BitView)))
        return E_FAIL;
    // text.size() bytes are stored, without a terminating zero; ReadRegistryString reads either
    // form.
    if (RegSetValueExA(key.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                       static_cast<DWORD>(text.size())) != ERROR_SUCCESS)
        return E_FAIL;
    RegFlushKey(key.Get());
    return key.Close() ? S_OK : E_FAIL;
}

HRESULT DeleteRegistryValue(HKEY hRoot, const char* subKey, const char* name, bool b64BitView)
{
    COpenKey key;
    if (!key.Open(hRoot, subKey, KEY_SET_VALUE | ViewFlag(b64BitView)))
        return E_FAIL;
    if (RegDeleteValueA(key.Get(), name) != ERROR_SUCCESS)
        return E_FAIL;
    return key.Close() ? S_OK : E_FAIL;
}

namespace DXUtil
{
namespace
{
// Any type is accepted, but only a value of exactly the size of T.
template <typename T>
HRESULT QueryFixed(HKEY hKey, const char* name, T& value, const T& defaultValue)
{
    // A value of another size fails the read or the size check, and the default is used instead: a
    // 2-byte value read as a DWORD gives the default.
    T read;
    DWORD size = sizeof(T);
    if (RegQueryValueExA(hKey, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&read), &size) == ERROR_SUCCESS &&
        size == sizeof(T))
        value = read;
    else
        value = defaultValue;
    return S_OK;
}

HRESULT SetValue(HKEY hKey, const char* name, DWORD type, const void* data, DWORD size)
{
    return RegSetValueExA(hKey, name, 0, type, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS ? S_OK : E_FAIL;
}

void CopyCut(char* buffer, DWORD bufferSize, const char* text, size_t length)
{
    // At most bufferSize - 1 bytes are copied so the zero fits: a length of 10 into 8 bytes copies
    // 7 and puts the zero at index 7. memmove is used because QueryRegString copies the buffer
    // onto itself.
    const size_t copied = length < bufferSize ? length : bufferSize - 1;
    memmove(buffer, text, copied);
    buffer[copied] = '\0';
}
}

HRESULT QueryRegString(HKEY hKey, const char* name, char* buffer, DWORD bufferSize, const char* defaultText)
{
    // A zero-sized buffer cannot hold even the terminating zero, so it is left alone.
    if (bufferSize == 0)
        return S_OK;
    DWORD size = bufferSize;
    // size goes in as the buffer length and comes back as the bytes written: with bufferSize 8 and
    // data "abcdefgh" of 8 bytes and no zero, strnlen gives 8 and CopyCut keeps "abcdefg".
    if (RegQueryValueExA(hKey, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size) == ERROR_SUCCESS)
    {
        // The data may come without its terminating zero.
        CopyCut(buffer, bufferSize, buffer, strnlen(buffer, size));
        return S_OK;
    }
    // Reached on any failed read, including a value longer than the buffer.
    CopyCut(buffer, bufferSize, defaultText, strlen(defaultText));
    return S_OK;
}

HRESULT SetRegString(HKEY hKey, const char* name, const char* text)
{
    // The +1 stores the terminating zero with the text.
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
    // A BOOL is stored as 4 bytes, so QueryRegBool reads it back through the same size check.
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
