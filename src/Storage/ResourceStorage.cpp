/*
 * Serves the RCDATA resources of the program's own module as memory files and lists resource names
 * for Find. Open finds, loads and locks a resource by its string name and hands the handle to a
 * CResourceFile, whose destructor frees it; Close deletes that file. Find fills the name cache
 * once through nested type and name enumeration callbacks, then filters it with the name pattern.
 */
#include "Storage/ResourceStorage.h"

#include "NamePattern.h"
#include "ResourceFile.h"

#include <windows.h>

namespace Storage
{
namespace
{
// Whole-number ids become decimal text, so id 1 gives "1"; string names are copied as they are.
std::string ResourceNameText(LPCSTR name)
{
    if (IS_INTRESOURCE(name))
        return std::to_string(reinterpret_cast<ULONG_PTR>(name));
    return name;
}

BOOL CALLBACK AddName(HMODULE, LPCSTR, LPSTR name, LONG_PTR param)
{
    reinterpret_cast<std::vector<std::string>*>(param)->push_back(ResourceNameText(name));
    return TRUE;
}

// Returning TRUE keeps the type enumeration going even when one type's names cannot be listed.
BOOL CALLBACK AddNamesOfType(HMODULE hModule, LPSTR type, LONG_PTR param)
{
    EnumResourceNamesA(hModule, type, AddName, param);
    return TRUE;
}
}

IStorageFile* CResourceStorage::Open(const std::string& name)
{
    // "#123" would ask for a whole-number id: only string names are files.
    if (name.empty() || name[0] == '#')
        return nullptr;
    HRSRC hInfo = FindResourceA(nullptr, name.c_str(), MAKEINTRESOURCEA(10)); // RT_RCDATA
    if (!hInfo)
        return nullptr;
    HGLOBAL hResource = LoadResource(nullptr, hInfo);
    const void* pData = hResource ? LockResource(hResource) : nullptr;
    if (!pData)
        return nullptr;
    return new CResourceFile(hResource, pData, SizeofResource(nullptr, hInfo));
}

void CResourceStorage::Close(IStorageFile* file)
{
    delete file;
}

bool CResourceStorage::Find(const std::string& pattern, std::vector<std::string>& list)
{
    if (m_Names.empty())
        EnumResourceTypesA(nullptr, AddNamesOfType, reinterpret_cast<LONG_PTR>(&m_Names));
    const CNamePattern namePattern(pattern);
    bool found = false;
    for (const std::string& name : m_Names)
    {
        if (namePattern.Matches(name))
        {
            list.push_back(name);
            found = true;
        }
    }
    return found;
}
}
