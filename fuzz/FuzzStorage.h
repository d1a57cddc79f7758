/*
 * Each byte string is kept in a map under its name, and Add replaces any earlier one. Open builds
 * a memory file from the stored string's data and size, and returns null for a name that is not
 * there; Close deletes what Open made. Find appends the matching names in the map's sorted order
 * and reports whether any matched.
 */
#pragma once
// A storage of named byte strings for the fuzz targets, found the way the
// program's storages find names.

#include "MemoryFile.h"
#include "NamePattern.h"
#include "Storage/IStorage.h"

#include <map>
#include <string>

class CFuzzStorage : public Storage::IStorage
{
public:
    void Add(const std::string& name, std::string bytes) { m_Files[name] = std::move(bytes); }

    Storage::IStorageFile* Open(const std::string& name) override
    {
        auto it = m_Files.find(name);
        if (it == m_Files.end())
            return nullptr;
        // The size is cast to 32 bits.
        return new Storage::CMemoryFile(it->second.data(), static_cast<uint32_t>(it->second.size()));
    }
    void Close(Storage::IStorageFile* pFile) override { delete pFile; }
    bool Find(const std::string& pattern, std::vector<std::string>& list) override
    {
        const Storage::CNamePattern namePattern(pattern);
        bool bFound = false;
        for (const auto& file : m_Files)
        {
            // The list is only appended to and never cleared, so names that were already in it
            // stay.
            if (namePattern.Matches(file.first))
            {
                list.push_back(file.first);
                bFound = true;
            }
        }
        return bFound;
    }

private:
    std::map<std::string, std::string> m_Files;
};
