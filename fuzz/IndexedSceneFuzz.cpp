// The indexed scene file: its index, then every entry it lists, read whole.
#include "FuzzStorage.h"
#include "Storage/SSSFileStorage.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CFuzzStorage source;
    source.Add("Scene.sss", std::string(reinterpret_cast<const char*>(data), size));
    Storage::CSSSFileStorage storage;
    // An index that does not load ends the run, since there are no entries to walk.
    if (!storage.Load(&source, "Scene.sss"))
        return 0;
    std::vector<std::string> names;
    storage.Find(".*", names);
    for (const std::string& name : names)
    {
        Storage::IStorageFile* pFile = storage.Open(name);
        if (!pFile)
            continue;
        // One byte more than the entry's size, so the buffer is never empty and data() has storage
        // even for an empty entry.
        std::vector<char> bytes(pFile->GetSize() + 1);
        pFile->Read(bytes.data(), pFile->GetSize());
        pFile->GetData(pFile->GetSize());
        storage.Close(pFile);
    }
    return 0;
}
