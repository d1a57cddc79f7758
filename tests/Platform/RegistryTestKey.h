#pragma once
// A registry key of its own for one test, deleted with everything in it when
// the object goes. Tests run as parallel processes, so each names its own.

#include <windows.h>

#include <string>

class CRegistryTestKey
{
public:
    CRegistryTestKey(HKEY hRoot, const std::string& name, REGSAM view = 0)
        : m_hRoot(hRoot), m_Path("Software\\VelunarsTests\\" + name), m_View(view)
    {
        Remove();
    }
    ~CRegistryTestKey() { Remove(); }
    CRegistryTestKey(const CRegistryTestKey&) = delete;
    CRegistryTestKey& operator=(const CRegistryTestKey&) = delete;

    const char* Path() const { return m_Path.c_str(); }

    // Stores the bytes as they are, of any type. The system adds a zero to a
    // text whose next byte in memory is zero, so a non-zero byte follows.
    void Set(const char* name, DWORD type, const std::string& bytes) const
    {
        const std::string followed = bytes + 'X';
        HKEY hKey = nullptr;
        RegCreateKeyExA(m_hRoot, m_Path.c_str(), 0, nullptr, 0, KEY_SET_VALUE | m_View, nullptr, &hKey, nullptr);
        RegSetValueExA(hKey, name, 0, type, reinterpret_cast<const BYTE*>(followed.data()), static_cast<DWORD>(bytes.size()));
        RegCloseKey(hKey);
    }

    // The raw value as this program sees it: false when it is missing.
    bool Get(const char* name, DWORD& type, std::string& bytes) const
    {
        char data[1024];
        DWORD size = sizeof(data);
        if (RegGetValueA(m_hRoot, m_Path.c_str(), name, RRF_RT_ANY | RRF_NOEXPAND, &type,
                         data, &size) != ERROR_SUCCESS)
            return false;
        bytes.assign(data, size);
        return true;
    }

private:
    void Remove() const
    {
        HKEY hKey = nullptr;
        if (RegOpenKeyExA(m_hRoot, m_Path.c_str(), 0, KEY_ALL_ACCESS | m_View, &hKey) != ERROR_SUCCESS)
            return;
        RegDeleteTreeA(hKey, nullptr);
        RegCloseKey(hKey);
        RegDeleteKeyExA(m_hRoot, m_Path.c_str(), m_View, 0);
    }

    HKEY m_hRoot;
    std::string m_Path;
    REGSAM m_View;
};
