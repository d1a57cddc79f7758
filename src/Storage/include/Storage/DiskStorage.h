#pragma once
// The files of one folder on disk, named relative to it.

#include "Storage/IStorage.h"

namespace Storage
{
class CDiskStorage : public IStorage
{
public:
    // Relative paths count from the process's current folder. A backslash is
    // appended unless the path ends with one.
    void SetRoot(const std::string& path);
    const std::string& GetRoot() const { return m_Root; }

    // The name may hold folder parts below the root.
    IStorageFile* Open(const std::string& name) override;
    void Close(IStorageFile* file) override;
    // Lists the root folder's entries (sub-folders, "." and ".." too) in the
    // system's order; false only when the folder cannot be listed.
    bool Find(const std::string& pattern, std::vector<std::string>& list) override;
    int64_t GetTime(const std::string& name) override;

private:
    std::string m_Root;
};
}
