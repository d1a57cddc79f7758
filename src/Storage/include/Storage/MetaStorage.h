#pragma once
// Several sources joined into one ordered search list. It remembers which
// source opened each file, so a file opened here must be closed here.

#include "Storage/IStorage.h"

#include <map>

namespace Storage
{
class CMetaStorage : public IStorage
{
public:
    // The first source that has the name answers; later ones are not asked.
    IStorageFile* Open(const std::string& name) override;
    // A file this object did not open, or already closed, is left alone.
    void Close(IStorageFile* file) override;
    // Every source's matches, one source after another in search order;
    // true when any source returned true.
    bool Find(const std::string& pattern, std::vector<std::string>& list) override;
    // The first non-zero answer in search order.
    int64_t GetTime(const std::string& name) override;

    // The list does not own the source; whoever adds it deletes it after
    // RemoveStorage.
    void AddStorage(IStorage* storage, bool atFront);
    // Closes every file still open through the source, then takes its first
    // occurrence out of the search list.
    void RemoveStorage(IStorage* storage);

private:
    std::vector<IStorage*> m_Storages;
    std::map<IStorageFile*, IStorage*> m_Owners;
};
}
