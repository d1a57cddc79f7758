/*
 * Chains several storages in priority order. Open returns the first file any storage yields and
 * records its owner, so Close goes back to that owner. Find merges the results of all storages.
 * RemoveStorage closes that storage's open files before dropping it.
 */
#include "Storage/MetaStorage.h"

#include <algorithm>

namespace Storage
{
IStorageFile* CMetaStorage::Open(const std::string& name)
{
    // The first storage in order that has the name wins; later ones are not asked.
    for (IStorage* storage : m_Storages)
    {
        if (IStorageFile* file = storage->Open(name))
        {
            m_Owners[file] = storage;
            return file;
        }
    }
    return nullptr;
}

void CMetaStorage::Close(IStorageFile* file)
{
    auto owner = m_Owners.find(file);
    // A file that was not opened here, or was already closed, is ignored.
    if (owner == m_Owners.end())
        return;
    owner->second->Close(file);
    m_Owners.erase(owner);
}

bool CMetaStorage::Find(const std::string& pattern, std::vector<std::string>& list)
{
    bool found = false;
    for (IStorage* storage : m_Storages)
        found |= storage->Find(pattern, list);
    return found;
}

int64_t CMetaStorage::GetTime(const std::string& name)
{
    for (IStorage* storage : m_Storages)
    {
        // Time 0 means unknown, so the next storage is asked.
        if (int64_t time = storage->GetTime(name))
            return time;
    }
    return 0;
}

void CMetaStorage::AddStorage(IStorage* storage, bool atFront)
{
    // Storages at the front take priority over those already added.
    m_Storages.insert(atFront ? m_Storages.begin() : m_Storages.end(), storage);
}

void CMetaStorage::RemoveStorage(IStorage* storage)
{
    // Files the storage still has open are closed here. A later Close of such a file finds no
    // owner and does nothing.
    for (auto owner = m_Owners.begin(); owner != m_Owners.end();)
    {
        if (owner->second == storage)
        {
            storage->Close(owner->first);
            owner = m_Owners.erase(owner);
        }
        else
            ++owner;
    }
    auto position = std::find(m_Storages.begin(), m_Storages.end(), storage);
    if (position != m_Storages.end())
        m_Storages.erase(position);
}
}
