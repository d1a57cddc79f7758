#pragma once
// The entries of one indexed scene file as files. The file starts with an
// index of named, typed entries (all numbers little-endian):
//
//   u32 index size, then the index: u16 entry count, and per entry
//   u16 name length, name, u16 type length, type, u64 offset of its block;
//   a block: u32 length, then the data.
//
// An entry is opened under its name, "+" and the word of its type ("GO"
// object, "C" camera, "L" light, "M" material, "Env" environment), or under
// its bare name for any other type. A damaged file gives what it holds
// before the damage: entries and blocks that run past the file's end are
// not there.

#include "Storage/IStorage.h"

#include <map>

namespace Storage
{
class CSSSFileStorage : public IStorage
{
public:
    struct TIndexEntry
    {
        std::string name;
        std::string type;
        uint64_t offset;
    };

    CSSSFileStorage() = default;
    ~CSSSFileStorage() override;
    CSSSFileStorage(const CSSSFileStorage&) = delete;
    CSSSFileStorage& operator=(const CSSSFileStorage&) = delete;

    // Opens the indexed file through the source, which must outlive this
    // storage, and reads its index; false when it cannot be opened. A
    // second Load gives up the first file.
    bool Load(IStorage* source, const std::string& fileName);

    // Keys are matched exactly, case included.
    IStorageFile* Open(const std::string& key) override;
    void Close(IStorageFile* file) override;
    // Keys in ascending byte order; true when any matched.
    bool Find(const std::string& pattern, std::vector<std::string>& list) override;

private:
    void ReadIndex();
    void Unload();

    IStorageFile* m_pFile = nullptr;
    IStorage* m_pSource = nullptr;
    std::map<std::string, TIndexEntry> m_Entries;
};
}
