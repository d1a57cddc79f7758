#pragma once
// The data compiled into the program's own file. A file name, extension
// included, is the name of an RCDATA resource; the resource compiler stores
// names in upper case and the lookup ignores case.

#include "Storage/IStorage.h"

namespace Storage
{
class CResourceStorage : public IStorage
{
public:
    IStorageFile* Open(const std::string& name) override;
    void Close(IStorageFile* file) override;
    // Lists the names of every resource type (icons, manifest and version
    // too, whole-number ids as decimal text), though only RCDATA opens. The
    // names are enumerated once and kept. True when any name matched.
    bool Find(const std::string& pattern, std::vector<std::string>& list) override;

private:
    std::vector<std::string> m_Names;
};
}
