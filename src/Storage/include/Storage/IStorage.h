#pragma once
// A source of files. Neither a storage nor its files log or throw: a missing
// file is a null file, a failed listing a false result, and callers word
// their own messages.
//
//   Storage::IStorageFile* file = GetMainStorage()->Open("Ocean.SSS");
//   if (file) { ... file->GetSize(), file->Read(...) ...; GetMainStorage()->Close(file); }

#include "Storage/IStorageFile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Storage
{
class IStorage
{
public:
    // Null when the source has no such file.
    virtual IStorageFile* Open(const std::string& name) = 0;
    // Destroys a file that this source opened; null is ignored.
    virtual void Close(IStorageFile* file) = 0;
    // Appends every name of the source that the pattern (ECMAScript, case
    // ignored) matches as a whole, in the source's own order; the list is not
    // cleared first.
    virtual bool Find(const std::string& pattern, std::vector<std::string>& list) = 0;
    // Modification time in seconds since 1970; 0 when unknown.
    virtual int64_t GetTime(const std::string& name) { return 0; }
    virtual ~IStorage() = default;
};
}
